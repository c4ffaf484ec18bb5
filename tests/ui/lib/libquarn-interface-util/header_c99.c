/* Compiled as strict C99 with -pedantic: the public header must stand on its own there. */
#include <quarn/interface_util.h>

size_t header_c99_version_record_size(void)
{
    return sizeof(sw_version_rec);
}

/*
 * Exits with 0 only if sw_version_rec takes 1860 bytes in C99.
 */
#include <quarn/interface_util.h>

size_t header_c99_version_record_size(void);

int main(void)
{
    return header_c99_version_record_size() == 1860 ? 0 : 1;
}

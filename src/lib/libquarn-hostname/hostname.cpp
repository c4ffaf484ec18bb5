/*
 * Cuts the system's name at its first dot, then copies what fits.
 */
#include <quarn/hostname.h>

#include <cstring>
#include <unistd.h>

extern "C" int quarn_hostname_short(char *buf, size_t size)
{
    char full[256] = {};
    // The spared last byte keeps a truncated name terminated.
    if (size == 0 || gethostname(full, sizeof full - 1) != 0)
        return -1;
    full[std::strcspn(full, ".")] = '\0';
    const size_t length = std::strlen(full);
    const size_t copied = length < size ? length : size - 1;
    std::memcpy(buf, full, copied);
    buf[copied] = '\0';
    return 0;
}

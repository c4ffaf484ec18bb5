/*
 * Copies text into a buffer of fixed size, reporting the full source length to reveal truncation.
 */
#include <quarn/string.h>

#include <cstring>

extern "C" size_t strlcpy(char *dst, const char *src, size_t size)
{
    const size_t length = std::strlen(src);
    if (size != 0) {
        const size_t copied = length < size ? length : size - 1;
        std::memcpy(dst, src, copied);
        dst[copied] = '\0';
    }
    return length;
}

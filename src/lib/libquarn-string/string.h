/*
 * libquarn-string: the BSD text functions that the system's C library lacks.
 */
#ifndef QUARN_STRING_H
#define QUARN_STRING_H

#include <quarn/common.h>

#include <stddef.h>

QUARN_BEGIN_DECLS

/*
 * Copies at most 'size' - 1 bytes of 'src' to 'dst' and terminates it whenever 'size' is not
 * 0. Returns the length of 'src', so a result >= 'size' means the copy was cut short.
 */
QUARN_EXTERN size_t strlcpy(char *dst, const char *src, size_t size);

QUARN_END_DECLS

#endif

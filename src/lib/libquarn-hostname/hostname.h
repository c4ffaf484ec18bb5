/*
 * libquarn-hostname: the name of the host the process runs on.
 */
#ifndef QUARN_HOSTNAME_H
#define QUARN_HOSTNAME_H

#include <quarn/common.h>

#include <stddef.h>

QUARN_BEGIN_DECLS

/*
 * Writes the host's name without its domain into 'buf' of 'size' bytes, cut to fit and always
 * terminated when 'size' is not 0. Returns 0, or -1 when the system gives no name.
 */
QUARN_EXTERN int quarn_hostname_short(char *buf, size_t size);

QUARN_END_DECLS

#endif

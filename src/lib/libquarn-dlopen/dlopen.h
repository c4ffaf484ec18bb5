/*
 * libquarn-dlopen: symbol lookup in the objects already loaded into the process.
 */
#ifndef QUARN_DLOPEN_H
#define QUARN_DLOPEN_H

#include <quarn/common.h>

QUARN_BEGIN_DECLS

/* Returns the address of the global symbol 'name' in load order, or null when none has it. */
QUARN_EXTERN void *quarn_dl_symbol(const char *name);

QUARN_END_DECLS

#endif

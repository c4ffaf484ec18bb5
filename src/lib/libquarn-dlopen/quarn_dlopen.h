/*
 * libquarn-dlopen: symbol lookup in the objects already loaded into the process.
 */
#ifndef QUARN_DLOPEN_H
#define QUARN_DLOPEN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns the address of the global symbol 'name' in load order, or null when none has it. */
__attribute__((visibility("default"))) void *quarn_dl_symbol(const char *name);

#ifdef __cplusplus
}
#endif

#endif

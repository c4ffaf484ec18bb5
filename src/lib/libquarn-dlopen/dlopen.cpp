/*
 * Asks dlsym to search the global scope, loading no new object.
 */
#include <quarn/dlopen.h>

#include <dlfcn.h>

extern "C" void *quarn_dl_symbol(const char *name)
{
    return dlsym(RTLD_DEFAULT, name);
}

/*
 * Picks an environment variable's text over the caller's fallback, copying neither string.
 */
#include <quarn/path.h>

#include <cstdlib>

extern "C" const char *quarn_path_from_env(const char *variable, const char *fallback)
{
    const char *value = secure_getenv(variable);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

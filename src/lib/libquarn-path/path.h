/*
 * libquarn-path: where the platform's configuration files are.
 */
#ifndef QUARN_PATH_H
#define QUARN_PATH_H

#include <quarn/common.h>

QUARN_BEGIN_DECLS

/*
 * Returns the path named by the environment variable 'variable' when it is set and not empty,
 * else 'fallback'. The variable is ignored in a set-user-ID, set-group-ID or capability-raised
 * process (secure_getenv). The result stays valid until the environment changes.
 */
QUARN_EXTERN const char *quarn_path_from_env(const char *variable, const char *fallback);

QUARN_END_DECLS

#endif

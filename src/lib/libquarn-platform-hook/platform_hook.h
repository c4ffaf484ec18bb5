/*
 * libquarn-platform-hook: named hooks of the platform, grouped in hook sets, called with a
 * typed attribute list.
 *
 * A set's hooks can be called once platform_hooks_init() has been given the set's name. The
 * built-in set "pvidb" has the hook "ui_hook_pvidb_get_value", which reads the platform
 * variable named by "key_name" from the text file named by QUARN_PVIDB (default
 * /etc/quarn/pvidb), lines "key = integer" (signed 32-bit), read at the first query. A negative
 * value is refused, logged at level 4 with the file, the key and the value: the variable is
 * then absent. A file that is not a regular one, or holds more than 1 MiB, is refused like a
 * malformed one (logged at level 3): no variable is found. QUARN_PVIDB is ignored in a
 * set-user-ID, set-group-ID or capability-raised process.
 *
 * Queries may be made from any number of threads at once; registering and initialising sets
 * needs the caller's own serialisation.
 */
#ifndef QUARN_PLATFORM_HOOK_H
#define QUARN_PLATFORM_HOOK_H

#include <quarn/common.h>

#include <stdint.h>

QUARN_BEGIN_DECLS

/* Type codes of attribute values. */
enum {
    HOOK_ATTR_INT = 6,      /* a 32-bit integer */
    HOOK_ATTR_POINTER = 11, /* the address of a variable of the caller's */
    HOOK_ATTR_STRING = 14,  /* a pointer to NUL-terminated text */
};

/*
 * One attribute. A list of them ends with an all-zero entry. 16 bytes with 32-bit pointers;
 * 24 with 64-bit ones, where the name and the value each take 8 bytes.
 */
typedef struct platform_hook_attr {
    uint32_t attr_type;
    const char *attr_name;
    union {
        int32_t int_value;
        void *pointer;
        const char *string;
        uint64_t raw; /* the full 8 bytes; integers and 32-bit pointers use the first 4 */
    } attr_value;
} platform_hook_attr;

/*
 * A hook: runs with the attribute list and the call word that platform_hook_call() was
 * given. Its return value becomes that of platform_hook_call().
 */
typedef int (*platform_hook_fn)(platform_hook_attr *attrs, int *word);

/*
 * Makes the hooks of 'set' callable in this process. Returns 0, or -1 when no set of that
 * name is built in or registered.
 */
QUARN_EXTERN int platform_hooks_init(const char *set);

/*
 * Runs the hook 'hook' of an initialised set (the set initialised last wins where two have
 * it) with 'attrs' and 'word'. Returns the hook's result, or -1 when no initialised set has
 * the hook; then it writes -1 to the status variable of a "ret" attribute if there is one.
 */
QUARN_EXTERN int platform_hook_call(const char *hook, platform_hook_attr *attrs, int *word);

/*
 * Adds 'fn' as the hook 'hook' of the set 'set', which platform_hooks_init() then makes
 * callable. Returns 0, or -1 when the registry (32 hooks) is full or an argument is null.
 */
QUARN_EXTERN int platform_hook_register(const char *set, const char *hook, platform_hook_fn fn);

/* Returns the entry named 'name' of the list 'attrs' when it has type 'type', else null. */
QUARN_EXTERN platform_hook_attr *platform_hook_attr_find(platform_hook_attr *attrs,
                                                         const char *name, uint32_t type);

/*
 * Parses the 'length' bytes of 'text' as a pvidb file ('origin' names it in messages) and
 * looks up 'key'. Returns 0 with the value in 'value', or -1 when the key is absent or its
 * value is not a non-negative signed 32-bit integer.
 */
QUARN_EXTERN int pvidb_parse_lookup(const char *text, uint32_t length, const char *origin,
                                    const char *key, int32_t *value);

QUARN_END_DECLS

#endif

/*
 * Dispatches calls to hooks found by name in a fixed table. Registering appends an entry,
 * initialising a set stamps its entries with a rising number, and a call runs the matching entry
 * with the highest stamp. No lock guards the table.
 */
#include <quarn/platform_hook.h>

#include "pvidb_hook.h"

#include <cstring>

namespace
{

struct hook_entry {
    const char *set;
    const char *hook;
    platform_hook_fn fn;
    unsigned initialised_at; // 0 while the set is not initialised
};

constexpr int max_hooks = 32;
hook_entry registry[max_hooks] = {
    {"pvidb", "ui_hook_pvidb_get_value", quarn::pvidb_get_value_hook, 0},
};
int registered = 1;
unsigned init_sequence;

} // namespace

extern "C" int platform_hook_register(const char *set, const char *hook, platform_hook_fn fn)
{
    if (set == nullptr || hook == nullptr || fn == nullptr || registered == max_hooks)
        return -1;
    // The strings are kept by pointer, so they must outlive the entry; stamp 0 means even an
    // initialised set needs initialising again.
    registry[registered++] = {set, hook, fn, 0};
    return 0;
}

extern "C" int platform_hooks_init(const char *set)
{
    if (set == nullptr)
        return -1;
    bool found = false;
    ++init_sequence;
    for (int i = 0; i < registered; ++i) {
        if (std::strcmp(registry[i].set, set) == 0) {
            registry[i].initialised_at = init_sequence;
            found = true;
        }
    }
    return found ? 0 : -1;
}

extern "C" platform_hook_attr *platform_hook_attr_find(platform_hook_attr *attrs, const char *name,
                                                       uint32_t type)
{
    for (platform_hook_attr *a = attrs; a != nullptr && a->attr_name != nullptr; ++a) {
        // The first entry with the name decides, so a wrong type ends the search.
        if (std::strcmp(a->attr_name, name) == 0)
            return a->attr_type == type ? a : nullptr;
    }
    return nullptr;
}

extern "C" int platform_hook_call(const char *hook, platform_hook_attr *attrs, int *word)
{
    const hook_entry *chosen = nullptr;
    for (int i = 0; hook != nullptr && i < registered; ++i) {
        const hook_entry &e = registry[i];
        // With stamps 1 and 2 the second wins; on a tie, within one set, the earlier entry stays.
        if (e.initialised_at != 0 && std::strcmp(e.hook, hook) == 0 &&
            (chosen == nullptr || e.initialised_at > chosen->initialised_at))
            chosen = &e;
    }
    if (chosen != nullptr)
        return chosen->fn(attrs, word);
    if (platform_hook_attr *ret = platform_hook_attr_find(attrs, "ret", HOOK_ATTR_POINTER))
        *static_cast<int32_t *>(ret->attr_value.pointer) = -1;
    return -1;
}

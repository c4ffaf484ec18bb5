// Platform variable queries: the "pvidb" hooks made callable when the library loads, and one
// integer variable read through them.

#include "interface_util_internal.h"
#include <quarn/platform_hook.h>

#include <cstring>

namespace
{

constexpr int pvidb_list_entries = 5; // four attributes and the all-zero terminator

#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(platform_hook_attr) == 16);
static_assert(offsetof(platform_hook_attr, attr_name) == 4);
static_assert(offsetof(platform_hook_attr, attr_value) == 8);
#else
static_assert(sizeof(platform_hook_attr) == 24);
static_assert(offsetof(platform_hook_attr, attr_name) == 8);
static_assert(offsetof(platform_hook_attr, attr_value) == 16);
#endif
static_assert(offsetof(platform_hook_attr, attr_type) == 0);
static_assert(sizeof(platform_hook_attr::attr_value) == 8);

void set_attr(platform_hook_attr &entry, uint32_t type, const char *name)
{
    entry.attr_type = type;
    entry.attr_name = name;
}

} // namespace

// The library's one constructor: makes the "pvidb" hooks callable. A failure is not
// detected here; later queries learn of it from their status.
__attribute__((constructor)) static void pvidb_init(void)
{
    platform_hooks_init("pvidb");
}

extern "C" pvidb_result pvidb_get_int(const char *key)
{
    int32_t result = 0;
    void *buffer = &result;
    int32_t status = 0;
    int call_word = 0;

    platform_hook_attr list[pvidb_list_entries];
    std::memset(list, 0, sizeof list);
    set_attr(list[0], HOOK_ATTR_STRING, "key_name");
    list[0].attr_value.string = key;
    set_attr(list[1], HOOK_ATTR_POINTER, "attrib_buf");
    list[1].attr_value.pointer = &buffer;
    set_attr(list[2], HOOK_ATTR_INT, "attrib_size");
    list[2].attr_value.int_value = sizeof result;
    set_attr(list[3], HOOK_ATTR_POINTER, "ret");
    list[3].attr_value.pointer = &status;

    platform_hook_call("ui_hook_pvidb_get_value", list, &call_word);
    return {status, result};
}

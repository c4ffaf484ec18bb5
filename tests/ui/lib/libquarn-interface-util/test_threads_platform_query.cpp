// The model-169 platform query raced by eight threads as their first call: it is made once,
// its exported flag and value end as one call leaves them, and every thread gets its answer.

#include "on_threads.h"

#include <quarn/interface_util.h>
#include <quarn/platform_hook.h>

#include <array>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

constexpr int32_t platform_ae_devs = 6;
std::atomic<int> ae_queries;

// Answers every variable with 'platform_ae_devs' and counts the queries of the AE limit.
int counting_hook(platform_hook_attr *attrs, int * /*word*/)
{
    const platform_hook_attr *key = platform_hook_attr_find(attrs, "key_name", HOOK_ATTR_STRING);
    const platform_hook_attr *buf = platform_hook_attr_find(attrs, "attrib_buf", HOOK_ATTR_POINTER);
    const platform_hook_attr *ret = platform_hook_attr_find(attrs, "ret", HOOK_ATTR_POINTER);
    if (std::strcmp(key->attr_value.string, "global.max_ae_devs") == 0)
        ++ae_queries;
    std::memcpy(*static_cast<void **>(buf->attr_value.pointer), &platform_ae_devs,
                sizeof platform_ae_devs);
    *static_cast<int32_t *>(ret->attr_value.pointer) = 0;
    return 0;
}

// The set initialised last wins: its hook answers in place of the built-in one.
TEST(ThreadsPlatformQuery, RacingFirstCallsQueryThePlatformOnce)
{
    ASSERT_EQ(platform_hook_register("test", "ui_hook_pvidb_get_value", counting_hook), 0);
    ASSERT_EQ(platform_hooks_init("test"), 0);

    std::array<int32_t, thread_count> answers{};
    on_threads([&](int t) {
        answers[static_cast<std::size_t>(t)] =
            t % 2 == 0 ? product_max_ae_devs(t % 4) : interface_info_get_max_ae_devices();
    });
    for (int32_t answer : answers)
        EXPECT_EQ(answer, platform_ae_devs);
    EXPECT_EQ(ae_queries.load(), 1);
    EXPECT_EQ(product_pf_attrib_init_done, 1);
    EXPECT_EQ(product_max_ae_dev_supported, platform_ae_devs);
}

} // namespace

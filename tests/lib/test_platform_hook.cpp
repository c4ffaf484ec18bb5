// The hook service: sets and hooks, the built-in "pvidb" hook against the file QUARN_PVIDB
// names for this program, and how much of the caller's buffer it may write.

#include <quarn/platform_hook.h>

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// A query of the "pvidb" hook: the key, the buffer, its size and the status variable, in that
// order, with the list's all-zero end at entry 'end' (4: after them all) and the entries from
// there on one further along.
struct query {
    int32_t status = 12345;
    void *buffer_pointer;
    platform_hook_attr list[6] = {};

    query(const char *key, void *buffer, int32_t size, int end = 4)
    {
        buffer_pointer = buffer;
        platform_hook_attr entries[4] = {};
        entries[0].attr_type = HOOK_ATTR_STRING;
        entries[0].attr_name = "key_name";
        entries[0].attr_value.string = key;
        entries[1].attr_type = HOOK_ATTR_POINTER;
        entries[1].attr_name = "attrib_buf";
        entries[1].attr_value.pointer = &buffer_pointer;
        entries[2].attr_type = HOOK_ATTR_INT;
        entries[2].attr_name = "attrib_size";
        entries[2].attr_value.int_value = size;
        entries[3].attr_type = HOOK_ATTR_POINTER;
        entries[3].attr_name = "ret";
        entries[3].attr_value.pointer = &status;
        for (int i = 0; i < 4; ++i)
            list[i < end ? i : i + 1] = entries[i];
    }
    int call()
    {
        int word = 0;
        return platform_hook_call("ui_hook_pvidb_get_value", list, &word);
    }
};

TEST(PlatformHook, PvidbAnswersOnlyOnceItsSetIsInitialised)
{
    int32_t value = 0;
    query before("global.max_ae_devs", &value, 4);
    EXPECT_EQ(before.call(), -1);
    EXPECT_EQ(before.status, -1);

    ASSERT_EQ(platform_hooks_init("pvidb"), 0);
    query after("global.max_ae_devs", &value, 4);
    after.call();
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(value, 96);
    EXPECT_EQ(platform_hooks_init("no-such-set"), -1);
}

TEST(PlatformHook, PvidbRefusalsLeaveTheBufferUntouched)
{
    ASSERT_EQ(platform_hooks_init("pvidb"), 0);
    struct {
        const char *key;
        int32_t size;
        int end = 4; // where the attribute list ends; the entries after it are not its own
    } refusals[] = {{"no.such.key", 4},           {"not.a.number", 4},
                    {"global.max_ae_devs", 2},    {"global.max_ae_devs", 0},
                    {"global.max_ae_devs", 16},   {"global.max_ae_devs", 4, 0},
                    {"global.max_ae_devs", 4, 2}, {"global.max_ae_devs", 4, 3}};
    for (const auto &r : refusals) {
        unsigned char buffer[16];
        std::memset(buffer, 0xAB, sizeof buffer);
        query q(r.key, buffer, r.size, r.end);
        EXPECT_EQ(q.call(), -1) << r.key << " size " << r.size << " end " << r.end;
        EXPECT_NE(q.status, 0) << r.key << " size " << r.size << " end " << r.end;
        for (unsigned char b : buffer)
            ASSERT_EQ(b, 0xAB) << r.key << " size " << r.size << " end " << r.end;
    }
    int word = 0;
    EXPECT_EQ(platform_hook_call("ui_hook_pvidb_get_value", nullptr, &word), -1);
    EXPECT_EQ(platform_hook_call("no_such_hook", nullptr, &word), -1);
    EXPECT_EQ(platform_hook_attr_find(nullptr, "ret", HOOK_ATTR_POINTER), nullptr);
}

TEST(PlatformHook, EightByteBufferGetsTheWidenedValueAndNoMore)
{
    ASSERT_EQ(platform_hooks_init("pvidb"), 0);
    unsigned char buffer[12];
    std::memset(buffer, 0xAB, sizeof buffer);
    query q("chasd.max_pics_per_fpc", buffer, 8);
    q.call();
    EXPECT_EQ(q.status, 0);
    int64_t value;
    std::memcpy(&value, buffer, sizeof value);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(buffer[8], 0xAB);
}

int fake_hook(platform_hook_attr *attrs, int *word)
{
    *word = 99;
    *static_cast<int32_t *>(
        platform_hook_attr_find(attrs, "ret", HOOK_ATTR_POINTER)->attr_value.pointer) = 7;
    return 5;
}

TEST(PlatformHook, RegisteredSetTakesOverOnceInitialised)
{
    ASSERT_EQ(platform_hook_register("fake", "ui_hook_pvidb_get_value", fake_hook), 0);
    int32_t value = 0;
    query q("global.max_ae_devs", &value, 4);
    ASSERT_EQ(platform_hooks_init("fake"), 0);
    EXPECT_EQ(q.call(), 5);
    EXPECT_EQ(q.status, 7);
    ASSERT_EQ(platform_hooks_init("pvidb"), 0); // the set initialised last wins
    q.call();
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(platform_hook_register(nullptr, "h", fake_hook), -1);
}

} // namespace

// The library's only load-time work is one platform_hooks_init("pvidb") call. This program
// calls nothing of the library; it defines platform_hooks_init itself, which the dynamic
// linker then binds the library's call to.

#include <cstring>
#include <gtest/gtest.h>

namespace
{
int init_calls;
char init_set[32];
} // namespace

extern "C" __attribute__((visibility("default"))) int platform_hooks_init(const char *set)
{
    ++init_calls;
    std::strncpy(init_set, set, sizeof init_set - 1);
    return -1; // a failing service: the library must load regardless
}

TEST(LibraryLoad, InitialisesThePvidbHookSetOnce)
{
    EXPECT_EQ(init_calls, 1);
    EXPECT_STREQ(init_set, "pvidb");
}

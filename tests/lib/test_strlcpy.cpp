/*
 * Checks that strlcpy fits its copy and terminator into the size given and returns the full source
 * length, so a result of at least the size means a cut.
 */
#include <quarn/string.h>

#include <cstring>
#include <gtest/gtest.h>

namespace
{

TEST(Strlcpy, CopiesCutsAndAlwaysTerminates)
{
    struct {
        const char *src;
        size_t size;
        const char *expected;
    } cases[] = {{"ae4092", 7, "ae4092"}, {"ae40921", 7, "ae4092"}, {"", 4, ""}, {"abc", 1, ""}};
    for (const auto &c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        EXPECT_EQ(strlcpy(dst, c.src, c.size), std::strlen(c.src));
        EXPECT_STREQ(dst, c.expected);
        EXPECT_EQ(dst[c.size], '#') << "wrote past the size";
    }
    // Size 0 leaves no room even for the terminator, so nothing may be written.
    char untouched = '#';
    EXPECT_EQ(strlcpy(&untouched, "abc", 0), 3u);
    EXPECT_EQ(untouched, '#');
}

} // namespace

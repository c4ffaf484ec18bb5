// Bridge-domain names: composition, splitting, and the round trip between the two. Buffers
// have exactly the sizes the functions are promised, so a write past them is caught.

#include <quarn/interface_util.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

const std::string long123(123, 'b');
const std::string long124(124, 'b');

struct compose_case {
    const char *base; // null: no base name
    uint16_t vlan;
    const char *name; // null: the buffer keeps its old content
    int rc;
};

const compose_case compose_cases[] = {
    {"bd1", 100, "bd1+100", 0},
    {"bd1", 0, "bd1", 0},
    {"bd1", 4095, "bd1", 0},
    {"bd1", 8191, "bd1", 0},
    {"bd1", 12287, "bd1", 0},
    {"bd1", 16383, "bd1+16383", 0},
    {"bd1", 4094, "bd1+4094", 0},
    {"bd1", 4096, "bd1+4096", 0},
    {"bd1", 65535, "bd1+65535", 0},
    {"bd1", 32768, "bd1+32768", 0},
    {nullptr, 100, "+100", 0},
    {nullptr, 0, "", 22},
    {nullptr, 4095, "", 22},
    {nullptr, 8191, "", 22},
    {nullptr, 12287, "", 22},
    {"", 5, "+5", 0},
    {"", 0, "", 0},
    {"a+b", 7, "a+b+7", 0},
    {long123.c_str(), 0, long123.c_str(), 0},
    {long124.c_str(), 100, nullptr, 22},
    {long124.c_str(), 0, nullptr, 22},
};

TEST(MakeBdName, Cases)
{
    for (const compose_case &c : compose_cases) {
        SCOPED_TRACE(testing::Message() << (c.base ? c.base : "(null)") << " " << c.vlan);
        std::array<char, BD_NAME_BUF_SIZE> buf;
        buf.fill('#');
        buf.back() = '\0';
        const std::array<char, BD_NAME_BUF_SIZE> old = buf;
        EXPECT_EQ(make_bd_name(c.base, c.vlan, buf.data()), c.rc);
        if (c.name)
            EXPECT_STREQ(buf.data(), c.name);
        else
            EXPECT_EQ(buf, old);
    }
}

TEST(MakeBdName, LongestName)
{
    std::array<char, BD_NAME_BUF_SIZE> buf;
    ASSERT_EQ(make_bd_name(long123.c_str(), 65535, buf.data()), 0);
    EXPECT_EQ(std::string(buf.data()), long123 + "+65535");
    EXPECT_EQ(std::strlen(buf.data()), 129u);
}

struct split_case {
    std::string full, name;
    uint16_t vlan;
};

const split_case split_cases[] = {
    {"bd1+100", "bd1", 100},
    {"+100", "", 100},
    {"bd1", "bd1", 0},
    {"bd1+", "bd1", 0},
    {"+", "", 0},
    {"bd1+12x", "bd1", 12},
    {"a+b+5", "a", 0},
    {"bd1+70000", "bd1", 4464},
    {"", "", 0},
    {"bd1+4095", "bd1", 4095},
    // The number as atoi reads it: white space, a sign, digits.
    {"bd1+ \t\n42", "bd1", 42},
    {"bd1++5", "bd1", 5},
    {"bd1+-1", "bd1", 65535},
    {"bd1+-", "bd1", 0},
    {"bd1+65536", "bd1", 0},
    // Beyond the 32-bit range the value holds at its limit instead of wrapping.
    {"bd1+2147483647", "bd1", 0xFFFF},
    {"bd1+2147483648", "bd1", 0xFFFF},
    {"bd1+4294967396", "bd1", 0xFFFF},
    {"bd1+99999999999999999999999", "bd1", 0xFFFF},
    {"bd1+-2147483648", "bd1", 0},
    {"bd1+-2147483649", "bd1", 0},
    {"bd1+-99999999999999999999999", "bd1", 0},
    // Base names are cut to 127 bytes.
    {std::string(127, 'n'), std::string(127, 'n'), 0},
    {std::string(200, 'n'), std::string(127, 'n'), 0},
    {std::string(200, 'n') + "+5", std::string(127, 'n'), 5},
    {std::string(127, 'n') + "+5", std::string(127, 'n'), 5},
};

TEST(BdGetName, Cases)
{
    for (const split_case &c : split_cases) {
        SCOPED_TRACE(c.full);
        std::string full = c.full;
        std::array<char, BD_NAME_OUT_SIZE> name;
        name.fill('#');
        uint16_t vlan = 0xBEEF;
        EXPECT_EQ(bd_get_name(full.c_str(), name.data(), &vlan), 0);
        EXPECT_EQ(std::string(name.data()), c.name);
        EXPECT_EQ(vlan, c.vlan);
        EXPECT_EQ(full, c.full) << "full_name changed";
    }
}

// Every composed name splits back into its parts; a missing base name comes back empty.
TEST(BdName, RoundTrip)
{
    const char *const bases[] = {nullptr, "", "bd1", long123.c_str()};
    for (const char *base : bases) {
        SCOPED_TRACE(base ? base : "(null)");
        const std::string want = base ? base : "";
        for (uint32_t v = 1; v <= 0xFFFF; ++v) {
            const auto vlan = static_cast<uint16_t>(v);
            if (vlan == 4095 || vlan == 8191 || vlan == 12287)
                continue;
            std::array<char, BD_NAME_BUF_SIZE> full;
            std::array<char, BD_NAME_OUT_SIZE> name;
            uint16_t back = 0;
            ASSERT_EQ(make_bd_name(base, vlan, full.data()), 0) << vlan;
            bd_get_name(full.data(), name.data(), &back);
            ASSERT_EQ(back, vlan) << full.data();
            ASSERT_EQ(std::string(name.data()), want) << vlan;
        }
    }
}

} // namespace

// The sort key of interface names: the keys of representative names, the order they give,
// the number reading at its limits and the bounds of every buffer.

#include "log_capture.h"
#include <quarn/interface_util.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <span>
#include <string>

namespace
{

// The key of 'name' as the tree sees it: DESC_KEY_SIZE bytes, zero behind the terminator.
std::array<char, DESC_KEY_SIZE> tree_key(const std::string &name)
{
    std::array<char, DESC_KEY_SIZE> key{};
    char *buffer = key.data();
    desc_getkey(name.c_str(), &buffer);
    return key;
}

std::string key_text(const std::string &name)
{
    return tree_key(name).data();
}

struct key_case {
    const char *name;
    const char *key; // FPC bytes written as \x escapes, cut off from what follows
};

void expect_keys(std::span<const key_case> cases)
{
    for (const key_case &c : cases)
        EXPECT_EQ(key_text(c.name), c.key) << c.name;
}

// Representative names of every shape with their keys, then the limits: ports of four digits, the
// FPC byte that ends the key, repeated suffixes, empty FPC fields and units after a device number.
constexpr key_case representative_keys[] = {
    {"ge-0/0/0", "\x20/0/016.0ge"},
    {"ge-0/0/9", "\x20/0/025.0ge"},
    {"ge-0/0/10", "\x20/0/026.0ge"},
    {"ge-1/2/3.5", "\x21/2/019.16390ge"},
    {"ge-10/0/0", "\x2A/0/016.0ge"},
    {"ge-0/0/0.0", "\x20/0/016.16385ge"},
    {"xe-0/0/0:1", "\x20/0/016:129.0xe"},
    {"xe-0/0/0:1.100", "\x20/0/016:129.16485xe"},
    {"xe-0/0/0:1:2", "\x20/0/016:129:130.0xe"},
    {"et-0/0/0-rx", "\x20/0/016.0et-rx"},
    {"et-0/0/0-tx", "\x20/0/016.0et-tx"},
    {"vcp-0", "0.0vcp"},
    {"ae12", "ae012.0"},
    {"ae12.5", "ae012.16390"},
    {"lo0", "lo000.0"},
    {"lo0.0", "lo000.16385"},
    {"irb", "irb.0"},
    {"irb.100", "irb.100.16485"},
    {"ae12:4", "ae12:4:132.0"},
    {"", ".0"},
    {"ge-0/0/984", "\x20/0/1000.0ge"},
    {"ge-224/0/0", ".0ge"},
    {"et-0/0/0-rx-rx", "\x20/0/016.0et"},
    {"et-0/0/0-rx-tx", "\x20/0/016.0et-tx"},
    {"ge-/0/0", "\x20/0/016.0ge"},
    {"irb.99", "irb.099.16484"},
    {"ab/1-x", "ab/001.0"},
    {"ge-0/1/2/3", "\x20/1/2/019.0ge"},
};

TEST(DescGetkey, GivesTheKeysOfRepresentativeNames)
{
    expect_keys(representative_keys);
}

// Numbers are held at the bounds of a signed 32-bit value, and the offsets then wrap as
// two's-complement sums; white space and a sign may precede the digits.
constexpr key_case number_limits[] = {
    {"ge--1/0/0", "\x1F/0/016.0ge"},
    {"ge-4294967295/0/0", "\x1F/0/016.0ge"}, // INT32_MAX + 32 wraps to 0x8000001F
    {"ge-255/0/0", "\x1F/0/016.0ge"},        // 287 modulo 256
    {"ge-0/0/-20", "\x20/0/-04.0ge"},        // "%03d" of -4
    {"ge-0/0/-99999999999", "\x20/0/-2147483632.0ge"},
    {"ge-0/0/ +5", "\x20/0/021.0ge"},
    {"ge-0/0/\t7x", "\x20/0/023.0ge"},
    {"ge-0/0/+", "\x20/0/016.0ge"},
    {"ge-0/0/0.99999999999", "\x20/0/016.-2147467264ge"}, // INT32_MAX + 16385
    {"ge-0/0/0.-16386", "\x20/0/016.-1ge"},
    {"ae99999999999", "ae2147483647.0"},
    {"ae99999999999999999999999999999", "ae2147483647.0"},
    {"ge-0/0/-000000000000000000000000002147483648", "\x20/0/-2147483632.0ge"},
    // A negative unit puts a '-' into a device name, which then takes the positional form.
    {"lo0.-16385", "16385.0lo0."},
    // A channel that wraps negative brings a '-' into the working copy and so the
    // positional form, even to a name without '-'.
    {"ae:2147483647", "2147483521.0ae:2147483647"},
};

TEST(DescGetkey, HoldsNumbersAtTheirBoundsAndWrapsTheOffsets)
{
    expect_keys(number_limits);
}

// Each name must sort before the next, the keys compared as DESC_KEY_SIZE zero-filled bytes.
constexpr const char *sorted_names[] = {
    "et-0/0/0",   "et-0/0/0-rx", "et-0/0/0-tx", "ge-0/0/0",   "xe-0/0/0",
    "ge-0/0/0.0", "ge-0/0/0.5",  "xe-0/0/0:0",  "xe-0/0/0:1", "xe-0/0/0:1.100",
    "ge-0/0/9",   "ge-0/0/10",   "ge-0/1/0",    "ge-0/10/0",  "ge-0/2/0",
    "ge-1/0/0",   "ge-2/0/0",    "ge-10/0/0",   "ae2",        "ae12",
    "ae12.5",     "em0",         "fxp0",        "irb",        "irb.99",
    "irb.100",    "lo0",         "lo0.0",       "vlan.5",
};

TEST(DescGetkey, OrdersNamesByTheirPlaceInTheHardware)
{
    for (std::size_t i = 1; i < std::size(sorted_names); ++i) {
        const auto before = tree_key(sorted_names[i - 1]);
        const auto after = tree_key(sorted_names[i]);
        EXPECT_LT(std::memcmp(before.data(), after.data(), before.size()), 0)
            << sorted_names[i - 1] << " must sort before " << sorted_names[i];
    }
}

TEST(DescGetkey, NamesWithTheSameNumbersShareAKey)
{
    EXPECT_EQ(tree_key("ge-0/0/0"), tree_key("ge-00/0/0"));
    EXPECT_EQ(tree_key("ge-0/0/0"), tree_key("ge-/0/0"));
}

TEST(DescGetkey, ReadsOnlyTheFirst59Characters)
{
    const std::string kinds(50, 'k');
    const std::string positional = kinds + "-1/2/3.45"; // exactly DESC_NAME_MAX characters
    ASSERT_EQ(positional.size(), size_t{DESC_NAME_MAX});
    EXPECT_EQ(tree_key(positional + "6789-rx"), tree_key(positional));

    const std::string device(70, 'd');
    EXPECT_EQ(key_text(device), device.substr(0, DESC_NAME_MAX));
    // The suffix rule, too, looks at the cut name, which ends in "-rx".
    EXPECT_EQ(key_text("x-1/" + std::string(52, '0') + "-rx" + "zz"), "\x21/016.0x-rx");
}

// Keys that would grow past DESC_NAME_MAX characters are cut there, whatever the name's shape,
// and the buffer is never written beyond its DESC_KEY_SIZE bytes (the sanitizer build checks
// the writes).
TEST(DescGetkey, CutsLongKeysAt59Characters)
{
    std::string colons = "ae";
    while (colons.size() + 2 <= DESC_NAME_MAX)
        colons += ":1";
    const std::string far_dash = "ae" + std::string(20, ':') + ":2147483647";

    const std::string names[] = {
        colons,
        std::string(DESC_NAME_MAX, ':'),
        std::string(DESC_NAME_MAX, '-'),
        std::string(DESC_NAME_MAX, '/'),
        std::string(DESC_NAME_MAX - 1, '/') + "-",
        "ge-" + std::string(55, '/') + "-",
        std::string(29, '.') + std::string(30, ':'),
        "ge-0/0/0" + std::string(51, ':'),
        far_dash,
        "x-" + std::string(20, '/') + "-9999999999:-9999999999:-9999999999:-99",
    };
    for (const std::string &name : names) {
        std::array<char, DESC_KEY_SIZE + 1> buffer;
        buffer.fill('\x7f');
        char *key = buffer.data();
        desc_getkey(name.c_str(), &key);
        const std::size_t length = std::strlen(buffer.data());
        EXPECT_LE(length, size_t{DESC_NAME_MAX}) << name;
        EXPECT_EQ(buffer[DESC_KEY_SIZE], '\x7f') << name;
    }

    // ":129" for each ':' after the name: the key is the first DESC_NAME_MAX characters of that.
    std::string expected = colons;
    for (std::size_t i = 0; i < (colons.size() - 2) / 2; ++i)
        expected += ":129";
    EXPECT_EQ(key_text(colons), expected.substr(0, DESC_NAME_MAX));

    // The '-' that the wrapped channel brings in stands beyond the first DESC_NAME_MAX
    // characters of the working copy and still makes the key positional: the digits behind it come
    // first.
    EXPECT_EQ(key_text(far_dash), ("2147483521.0" + far_dash).substr(0, DESC_NAME_MAX));
}

TEST(DescGetkey, LeavesTheBytesBehindTheTerminator)
{
    std::array<char, DESC_KEY_SIZE> buffer;
    buffer.fill('#');
    char *key = buffer.data();
    desc_getkey("ae12", &key);
    EXPECT_EQ(std::string(buffer.data(), 9), std::string("ae012.0\0#", 9));
    EXPECT_EQ(buffer[DESC_KEY_SIZE - 1], '#');
    EXPECT_EQ(key, buffer.data());
}

TEST(DescGetkey, ReportsAMissingKeyBufferAndWritesNothing)
{
    log_capture log;
    char *key = nullptr;
    errno = ENOENT;
    desc_getkey("ge-0/0/0", &key);

    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].level, QUARN_LOG_EMERG);
    EXPECT_TRUE(std::regex_match(
        log.messages[0].message,
        std::regex(R"(/.*/ifinfo_desc\.cpp:[1-9][0-9]*: insist '\*key != NULL' failed: )" +
                   std::string(std::strerror(ENOENT)))))
        << log.messages[0].message;
}

} // namespace

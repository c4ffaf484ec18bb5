// Interface names parsed, ordered by the hardware's numbering, and held against the sort key:
// every form, every reason why the key departs from hardware order, and the order itself as a
// list written by hand and against the key's order on names within the key's ranges.

#include <quarn/interface_util.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// The size field must be filled in before the call, because the parser refuses a struct that says
// it is too small. A failed parse is only an EXPECT, so the caller goes on with the fields the
// parser left, zero where it wrote nothing, and reports its own mismatches too.
quarn_ifname parsed(const std::string &name)
{
    quarn_ifname out{};
    out.size = sizeof out;
    EXPECT_EQ(quarn_ifname_parse(name.c_str(), &out), 0) << name;
    return out;
}

// The parser gives the kind as a place and a length within the text it read, so 'name' must be the
// same string that 'n' was parsed from. A name of the other form has length 0 and gives "".
std::string kind_of(const std::string &name, const quarn_ifname &n)
{
    return name.substr(n.kind_offset, n.kind_length);
}

// channel_count counts the channels in the name, even those the array has no room for, so it is
// clamped before it serves as the end of the range. Without the clamp a name with too many
// channels would read past the array.
std::vector<uint32_t> channels_of(const quarn_ifname &n)
{
    return {n.channels, n.channels + std::min<uint32_t>(n.channel_count, QUARN_IFNAME_CHANNEL_MAX)};
}

// This is the same value as 'big' below. The table test tells the two apart by the row's too_large
// bits: with the field's bit set the number is present and too large, without it the number is
// absent.
constexpr uint32_t none = UINT32_MAX; // an absent unit or device number, in the table below
constexpr uint32_t big = UINT32_MAX;  // a value beyond 32 bits

// The rows fill this by position, so the order of the members matters. Fields that a form doesn't
// have are expected as 0, apart from unit and device, where 'none' stands for absence.
struct name_case {
    std::string name;
    uint32_t form;
    std::string kind;
    uint32_t fpc, pic, port;
    std::vector<uint32_t> channels;
    // too_large holds one bit for each field whose number was too large; key_order holds the
    // reasons why the sort key can't be relied on for hardware order, and 0 means that it can.
    uint32_t unit, device, suffix, too_large, key_order;
};

// Long enough to have both the name and the whole key cut. It must stay above name_cases, which
// copies it while the file's globals are initialized in the order they are written.
const std::string long_kind(60, 'x');

// 'count' channels, each 0.
std::string channels(int count)
{
    // Each round adds two characters, so channels(2) is ":0:0". That lets the rows step up to the
    // key's length limit one channel at a time: 12 channels still fit, 13 are cut.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += ":0";
    return text;
}

// Limits are met from both sides where that can be done, as with 54 and 55 letters before a device
// number. Reasons add up when several hold: "xe-0/010/0" is both PIC 10 and a leading zero. FPC
// 224 gets its own reason in place of that for 65. The unit 0004294967294 shows that leading zeros
// don't make a number too large; it stops one short of UINT32_MAX, which the table would read as
// absent.
const name_case name_cases[] = {
    // Positional names within the key's ranges.
    {"ge-1/2/3", QUARN_IFNAME_POSITIONAL, "ge", 1, 2, 3, {}, none, none, 0, 0, 0},
    {"xe-0/0/0:1.100", QUARN_IFNAME_POSITIONAL, "xe", 0, 0, 0, {1}, 100, none, 0, 0, 0},
    {"xe-0/0/0:1:2", QUARN_IFNAME_POSITIONAL, "xe", 0, 0, 0, {1, 2}, none, none, 0, 0, 0},
    {"et-0/0/0-rx", QUARN_IFNAME_POSITIONAL, "et", 0, 0, 0, {}, none, none, QUARN_IFNAME_RX, 0, 0},
    {"et-0/0/0.5-tx", QUARN_IFNAME_POSITIONAL, "et", 0, 0, 0, {}, 5, none, QUARN_IFNAME_TX, 0, 0},
    {"coc48-64/9/983:871.83614",
     QUARN_IFNAME_POSITIONAL,
     "coc48",
     64,
     9,
     983,
     {871},
     83614,
     none,
     0,
     0,
     0},
    {"ge-00/0/007", QUARN_IFNAME_POSITIONAL, "ge", 0, 0, 7, {}, none, none, 0, 0, 0},
    {"Ge-0/0/0", QUARN_IFNAME_POSITIONAL, "Ge", 0, 0, 0, {}, none, none, 0, 0, 0},
    // Positional names beyond the key's ranges, a reason each.
    {"xe-0/10/0",
     QUARN_IFNAME_POSITIONAL,
     "xe",
     0,
     10,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_PIC_10},
    {"xe-0/01/0",
     QUARN_IFNAME_POSITIONAL,
     "xe",
     0,
     1,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_PIC_LEADING_ZERO},
    {"xe-0/010/0",
     QUARN_IFNAME_POSITIONAL,
     "xe",
     0,
     10,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_PIC_10 | QUARN_KEY_ORDER_PIC_LEADING_ZERO},
    {"ge-65/0/0",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     65,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_FPC_65},
    {"ge-223/0/0",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     223,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_FPC_65},
    {"ge-224/0/0",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     224,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_FPC_224},
    {"ge-0/0/984",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     0,
     0,
     984,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_PORT_984},
    {"ge-0/0/0:872",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     0,
     0,
     0,
     {872},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_CHANNEL_872},
    {"ge-0/0/0.83615",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     0,
     0,
     0,
     {},
     83615,
     none,
     0,
     0,
     QUARN_KEY_ORDER_UNIT_83615},
    {"ge-0/0/0.4294967296",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     0,
     0,
     0,
     {},
     big,
     none,
     0,
     QUARN_IFNAME_UNIT,
     QUARN_KEY_ORDER_UNIT_83615 | QUARN_KEY_ORDER_TOO_LARGE},
    {"ge-0/0/0.0004294967294",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     0,
     0,
     0,
     {},
     UINT32_MAX - 1,
     none,
     0,
     0,
     QUARN_KEY_ORDER_UNIT_83615},
    {"ge-99999999999999999999/0/0",
     QUARN_IFNAME_POSITIONAL,
     "ge",
     big,
     0,
     0,
     {},
     none,
     none,
     0,
     QUARN_IFNAME_FPC,
     QUARN_KEY_ORDER_FPC_224 | QUARN_KEY_ORDER_TOO_LARGE},
    {long_kind + "-0/0/0",
     QUARN_IFNAME_POSITIONAL,
     long_kind,
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_NAME_CUT | QUARN_KEY_ORDER_KEY_CUT},
    // Fourteen channels: a name of 36 characters whose key is longer than a key holds.
    {"xe-0/0/0:0:0:0:0:0:0:0:0:0:0:0:0:0:0", QUARN_IFNAME_POSITIONAL, "xe", 0, 0, 0,
     std::vector<uint32_t>(14, 0), none, none, 0, 0, QUARN_KEY_ORDER_KEY_CUT},
    // The longest keys that are not cut, and one character more.
    {"xe-0/0/0" + channels(12), QUARN_IFNAME_POSITIONAL, "xe", 0, 0, 0,
     std::vector<uint32_t>(12, 0), none, none, 0, 0, 0},
    {"xe-0/0/0" + channels(13), QUARN_IFNAME_POSITIONAL, "xe", 0, 0, 0,
     std::vector<uint32_t>(13, 0), none, none, 0, 0, QUARN_KEY_ORDER_KEY_CUT},
    {std::string(54, 'a') + "0",
     QUARN_IFNAME_DEVICE,
     std::string(54, 'a'),
     0,
     0,
     0,
     {},
     none,
     0,
     0,
     0,
     0},
    {std::string(55, 'a') + "0",
     QUARN_IFNAME_DEVICE,
     std::string(55, 'a'),
     0,
     0,
     0,
     {},
     none,
     0,
     0,
     0,
     QUARN_KEY_ORDER_KEY_CUT},
    {std::string(49, 'a') + ".5",
     QUARN_IFNAME_DEVICE,
     std::string(49, 'a'),
     0,
     0,
     0,
     {},
     5,
     none,
     0,
     0,
     0},
    {std::string(50, 'a') + ".5",
     QUARN_IFNAME_DEVICE,
     std::string(50, 'a'),
     0,
     0,
     0,
     {},
     5,
     none,
     0,
     0,
     QUARN_KEY_ORDER_KEY_CUT},
    // Device names.
    {"ae12", QUARN_IFNAME_DEVICE, "ae", 0, 0, 0, {}, none, 12, 0, 0, 0},
    {"lo0.0", QUARN_IFNAME_DEVICE, "lo", 0, 0, 0, {}, 0, 0, 0, 0, 0},
    {"irb", QUARN_IFNAME_DEVICE, "irb", 0, 0, 0, {}, none, none, 0, 0, 0},
    {"irb.999", QUARN_IFNAME_DEVICE, "irb", 0, 0, 0, {}, 999, none, 0, 0, 0},
    {"irb.1000",
     QUARN_IFNAME_DEVICE,
     "irb",
     0,
     0,
     0,
     {},
     1000,
     none,
     0,
     0,
     QUARN_KEY_ORDER_UNIT_AS_DEVICE_1000},
    {"ae1000",
     QUARN_IFNAME_DEVICE,
     "ae",
     0,
     0,
     0,
     {},
     none,
     1000,
     0,
     0,
     QUARN_KEY_ORDER_DEVICE_1000},
    {"lo0.90000",
     QUARN_IFNAME_DEVICE,
     "lo",
     0,
     0,
     0,
     {},
     90000,
     0,
     0,
     0,
     QUARN_KEY_ORDER_UNIT_83615},
    {"ae99999999999",
     QUARN_IFNAME_DEVICE,
     "ae",
     0,
     0,
     0,
     {},
     none,
     big,
     0,
     QUARN_IFNAME_DEVICE_NUMBER,
     QUARN_KEY_ORDER_DEVICE_1000 | QUARN_KEY_ORDER_TOO_LARGE},
    // Other names: no fields, and the key's order means nothing for them.
    {"", QUARN_IFNAME_OTHER, "", 0, 0, 0, {}, none, none, 0, 0, QUARN_KEY_ORDER_OTHER_FORM},
    {"ge-0/0/x", QUARN_IFNAME_OTHER, "", 0, 0, 0, {}, none, none, 0, 0, QUARN_KEY_ORDER_OTHER_FORM},
    {"ge-0/0", QUARN_IFNAME_OTHER, "", 0, 0, 0, {}, none, none, 0, 0, QUARN_KEY_ORDER_OTHER_FORM},
    {"ge-0/0/0.",
     QUARN_IFNAME_OTHER,
     "",
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_OTHER_FORM},
    {"ge-0/0/0-rx1",
     QUARN_IFNAME_OTHER,
     "",
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_OTHER_FORM},
    {"ge-+1/0/0",
     QUARN_IFNAME_OTHER,
     "",
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_OTHER_FORM},
    {"ae12:4", QUARN_IFNAME_OTHER, "", 0, 0, 0, {}, none, none, 0, 0, QUARN_KEY_ORDER_OTHER_FORM},
    {"AE12", QUARN_IFNAME_OTHER, "", 0, 0, 0, {}, none, none, 0, 0, QUARN_KEY_ORDER_OTHER_FORM},
    {"1ge-0/0/0",
     QUARN_IFNAME_OTHER,
     "",
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_OTHER_FORM},
    {"xe-0/0/1.100@xe-0/0/1",
     QUARN_IFNAME_OTHER,
     "",
     0,
     0,
     0,
     {},
     none,
     none,
     0,
     0,
     QUARN_KEY_ORDER_OTHER_FORM},
};

TEST(IfnameParse, EveryFormAndEveryReasonTheKeyDeparts)
{
    // The checks are EXPECTs that print the name, so one bad row doesn't hide the others.
    for (const name_case &c : name_cases) {
        const quarn_ifname n = parsed(c.name);
        EXPECT_EQ(n.form, c.form) << c.name;
        EXPECT_EQ(kind_of(c.name, n), c.kind) << c.name;
        EXPECT_EQ(n.fpc, c.fpc) << c.name;
        EXPECT_EQ(n.pic, c.pic) << c.name;
        EXPECT_EQ(n.port, c.port) << c.name;
        // Comparing whole vectors checks the number of channels as well as their values.
        EXPECT_EQ(channels_of(n), c.channels) << c.name;
        // & binds tighter than ||. For "ge-0/0/0.4294967296" the row's unit equals 'none', so the
        // first half is false and the too_large bit alone says that a unit is present.
        EXPECT_EQ(n.has_unit, c.unit != none || c.too_large & QUARN_IFNAME_UNIT) << c.name;
        // An absent unit must read 0, not 'none': "ge-1/2/3" expects has_unit 0 and unit 0. One
        // that is too large must read UINT32_MAX.
        EXPECT_EQ(n.unit, n.has_unit ? c.unit : 0) << c.name;
        // The same rule for the device number: "ae99999999999" has one although its row holds
        // UINT32_MAX, while "irb" has none.
        EXPECT_EQ(n.has_device, c.device != none || c.too_large & QUARN_IFNAME_DEVICE_NUMBER)
            << c.name;
        EXPECT_EQ(n.device, n.has_device ? c.device : 0) << c.name;
        EXPECT_EQ(n.suffix, c.suffix) << c.name;
        EXPECT_EQ(n.too_large, c.too_large) << c.name;
        EXPECT_EQ(n.key_order, c.key_order) << c.name;
    }
}

TEST(IfnameParse, ChannelsBeyondTheStructAreCountedAndFlagged)
{
    std::string name = "xe-0/0/0";
    // Channel i has the value i, so a stored channel also shows which place in the name it came
    // from.
    for (int i = 0; i < QUARN_IFNAME_CHANNEL_MAX + 3; ++i)
        name += ":" + std::to_string(i);
    const quarn_ifname n = parsed(name);
    EXPECT_EQ(n.form, QUARN_IFNAME_POSITIONAL);
    EXPECT_EQ(n.channel_count, QUARN_IFNAME_CHANNEL_MAX + 3u);
    // The array keeps the first channels, not the last: its final element holds its own index.
    EXPECT_EQ(n.channels[QUARN_IFNAME_CHANNEL_MAX - 1], QUARN_IFNAME_CHANNEL_MAX - 1u);
    EXPECT_EQ(n.too_large, QUARN_IFNAME_CHANNELS);
    // QUARN_IFNAME_CHANNELS in too_large can thus come from the count alone, and doesn't imply
    // this key_order bit. The mask is there because so many channels give other reasons, such as a
    // cut key.
    EXPECT_EQ(n.key_order & QUARN_KEY_ORDER_TOO_LARGE, 0u); // every value fits 32 bits
}

TEST(IfnameParse, RefusesWhatItCannotFill)
{
    quarn_ifname out{};
    out.size = sizeof out;
    // errno is cleared before each call, so that an EINVAL left by the call before can't pass for
    // this one's.
    errno = 0;
    EXPECT_EQ(quarn_ifname_parse(nullptr, &out), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(quarn_ifname_parse("ge-0/0/0", nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    // One byte short is enough to be refused. Only the stated size shrinks, not the struct, and
    // the 77 put in fpc shows whether a refused call wrote anything: the name's own FPC is 1.
    out.size = sizeof out - 1;
    out.fpc = 77;
    errno = 0;
    EXPECT_EQ(quarn_ifname_parse("ge-1/0/0", &out), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(out.fpc, 77u); // untouched
    // A refused struct can be used again once its size is put right.
    out.size = sizeof out;
    errno = 0;
    EXPECT_EQ(quarn_ifname_parse("ge-1/0/0", &out), 0);
    EXPECT_EQ(errno, 0); // a call that succeeds leaves errno alone
    // The parser fills the other fields but must keep size, so that a caller can parse into the
    // same struct again.
    EXPECT_EQ(out.size, sizeof out);
}

// Each name stands before the next in hardware order.
const char *const hardware_order[] = {
    "et-0/0/0",
    "et-0/0/0-rx",
    "et-0/0/0-tx",
    "ge-0/0/0",
    "xe-0/0/0",
    "ge-0/0/0.0",
    "ge-0/0/0.5",
    "xe-0/0/0:0",
    "xe-0/0/0:0:1",
    "xe-0/0/0:1",
    "xe-0/0/0:1.100",
    "ge-0/0/9",
    "ge-0/0/10",
    "ge-0/0/984",
    "ge-0/01/0", // equal in every field to the one after: by bytes
    "ge-0/1/0",
    "ge-0/2/0",
    "ge-0/10/0",
    "ge-1/0/0",
    "ge-10/0/0",
    "ge-65/0/0",
    "ge-100/0/0",
    "ge-224/0/0",
    "ge-99999999999999999999/0/0",
    "ae",
    "ae.5",
    "ae0",
    "ae2",
    "ae12",
    "ae12.5",
    "ae999",
    "ae1000",
    "aeb",
    "em0",
    "fxp0",
    "irb",
    "irb.99",
    "irb.100",
    "irb.999",
    "irb.1000",
    "lo0",
    "lo0.0",
    "vlan.5",
    "",
    "ae12:4",
    "ge-0/0/x",
};

// The list shows the precedence: positional names go by FPC, PIC, port, channels, unit, kind and
// suffix; device names follow by letters, number and unit; other names come last. An absent part
// stands before a present one, so "ae.5" comes before "ae0".
TEST(IfnameCompare, HardwareOrderWrittenByHand)
{
    const std::size_t n = std::size(hardware_order);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(quarn_ifname_compare(hardware_order[i], hardware_order[i]), 0);
        // Every later name is compared, not just the next one, so a comparison that is right for
        // neighbours but not transitive is caught.
        for (std::size_t j = i + 1; j < n; ++j) {
            EXPECT_LT(quarn_ifname_compare(hardware_order[i], hardware_order[j]), 0)
                << hardware_order[i] << " before " << hardware_order[j];
            // The reverse must hold as well, since std::sort needs a comparison that doesn't
            // contradict itself.
            EXPECT_GT(quarn_ifname_compare(hardware_order[j], hardware_order[i]), 0)
                << hardware_order[j] << " after " << hardware_order[i];
        }
    }
}

TEST(IfnameCompare, NumbersByValueAndTiesByBytes)
{
    // 'sign' is the expected sign of comparing a with b. In "ae012" against "ae11" the bytes alone
    // would give -1, but 12 is above 11, so the answer is 1; bytes count only when the values are
    // equal, as in "ae0012" and "ae12". In the last row both FPCs are beyond 32 bits and the names
    // must still be told apart.
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"ge-0/0/007", "ge-0/0/7", -1},     // equal fields: "0" before "7"
        {"ge-0/0/7", "ge-0/0/10", -1},      // by value, not by text
        {"ge-0/0/0:00", "ge-0/0/0:0", 1},   // equal fields, by bytes
        {"ae0012", "ae12", -1},             // likewise
        {"ae012", "ae11", 1},               // 12 after 11 whatever the zeros
        {"irb.00", "irb.0", 1},             // units: by value, then bytes
        {"ge-0/0/0", "ge-0/0/0", 0},        // only the same name is equal
        {"xe-0/0/0.1", "ge-0/0/0.1-rx", 1}, // kind before suffix
        {"ge-0/0/0-tx", "ge-0/0/0.0", -1},  // unit before kind and suffix
        {"ge-1234567890123456789012/0/0", "ge-1234567890123456789013/0/0", -1},
    };
    for (const auto &c : cases) {
        const int got = quarn_ifname_compare(c.a, c.b);
        // Only the sign of the result is relied on: a result of 5 becomes 1 - 0 = 1, and -5
        // becomes 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
    // A null name has a place too: before the empty one, and equal to another null.
    EXPECT_LT(quarn_ifname_compare(nullptr, ""), 0);
    EXPECT_GT(quarn_ifname_compare("", nullptr), 0);
    EXPECT_EQ(quarn_ifname_compare(nullptr, nullptr), 0);
}

std::string key_of(const std::string &name)
{
    // Zeroed first, so that bytes desc_getkey doesn't write have a known value when keys are
    // compared.
    char key[DESC_KEY_SIZE] = {};
    // desc_getkey takes the address of a pointer, which an array can't supply, hence the separate
    // variable.
    char *buffer = key;
    desc_getkey(name.c_str(), &buffer);
    // The length is given so that the string holds the key's full width and doesn't end at the
    // first zero byte. Strings compare as unsigned bytes, so > on two of them orders the keys as
    // memcmp would.
    return std::string(key, DESC_KEY_SIZE);
}

// Names in both orderly forms, mostly within the key's ranges but with numbers near and past
// their ends, so that both sides of each range are met.
class name_maker
{
  public:
    // One name in three is a device name.
    std::string next() { return pick(3) == 0 ? device() : positional(); }

  private:
    // Gives 0 to n - 1. n must be at least 1, since 0 would wrap to the whole 32-bit range.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

    // A number below 'top', or now and then just around it.
    std::string number(uint32_t top)
    {
        // One draw in eight falls between top - 2 and top + 1; with a top of 10 that is 8, 9, 10
        // or 11, two inside the range and two past it. The rest are below top. 'top' must be at
        // least 2 or the subtraction wraps.
        const uint32_t n = pick(8) == 0 ? top - 2 + pick(4) : pick(top);
        // A leading zero now and then gives names that are equal by value and differ only in their
        // bytes; in a PIC it also takes the name out of the key's ranges.
        return (pick(16) == 0 ? "0" : "") + std::to_string(n);
    }

    std::string kind()
    {
        // Some kinds begin another one or end in a digit, as "e", "et" and "et0" do, which tests
        // where the kind ends in both orders.
        static const char *const kinds[] = {"ge", "xe", "et", "e", "et0", "xe1", "lt", "coc48"};
        return kinds[pick(std::size(kinds))];
    }

    std::string positional()
    {
        // The callers pass the greatest value in range plus one, because number() takes the first
        // value that is out of range.
        std::string name = kind() + "-" + number(DESC_KEY_ORDERED_FPC_MAX + 1) + "/" +
                           number(DESC_KEY_PIC_MAX + 1) + "/" + number(DESC_KEY_PORT_MAX + 1);
        // None, one or two channels, which is far from enough to cut the key.
        for (uint32_t c = pick(3); c > 0; --c)
            name += ":" + number(DESC_KEY_CHANNEL_MAX + 1);
        if (pick(2) == 0)
            name += "." + number(DESC_KEY_UNIT_MAX + 1);
        // "" stands twice so that half of the names have no suffix.
        static const char *const suffixes[] = {"", "", "-rx", "-tx"};
        return name + suffixes[pick(4)];
    }

    std::string device()
    {
        // "a", "ae" and "aeb" begin one another, so a number, a unit or a further letter can
        // follow the same start.
        static const char *const letters[] = {"ae", "a", "aeb", "irb", "lo", "vlan", "em", "b"};
        std::string name = letters[pick(std::size(letters))];
        if (pick(3) != 0)
            name += number(DESC_KEY_DEVICE_MAX + 1);
        // Half of the units are drawn around the device number's limit, because a unit with no
        // device number before it is bound by that smaller one: "irb.1000" is flagged, "irb.999"
        // is not.
        if (pick(2) == 0)
            name += "." + number(pick(2) == 0 ? DESC_KEY_DEVICE_MAX + 1 : DESC_KEY_UNIT_MAX + 1);
        return name;
    }

    // A fixed seed makes a build draw the same names on each run, so a failure can be repeated.
    std::mt19937 rng_{20261225};
};

// Within the key's ranges the two orders agree: sorted in hardware order, the keys of names
// whose key_order is 0 never fall; and names that the parser flags do fall somewhere, so the
// flags are not set for nothing.
TEST(IfnameCompare, AgreesWithTheSortKeyWithinItsRanges)
{
    name_maker maker;
    std::vector<std::string> within, beyond;
    for (int i = 0; i < 48000; ++i) {
        // The name is parsed to choose the vector before push_back moves it away.
        std::string name = maker.next();
        (parsed(name).key_order == 0 ? within : beyond).push_back(std::move(name));
    }
    // These two keep the test from passing on too few names, should the generator or the parser's
    // flags change.
    ASSERT_GT(within.size(), 30000u);
    ASSERT_GT(beyond.size(), 1000u);
    const auto hardware = [](const std::string &a, const std::string &b) {
        return quarn_ifname_compare(a.c_str(), b.c_str()) < 0;
    };
    std::sort(within.begin(), within.end(), hardware);
    std::size_t differences = 0;
    // Neighbours are enough, because if no key falls from one name to the next, none falls over a
    // longer stretch. Equal keys pass.
    for (std::size_t i = 1; i < within.size(); ++i)
        if (key_of(within[i - 1]) > key_of(within[i])) {
            ADD_FAILURE() << within[i - 1] << " before " << within[i] << " in hardware order";
            // Stops after eleven failures, so that a broken order doesn't flood the output.
            if (++differences > 10)
                break;
        }

    // The names within range have just been checked to rise on their own, so a fall in the mixed
    // list must involve a flagged name.
    std::vector<std::string> all = within;
    all.insert(all.end(), beyond.begin(), beyond.end());
    std::sort(all.begin(), all.end(), hardware);
    std::size_t falls = 0;
    for (std::size_t i = 1; i < all.size(); ++i)
        falls += key_of(all[i - 1]) > key_of(all[i]) ? 1 : 0;
    // One fall is enough: a flag says that the key may depart from hardware order, not that it
    // does so beside each neighbour.
    EXPECT_GT(falls, 0u);
}

TEST(CodeNames, EveryCodeHasOneNameAndWords)
{
    // An empty list marks a set whose codes are single bits; the loop below finds them by asking
    // for names.
    const struct {
        int set;
        std::vector<unsigned> codes;
    } sets[] = {
        {QUARN_CODES_FORM, {QUARN_IFNAME_POSITIONAL, QUARN_IFNAME_DEVICE, QUARN_IFNAME_OTHER}},
        {QUARN_CODES_SUFFIX, {QUARN_IFNAME_NO_SUFFIX, QUARN_IFNAME_RX, QUARN_IFNAME_TX}},
        {QUARN_CODES_KEY_ORDER, {}},
        {QUARN_CODES_VERDICT,
         {QUARN_DESC_ACCEPTED, QUARN_DESC_NOTED, QUARN_DESC_SKIPPED, QUARN_DESC_REFUSED}},
        {QUARN_CODES_LINE, {}},
    };
    for (const auto &s : sets) {
        std::vector<unsigned> codes = s.codes;
        // Tries 1, 2, 4 and so on until a bit has no name, so a new reason given the next free bit
        // is tested without a change here.
        if (codes.empty()) // the bit sets: every bit up to the highest named, none behind
            for (unsigned bit = 1; quarn_code_name(s.set, bit) != nullptr; bit <<= 1)
                codes.push_back(bit);
        // Catches a bit set whose first bits have no name, for which the loop below would have
        // little or nothing to check.
        EXPECT_GE(codes.size(), 3u) << s.set;
        std::vector<std::string> names;
        for (const unsigned code : codes) {
            const char *name = quarn_code_name(s.set, code);
            const char *text = quarn_code_text(s.set, code);
            // ASSERT rather than EXPECT, since strlen and the string built from the name can't
            // take null.
            ASSERT_NE(name, nullptr) << s.set << " " << code;
            ASSERT_NE(text, nullptr) << s.set << " " << code;
            EXPECT_GT(std::strlen(text), 0u);
            names.emplace_back(name);
        }
        // Sorting brings equal names together, which is what adjacent_find needs to find a
        // duplicate.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << s.set;
    }
    // A single bit that belongs to no reason. A reason added at this bit means choosing another
    // one here.
    EXPECT_EQ(quarn_code_name(QUARN_CODES_KEY_ORDER, 0x2000), nullptr);
    EXPECT_STREQ(quarn_code_name(QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_KEY_CUT), "key_cut");
    EXPECT_STREQ(quarn_code_name(QUARN_CODES_LINE, QUARN_DESC_LINE_NO_MEMORY), "no_memory");
    errno = 0;
    // Names belong to single bits, so a caller with a combined mask has to ask for one bit at a
    // time.
    EXPECT_EQ(quarn_code_name(QUARN_CODES_LINE, 0x3), nullptr); // two bits
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    // An unknown set fails just as an unknown code does: null and EINVAL.
    EXPECT_EQ(quarn_code_text(0, 1), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace

// The catalogue's lookups through the exported functions: the exact lookup (index and cache)
// against a plain scan of the rows, the kind prefix of interface names, and the accessors, on
// the test product of model 243 (its file named in the environment, not the machine's own).

#include "catalogue_scan.h"
#include <quarn/interface_util.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

int kind_of(const interface_info *row)
{
    return row ? interface_info_index(row) : -1;
}

struct lookup_case {
    const char *text;
    uint32_t length;
    int kind; // -1: no row
};

void PrintTo(const lookup_case &c, std::ostream *out)
{
    *out << '"';
    for (const char *p = c.text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80)
            *out << *p;
        else
            *out << "\\x" << std::hex << int{byte} << std::dec;
    }
    *out << "\" length " << c.length;
}

class ExactLookup : public testing::TestWithParam<lookup_case>
{
};

TEST_P(ExactLookup, FindsTheFirstRowHoldingTheKey)
{
    const lookup_case c = GetParam();
    EXPECT_EQ(kind_of(interface_info_byname(c.text, c.length)), c.kind);
    // Once more, now answered from the cache when it was a hit.
    EXPECT_EQ(kind_of(interface_info_byname(c.text, c.length)), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExactLookup,
    testing::Values(
        lookup_case{"ge", 0, 3}, lookup_case{"gigether", 0, 3}, lookup_case{"ge-0/1/2", 2, 3},
        lookup_case{"GE", 0, -1}, lookup_case{"Ge", 0, -1}, lookup_case{"ip", 0, 17},
        lookup_case{"pseudo ipip", 0, 121}, lookup_case{"gr", 0, 18}, lookup_case{"lt", 0, 56},
        lookup_case{"et", 0, 102}, lookup_case{"ET-gigether", 0, 139},
        lookup_case{"X-gigether", 0, 74}, lookup_case{"integrated routing & bridging", 0, 73},
        lookup_case{"eth0br", 0, 152}, lookup_case{"ps", 0, 130},
        lookup_case{"Multiservices Load-balancing Member", 0, 116}, lookup_case{"", 0, -1},
        lookup_case{"g", 0, -1}, lookup_case{"gex", 0, -1}, lookup_case{"gigether ", 0, -1},
        lookup_case{"gigether", 4, -1}, lookup_case{"xe-0/0/0", 3, -1}));

// Keys that a cache compared by prefix, or by the cached text alone, would answer wrongly.
TEST(ExactLookupCache, AnswersOnlyTheSameKeyFromMemory)
{
    EXPECT_EQ(kind_of(interface_info_byname("ge", 0)), 3);
    EXPECT_EQ(interface_info_byname("ge-0/1/2", 1), nullptr);
    EXPECT_EQ(interface_info_byname("", 0), nullptr);
    EXPECT_EQ(interface_info_byname("gex", 0), nullptr);
    EXPECT_EQ(kind_of(interface_info_byname("ge", 0)), 3);

    const std::string longer = "ge" + std::string(70, 'x');
    EXPECT_EQ(interface_info_byname(longer.c_str(), 0), nullptr);
    EXPECT_EQ(interface_info_byname(longer.c_str(), 61), nullptr);
    EXPECT_EQ(kind_of(interface_info_byname(longer.c_str(), 2)), 3);
    EXPECT_EQ(kind_of(interface_info_byname("X-gigether", 0)), 74);
    EXPECT_EQ(kind_of(interface_info_byname("X-gigether", 0)), 74);
    EXPECT_EQ(kind_of(interface_info_byname("ge", 0)), 3);
}

// Every name and long name, its prefixes, extensions and a changed case, with length 0 and
// with an explicit length inside a longer text: the same row as the plain scan.
TEST(ExactLookupIndex, AgreesWithThePlainScan)
{
    const interface_info *rows = interface_info_data();
    std::vector<std::string> keys;
    for (const interface_info *row = rows; row->name; ++row)
        for (const char *text : {row->name, row->long_name}) {
            if (!text)
                continue;
            const std::string key = text;
            for (std::size_t n = 0; n <= key.size(); ++n)
                keys.push_back(key.substr(0, n));
            keys.push_back(key + "x");
            keys.push_back(key + " ");
            std::string upper = key;
            upper[0] = static_cast<char>(upper[0] ^ 0x20);
            keys.push_back(upper);
        }
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string &key : keys) {
            const interface_info *want = scan_exact(rows, key.c_str(), 0);
            EXPECT_EQ(interface_info_byname(key.c_str(), 0), want) << '"' << key << '"';
            if (key.empty())
                continue;
            const std::string within = key + "-0/1/2";
            EXPECT_EQ(interface_info_byname(within.c_str(), static_cast<uint32_t>(key.size())),
                      want)
                << '"' << key << "\" within \"" << within << '"';
        }
}

class PrefixMatch : public testing::TestWithParam<lookup_case>
{
};

TEST_P(PrefixMatch, FindsTheKindOfAnInterfaceName)
{
    const lookup_case c = GetParam();
    EXPECT_EQ(kind_of(interface_info_by_pfx_match(c.text, c.length)), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrefixMatch,
    testing::Values(
        lookup_case{"ge-0/1/2", 0, 3}, lookup_case{"ae12", 0, 28}, lookup_case{"fxp0", 0, 5},
        lookup_case{"irb.100", 0, 73}, lookup_case{"lo0", 0, 4}, lookup_case{"cstm16-1/0/0", 0, 54},
        lookup_case{"et-1/0/0", 0, 102}, lookup_case{"ip-0/0/0", 0, 17},
        lookup_case{"lt-1/0/0", 0, 56}, lookup_case{"sxe-0/0/0", 0, 147}, lookup_case{"ge", 0, 3},
        lookup_case{"ge-", 0, 3}, lookup_case{"ps0", 0, 130}, lookup_case{"ge0", 2, 3},
        lookup_case{"ge\xe9", 0, 3}, lookup_case{"xe-0/0/0", 2, 74},
        // A '-' beyond the length still ends the prefix: "ae12", not "ae".
        lookup_case{"ae12-5", 2, -1},
        // Long names and longer names are not kind prefixes.
        lookup_case{"gigether-0/0/0", 0, -1}, lookup_case{"eth0br", 0, 151},
        lookup_case{"coc48", 0, -1}, lookup_case{"ge0-1", 0, -1}, lookup_case{"g", 0, -1},
        lookup_case{"ge-0/1/2", 1, -1}, lookup_case{"-ge", 0, -1}, lookup_case{"x-1", 0, -1},
        lookup_case{"9e-0", 0, -1},
        lookup_case{"\x80"
                    "e-0",
                    0, -1},
        lookup_case{"\xe7"
                    "e0",
                    0, -1},
        lookup_case{"GE-0/1/2", 0, -1}, lookup_case{"", 0, -1}));

// The kind of "<name>-0/0/0" is the first row on the linked chain of its first byte that
// bears the name: for the names that occur twice, the lower row.
TEST(PrefixMatchChains, FindTheFirstLinkedRowOfEveryName)
{
    const interface_info *rows = interface_info_data();
    for (const interface_info *row = rows; row->name; ++row) {
        const interface_info *link = rows;
        while (link->name[0] != row->name[0])
            ++link;
        while (link && std::strcmp(link->name, row->name) != 0)
            link = link->next_by_initial;
        ASSERT_NE(link, nullptr) << row->name << " is not on its chain";
        const std::string text = std::string(row->name) + "-0/0/0";
        EXPECT_EQ(interface_info_by_pfx_match(text.c_str(), 0), link) << text;
        EXPECT_EQ(link, interface_info_byname(row->name, 0)) << text;
    }
}

TEST(CatalogueAccessors, IndexAndFirstRow)
{
    const interface_info *first = interface_info_data();
    EXPECT_EQ(interface_info_data(), first);
    EXPECT_EQ(interface_info_index(first), 0);
    EXPECT_EQ(interface_info_index(interface_info_byname("ps", 0)), 130);
    EXPECT_EQ(interface_info_index(first + 165), 165);
    EXPECT_STREQ(first[165].name, "mgmt");
    EXPECT_EQ(interface_info_index(first + 166), 166);
    EXPECT_EQ(first[166].name, nullptr);
}

TEST(CatalogueAccessors, BuiltInPicSlotsByIndex)
{
    interface_info_data();
    EXPECT_EQ(get_virtual_fpc_picslots(0), 8);
    EXPECT_EQ(get_virtual_fpc_picslots(28), 128);
    EXPECT_EQ(get_virtual_fpc_picslots(130), 18000);
    EXPECT_EQ(get_virtual_fpc_picslots(85), 262143);
    EXPECT_EQ(get_virtual_fpc_picslots(13), 0);
    for (int32_t outside : {-1, 166, 167, INT32_MIN, INT32_MAX})
        EXPECT_EQ(get_virtual_fpc_picslots(outside), 0) << outside;
}

TEST(CatalogueAccessors, DeviceCountsAreTheRowsLimits)
{
    EXPECT_EQ(interface_info_get_max_ps_devices(), 18000);
    // The fitted number of the test product (model 243), not the built-in 128.
    EXPECT_EQ(interface_info_get_max_ae_devices(), 1000);
    EXPECT_EQ(interface_info_byname("ae", 0)->max_picslots, 1000u);
}

} // namespace

namespace
{

std::string row_text(const interface_info *row)
{
    const int length = quarn_interface_info_row_text(row, nullptr, 0);
    EXPECT_GT(length, 0);
    std::string text(static_cast<size_t>(length), '\0');
    EXPECT_EQ(quarn_interface_info_row_text(row, text.data(), text.size() + 1), length);
    return text;
}

// The fitted "xe" shows its built-in PIC slots beside the product's; a row without a long name
// or class bits shows "-" for them.
TEST(CatalogueRowText, ColumnsOfTheRowAsTheProductHasIt)
{
    EXPECT_EQ(row_text(interface_info_byname("xe", 0)),
              " 74  xe        X-gigether                           4 (built-in 8)          128   "
              "9192  2,3,5,7,17,19,20,23,25");
    EXPECT_EQ(row_text(interface_info_byname("tap", 0)),
              " 15  tap       -                                    0                         0   "
              "9192  -");

    char cut[6];
    const int whole =
        quarn_interface_info_row_text(interface_info_byname("ae", 0), cut, sizeof cut);
    EXPECT_EQ(whole, static_cast<int>(row_text(interface_info_byname("ae", 0)).size()));
    EXPECT_STREQ(cut, " 28  ");

    errno = 0;
    EXPECT_EQ(quarn_interface_info_row_text(nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace

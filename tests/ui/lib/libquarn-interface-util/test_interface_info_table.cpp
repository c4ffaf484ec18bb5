// The built-in catalogue against what the catalogue guarantees: counts, the members of
// every flags, level_info, level and class value, the names that occur twice. Reads the rows
// before initialisation, so the limits are the built-in ones.
//
// The groups here were entered independently of interface_info_table.h, from the lists that
// describe the catalogue by value rather than by row: the kinds that hold each flags,
// level_info and level value (the rows' list has no column for them), the kinds of each class
// bit as the kind sets list them, the counts of each field and the families. A row typed
// wrongly in the table, or a field shifted to another row, fails here against a second
// record of the same facts; an intended change to a row is made in both.

#include "interface_util_internal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Loops over the rows stop at this count, one short of the terminator: its null name could not be
// compared with a std::string or made into a std::string_view.
constexpr int kinds = interface_kind_count;

// The kind indexes of a list of names, separated by spaces; a name that occurs twice in the
// catalogue is written with the index meant, as "ip/121".
std::set<int> indexes(std::string_view list)
{
    std::set<int> out;
    std::istringstream words{std::string(list)};
    // Without a slash, find gives npos and substr(0, npos) is the whole word. "ip/121" gives the
    // name "ip" and, further down, the number 121.
    for (std::string word; words >> word;) {
        const std::size_t slash = word.find('/');
        const std::string name = word.substr(0, slash);
        int found = -1;
        // The scan goes on after a match so that a bare name borne by two rows is caught: a plain
        // "et" is found at 102, and at 139 'found' is no longer -1, which fails the list.
        for (int i = 0; i < kinds; ++i) {
            if (ifinfo_table[i].name != name)
                continue;
            if (slash == std::string::npos)
                EXPECT_EQ(found, -1) << name << " occurs twice; give its kind index";
            else if (i != std::stoi(word.substr(slash + 1)))
                continue;
            found = i;
        }
        EXPECT_GE(found, 0) << word << " names no kind";
        // The checks here are non-fatal, so one wrong word fails the test while the rest of the
        // list is still read. A word repeated in one list is refused by the set's insert.
        EXPECT_TRUE(out.insert(found).second) << word << " listed twice";
    }
    return out;
}

// The row index of a single name. The list must hold exactly one word, since the set is ordered
// and its first element would be the lowest index of several; a name that occurs twice needs its
// "/index" here too.
int index_of(std::string_view name)
{
    return *indexes(name).begin();
}

// Collects into the same ordered set type that indexes() returns, so a test can compare the two
// with one EXPECT_EQ. That equality works both ways: a missing kind fails as surely as an extra
// one.
template <typename Pred> std::set<int> rows_where(Pred pred)
{
    std::set<int> out;
    for (int i = 0; i < kinds; ++i)
        if (pred(ifinfo_table[i]))
            out.insert(i);
    return out;
}

// The conversion to int lets callers compare with plain literals such as 45 rather than unsigned
// ones.
template <typename Pred> int count_rows(Pred pred)
{
    return rows_where(pred).size();
}

// Each value's kinds hold it; every kind is listed at most once, and an unlisted kind holds
// 'otherwise' (no value: every kind must be listed).
template <typename Value> using groups_of = std::vector<std::pair<Value, const char *>>;

// Works in two passes: the lists are first turned into a map from row index to expected value,
// then every row is compared with its entry or with 'otherwise'. Going by rows rather than by
// lists is what exposes a kind that no list mentions.
template <typename Value, typename Field>
void expect_groups(const groups_of<Value> &groups, Field field, std::optional<Value> otherwise)
{
    std::map<int, Value> listed;
    // emplace keeps the first value when an index comes again, so a kind named in two groups fails
    // here and is then compared with the earlier group's value.
    for (const auto &[value, members] : groups)
        for (int i : indexes(members))
            EXPECT_TRUE(listed.emplace(i, value).second)
                << ifinfo_table[i].name << " in two groups";
    for (int i = 0; i < kinds; ++i) {
        const auto it = listed.find(i);
        // The continue is needed as well as the failure: below, an unlisted row dereferences
        // 'otherwise', which must not happen when it is empty.
        if (it == listed.end() && !otherwise) {
            ADD_FAILURE() << ifinfo_table[i].name << " (" << i << ") is in no group";
            continue;
        }
        EXPECT_EQ(field(ifinfo_table[i]), it != listed.end() ? it->second : *otherwise)
            << ifinfo_table[i].name << " (" << i << ")";
    }
}

TEST(CatalogueTable, HasOneHundredSixtySixRowsAndAnAllZeroTerminator)
{
    // Counts by following the names to the first null one, not by interface_kind_count, so the
    // number is independent of that constant.
    int walked = 0;
    for (const interface_info *row = ifinfo_table.data(); row->name; ++row)
        ++walked;
    EXPECT_EQ(walked, 166);

    const interface_info zero{};
    // Compares every byte of the terminator, so a stray value in any field fails, not just a name
    // that is set.
    EXPECT_EQ(std::memcmp(&ifinfo_table[166], &zero, sizeof zero), 0);
    // Pins the size of a row through the distance between two rows: 166 * 72 = 11952 bytes with
    // 8-byte pointers, 166 * 60 = 9960 with 4-byte ones. Adding a field or changing its width must
    // be matched here.
    EXPECT_EQ(reinterpret_cast<const char *>(&ifinfo_table[166]) -
                  reinterpret_cast<const char *>(&ifinfo_table[0]),
              166 * (sizeof(void *) == 4 ? 60 : 72));
}

TEST(CatalogueTable, NamesAreShortLowerCaseAndBeginWithALetter)
{
    for (int i = 0; i < kinds; ++i) {
        const std::string_view name = ifinfo_table[i].name;
        EXPECT_GE(name.size(), 2u) << name;
        EXPECT_LE(name.size(), 8u) << name;
        EXPECT_TRUE(name[0] >= 'a' && name[0] <= 'z') << name;
        // Letters and digits alone also keep the lists in these tests readable: indexes() splits
        // at white space and at '/', so a name holding either could not be written in them.
        EXPECT_TRUE(std::ranges::all_of(name, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) << name;
    }
}

TEST(CatalogueTable, FourNamesAndTwoLongNamesOccurTwice)
{
    // Rows are visited in ascending order, so each vector is ascending and can be compared
    // directly with pairs such as {17, 121}.
    std::map<std::string_view, std::vector<int>> by_name, by_long_name;
    for (int i = 0; i < kinds; ++i) {
        by_name[ifinfo_table[i].name].push_back(i);
        // The null check comes first because a std::string_view cannot be made from a null
        // pointer.
        if (ifinfo_table[i].long_name)
            by_long_name[ifinfo_table[i].long_name].push_back(i);
    }
    std::map<std::string_view, std::vector<int>> twice, long_twice;
    for (const auto &[name, rows] : by_name)
        if (rows.size() > 1)
            twice[name] = rows;
    for (const auto &[name, rows] : by_long_name)
        if (rows.size() > 1)
            long_twice[name] = rows;
    const std::map<std::string_view, std::vector<int>> want_twice = {
        {"ip", {17, 121}}, {"gr", {18, 122}}, {"lt", {56, 124}}, {"et", {102, 139}}};
    EXPECT_EQ(twice, want_twice);
    const std::map<std::string_view, std::vector<int>> want_long_twice = {
        {"integrated routing & bridging", {73, 131}}, {"X-gigether", {74, 147}}};
    EXPECT_EQ(long_twice, want_long_twice);

    // The second row of each repeated name has a long name of its own. An exact lookup of "ip"
    // answers 17, the first row, and it is "pseudo ipip" that leads to 121.
    EXPECT_STREQ(ifinfo_table[121].long_name, "pseudo ipip");
    EXPECT_STREQ(ifinfo_table[122].long_name, "pseudo gre");
    EXPECT_STREQ(ifinfo_table[124].long_name, "pseudo lt");
    EXPECT_STREQ(ifinfo_table[139].long_name, "ET-gigether");
}

TEST(CatalogueTable, LongNamesNameNoOtherRowAndNineRowsRepeatTheirName)
{
    EXPECT_EQ(count_rows([](const interface_info &r) { return !r.long_name; }), 45);
    std::set<std::string_view> own;
    for (int i = 0; i < kinds; ++i) {
        const char *long_name = ifinfo_table[i].long_name;
        if (!long_name)
            continue;
        // The exact lookup takes a name or a long name as its key, so a long name equal to another
        // row's name would make one key fit two rows. The row itself is left out, as its long name
        // may repeat its own name.
        for (int j = 0; j < kinds; ++j) {
            if (j != i) {
                EXPECT_STRNE(long_name, ifinfo_table[j].name) << "row " << i;
            }
        }
        if (std::string_view(long_name) == ifinfo_table[i].name)
            own.insert(long_name);
    }
    const std::set<std::string_view> want = {"demux", "ps",     "ksxe",   "hsxe", "kmgmt",
                                             "eth",   "eth0br", "mgmtre", "heth"};
    EXPECT_EQ(own, want);

    std::string_view longest;
    // The strict comparison keeps the first of equally long names. The length of 35 is 13 + 1 + 14
    // + 1 + 6, the three words and two spaces.
    for (int i = 0; i < kinds; ++i)
        if (ifinfo_table[i].long_name && std::strlen(ifinfo_table[i].long_name) > longest.size())
            longest = ifinfo_table[i].long_name;
    EXPECT_EQ(longest, "Multiservices Load-balancing Member");
    EXPECT_EQ(longest.size(), 35u);
}

TEST(CatalogueTable, LimitCounts)
{
    EXPECT_EQ(count_rows([](const interface_info &r) { return r.max_picslots == 0; }), 14);
    EXPECT_EQ(count_rows([](const interface_info &r) { return r.max_portslots == 0; }), 92);
    EXPECT_EQ(count_rows([](const interface_info &r) { return r.max_mtu == 9192; }), 118);
    // Kept as a set because it is used twice: for its size, and for three members that must be
    // among the ten.
    const auto mtu_1514 = rows_where([](const interface_info &r) { return r.max_mtu == 1514; });
    EXPECT_EQ(mtu_1514.size(), 10u);
    for (int i : indexes("fxp me mgmt"))
        EXPECT_TRUE(mtu_1514.count(i)) << ifinfo_table[i].name;
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.max_mtu == 2148; }), indexes("fc"));
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.max_mtu == 0; }),
              indexes("fxs fxo och otu odu ett"));

    // This is the row's value before fitting. Initialisation may replace it with the product's
    // number, as it does with 1000 on the test product of model 243, so these checks hold only
    // while nothing in the process has initialised the catalogue.
    EXPECT_EQ(ifinfo_table[index_of("ae")].max_picslots, 128u);
    EXPECT_EQ(ifinfo_table[index_of("ps")].max_picslots, 18000u);
    for (const char *name : {"so", "ge", "xe"})
        EXPECT_EQ(ifinfo_table[index_of(name)].max_portslots, 64u) << name;
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.max_picslots == 128; }),
              indexes("ae rsp reth ci rms ve pfh pfe ams lagg rtg asi"));
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.max_picslots == 16384; }),
              indexes("st ppd ppe avs ip/121 gr/122 lt/124"));
}

TEST(CatalogueTable, TypeCodes)
{
    // Ends at begin() + kinds because the terminator's type code is 0 and would break the range.
    EXPECT_TRUE(std::all_of(
        ifinfo_table.begin(), ifinfo_table.begin() + kinds,
        [](const interface_info &r) { return r.type_code >= 1 && r.type_code <= 127; }));
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.type_code == 37; }),
              indexes("xe fte bfte xle sxe"));
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.type_code == 16; }),
              indexes("pe pime"));
    // A type code does not identify a kind: 24 kinds share this one, so code that needs the kind
    // must go by the row's index.
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.type_code == 1; }),
              indexes("fxp ep ed bcm em me bce bme vme ixgbe bge dcfabric lagg igb ixlv vtnet ksxe "
                      "hsxe kmgmt eth ptp mgmtre heth mgmt"));
}

TEST(CatalogueTable, Families)
{
    // Type codes run in step with the rows, so inserting or reordering a row inside this range
    // breaks the sequence: row 44 has 39, row 47 has 39 + 3 = 42 and row 55 has 50.
    for (int i = 44; i <= 55; ++i) {
        const interface_info &r = ifinfo_table[i];
        EXPECT_EQ(r.max_picslots, 8u) << r.name;
        EXPECT_EQ(r.max_portslots, 0u) << r.name;
        EXPECT_EQ(r.flags, 0x400Au) << r.name;
        EXPECT_EQ(r.type_code, 39u + (i - 44)) << r.name;
    }
    for (int i = 63; i <= 65; ++i) {
        EXPECT_EQ(ifinfo_table[i].max_portslots, 5u) << ifinfo_table[i].name;
        EXPECT_EQ(ifinfo_table[i].max_mtu, 4092u) << ifinfo_table[i].name;
        EXPECT_EQ(ifinfo_table[i].level, 3u) << ifinfo_table[i].name;
    }
    // The class bits are compared as a whole word, so these four rows may carry nothing besides
    // that one constant.
    for (int i = 161; i <= 164; ++i) {
        const interface_info &r = ifinfo_table[i];
        EXPECT_EQ(r.max_picslots, 2u) << r.name;
        EXPECT_EQ(r.max_portslots, 8u) << r.name;
        EXPECT_EQ(r.class_bits, IFINFO_CLASS_BIT28) << r.name;
    }
}

TEST(CatalogueTable, ReservedWordsAndBuiltInLinksAreZero)
{
    for (int i = 0; i < kinds; ++i) {
        const interface_info &r = ifinfo_table[i];
        EXPECT_EQ(r.reserved1, 0u) << r.name;
        EXPECT_EQ(r.reserved2, 0u) << r.name;
        // Bits 24 to 31 must stay clear. The largest value in use, 0x800804, reaches bit 23.
        EXPECT_EQ(r.flags >> 24, 0u) << r.name;
        // Class bits are numbered 0 to 28, so nothing may be set from 29 up. A new class bit needs
        // this shift raised and a list of its own in KindsOfEveryClassBit.
        EXPECT_EQ(r.class_bits >> 29, 0u) << r.name;
        // Null only until initialisation, which links the rows that begin with the same byte.
        EXPECT_EQ(r.next_by_initial, nullptr) << r.name;
    }
}

TEST(CatalogueTable, FlagsOfEveryKind)
{
    // Each group gives the complete word, not a mask: "ge" must hold exactly 0x808, and one
    // further bit would move it to another group.
    const groups_of<uint32_t> groups = {
        {0x1, "lo ae as bcm em pp dl st reth fab bce demux ixgbe bge iw rms ve cbp pip ppd ppe "
              "lagg ip/121 gr/122 avs lt/124 swfab apfe ps ats rlt rtg igb ixlv vtnet ptp af fti"},
        {0x5,
         "ipip gre tap tun lsi mtun pimd pime dsc irb vlan vme dcfabric virb vtep rbeb eth0br"},
        {0x8, "ml es mo se sp gi cp ap dfc pc pfh pfe si ett"},
        {0xA, "ls lsq"},
        {0x41, "bme"},
        {0x42, "vcp"},
        {0x45, "ksrv cw"},
        {0x401, "ams asi"},
        {0x405, "mif"},
        {0x408, "ip/17 gr/18 gc gu lt/56 gt lc ms ut xt mams sd vms"},
        {0x448, "pe pd vt mt ud"},
        {0x449, "rvt"},
        {0x801, "fxp ep ed sr en cc3i fpa mps umd me ksxe hsxe kmgmt eth mgmtre"},
        {0x808, "ge fe j1 vp wx cl fxs fxo mpu pt cm fc fte bfte wl xle"},
        {0x80A, "so at t3 e3 e1 t1 bc dc xe et/102 et/139 sxe ot mge"},
        {0x200A, "och"},
        {0x300A, "ds otu odu"},
        {0x400A, "ct1 ce1 ct3 ce3 coc1 coc3 cstm1 coc12 cstm4 coc48 cstm16 cau4 br"},
        {0x10001, "rsp"},
        {0x20002, "rlsq"},
        {0x100848, "esp ecp"},
        {0x204003, "ci"},
        {0x400804, "heth"},
        {0x800804, "mgmt"},
    };
    // The empty optional means there is no default, so a new kind has to be entered in a group
    // above. Its type is spelt out because Value cannot be deduced from std::nullopt.
    expect_groups(
        groups, [](const interface_info &r) { return r.flags; }, std::optional<uint32_t>());
}

using level_info_value = std::array<uint16_t, 6>;
TEST(CatalogueTable, LevelInfoOfEveryKind)
{
    const groups_of<level_info_value> groups = {
        {{1, 0, 0, 0, 0, 0}, "och"},
        {{1, 1, 0, 0, 0, 0}, "otu"},
        {{1, 1, 1, 0, 0, 0}, "odu"},
        {{4, 0, 0, 0, 0, 0}, "vcp et/139 sxe ot mge"},
        {{10, 0, 0, 0, 0, 0}, "xe et/102"},
        {{85, 85, 85, 85, 85, 85},
         "so at t3 e3 e1 t1 ds ct1 ce1 ct3 ce3 coc1 coc3 cstm1 coc12 cstm4 coc48 cstm16 cau4 br bc "
         "dc ci"},
        {{128, 0, 0, 0, 0, 0}, "ls rms ams asi"},
        {{1021, 0, 0, 0, 0, 0}, "lsq rlsq"},
    };
    expect_groups(
        groups,
        [](const interface_info &r) {
            // A built-in array can be neither returned nor compared by value, hence the copy. The
            // copy takes its length from the field, so level_info_value must grow along with
            // level_info.
            level_info_value v;
            std::copy(std::begin(r.level_info), std::end(r.level_info), v.begin());
            return v;
        },
        std::optional<level_info_value>(level_info_value{}));
}

TEST(CatalogueTable, LevelOfEveryKind)
{
    const groups_of<uint32_t> groups = {
        {1, "ls coc48 cstm16 lsq rlsq vcp och"},
        {2, "coc12 cstm4 otu"},
        {3, "coc3 cstm1 br bc dc odu"},
        {4, "so t3 e3 ct3 ce3 coc1 cau4 xe sxe ot mge"},
        {5, "at e1 t1 ct1 ce1"},
        {6, "ds ci"},
        {10, "et/102 et/139"},
    };
    // A kind in none of the groups must have level 0; "ge", for one, is checked that way.
    expect_groups(
        groups, [](const interface_info &r) { return r.level; }, std::optional<uint32_t>(0));
}

// Takes a bit's number, not a mask: 2 tests the value 4.
std::set<int> with_class_bit(unsigned bit)
{
    return rows_where([bit](const interface_info &r) { return (r.class_bits >> bit) & 1; });
}

TEST(CatalogueTable, KindsOfEveryClassBit)
{
    // Borrows the group type but not expect_groups, which refuses a kind listed twice: class bits
    // overlap, and "ge" stands under 2, 17, 19, 20, 23 and 25. The bits left out here, 3, 5, 6, 7
    // and 24, are checked below, which makes up all 29.
    const groups_of<unsigned> listed = {
        {0, "vp"},
        {1, "at en"},
        {2, "ge fxp ep ed fe em xe me bme et/102 pt cm dcfabric lagg fc fte bfte wl xle esp ecp "
            "et/139 igb ixlv vtnet sxe ksxe hsxe kmgmt eth ot ptp mge mgmtre heth mgmt"},
        {4, "sp gi cp ap lsq rsp rlsq ms ams mams vms"},
        {8, "so t3 sr cc3i mps e3 e1 t1 j1 ds se bc ci pfh pfe rtg"},
        {9, "so t3 sr cc3i mps e3 e1 t1 j1 ds se bc ci"},
        {10, "so t3 e3 e1 t1 ds ci"},
        {11,
         "ipip gre tun ip/17 gr/18 es vt mtun mt lt/56 ut xt ud ip/121 gr/122 lt/124 rlt rvt fti"},
        {12, "ip/17 gr/18 pe pd vt mt lt/56 ut xt ud rvt"},
        {13, "ct1 ce1 ct3 ce3 coc1 coc3 cstm1 coc12 cstm4 coc48 cstm16 cau4 br"},
        {14, "coc1 coc3 cstm1 coc12 cstm4 coc48 cstm16 cau4"},
        {15, "coc1 coc3 coc12 coc48"},
        {16, "cstm1 cstm4 cstm16 cau4"},
        {17, "so at t3 ge e3 fe e1 t1 ae as ds xe reth et/102 pt fc fte bfte wl xle ps et/139 sxe "
             "ot mge"},
        {18, "br bc dc"},
        {19, "at ge en fe xe et/102 pt fc fte bfte xle ps et/139 sxe ot mge"},
        {20, "at t3 ge ipip ip/17 gr/18 e3 fe e1 t1 ds se pp xe pt cm sxe mge"},
        {21, "t3 sr cc3i mps e3 e1 t1 j1 ds se bc"},
        {22, "ml ls lsq rlsq"},
        {23, "ge fe ae xe demux et/102 pt fc fte bfte xle ps et/139 sxe ot mge"},
        {25, "so at t3 ge e3 e1 t1 ae ds lsq rlsq xe reth et/102 fc fte bfte xle ats esp ecp "
             "et/139 sxe ot mge"},
        {26, "ds br bc dc vp umd wx fab cl fxs fxo mpu avs swfab"},
        {27, "ps"},
        {28, "och otu odu ett"},
    };
    for (const auto &[bit, members] : listed)
        EXPECT_EQ(with_class_bit(bit), indexes(members)) << "class bit " << bit;

    // Starts from the kinds that hold bit 2, already checked against its list, and adds ten: 36 +
    // 10 = 46. The size shows that none of the ten was in the set before.
    std::set<int> bit3 = with_class_bit(2);
    for (int i : indexes("ae irb reth fab vlan vme ve swfab ps af"))
        bit3.insert(i);
    EXPECT_EQ(with_class_bit(3), bit3);
    EXPECT_EQ(bit3.size(), 46u);

    // Derived from bit 3 in the same way: 46 - 2 + 9 = 53. An erased kind that was not there, or
    // an added one that already was, would leave a different size. Changing the kinds of bit 2
    // therefore carries through to bits 3 and 7.
    std::set<int> bit7 = with_class_bit(3);
    for (int i : indexes("esp ecp"))
        bit7.erase(i);
    for (int i : indexes("fpa cbp pip mif virb vtep rbeb eth0br fti"))
        bit7.insert(i);
    EXPECT_EQ(with_class_bit(7), bit7);
    EXPECT_EQ(bit7.size(), 53u);

    // For bits 5, 6 and 24 the record is the total, not the members, so giving one of them to
    // another kind means adjusting its number here.
    EXPECT_EQ(with_class_bit(5).size(), 81u);
    EXPECT_EQ(with_class_bit(6).size(), 55u);
    EXPECT_EQ(with_class_bit(24).size(), 53u);
    // These eleven belong to no class at all, so they appear in none of the lists above; the row
    // text shows "-" for them, as it does for "tap".
    EXPECT_EQ(rows_where([](const interface_info &r) { return r.class_bits == 0; }),
              indexes("tap bcm gt pc lc bce vcp ixgbe bge iw sd"));
}

} // namespace

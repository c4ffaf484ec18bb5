// Sets of interface kinds: clearing, copying, intersection and union with NULL-ended lists,
// and the class query with the one-kind sets it leaves in interface_mask_table.

#include <quarn/interface_util.h>

#include <gtest/gtest.h>
#include <initializer_list>

// Found by argument-dependent lookup, so beside the type in the global namespace.
static bool operator==(const intf_mask &a, const intf_mask &b)
{
    return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2];
}

// GoogleTest prints a failed comparison through this operator, so a mismatch shows its members,
// such as "{ 0 63 }", rather than raw bytes.
static std::ostream &operator<<(std::ostream &out, const intf_mask &set)
{
    out << "{";
    for (int i = 0; i < 192; ++i)
        if ((set.words[i / 64] >> (i % 64)) & 1)
            out << " " << i;
    return out << " }";
}

namespace
{

// Member i goes to bit i % 64 of word i / 64, so 130 becomes bit 2 of words[2]. Members must lie
// in 0 to 191, since nothing checks the index into the three words.
intf_mask kinds(std::initializer_list<int> members)
{
    intf_mask set{};
    for (int i : members)
        set.words[i / 64] |= uint64_t{1} << (i % 64);
    return set;
}

// Ends a list of sets: a null pointer constant, as the sentinel check wants at each call.
#define END_OF_SETS static_cast<intf_mask *>(nullptr)

// These members touch both sides of the first word boundary (63 and 64) and the top bit, 191. Only
// 0 and 64 are in all three sets, which makes the three-way intersection easy to tell from any
// two-way one.
const intf_mask a = kinds({0, 63, 64, 130, 191});
const intf_mask b = kinds({0, 1, 64, 165});
const intf_mask c = kinds({0, 64, 100, 130});

TEST(KindSets, InitClearsAndSetCopies)
{
    // One member in each word, so clearing that skips a word would be caught.
    intf_mask set = kinds({0, 70, 191});
    EXPECT_EQ(intf_init(&set), &set);
    EXPECT_EQ(set, intf_mask{});
    intf_set(&set, &a);
    EXPECT_EQ(set, a);
}

TEST(KindSets, AndAndOrCombineEveryListedSet)
{
    // The old content must not leak into the result: the destination is not listed as a source, so
    // 5 has to vanish, and the later union with b alone has to drop the members of a.
    intf_mask out = kinds({5});
    EXPECT_EQ(intf_and(&out, &a, END_OF_SETS), &out);
    EXPECT_EQ(out, a);
    EXPECT_EQ(intf_or(&out, &b, END_OF_SETS), &out);
    EXPECT_EQ(out, b);

    EXPECT_EQ(intf_or(&out, &a, &b, &c, END_OF_SETS), &out);
    EXPECT_EQ(out, kinds({0, 1, 63, 64, 100, 130, 165, 191}));
    EXPECT_EQ(intf_and(&out, &a, &b, &c, END_OF_SETS), &out);
    EXPECT_EQ(out, kinds({0, 64}));
}

TEST(KindSets, DestinationMayBeAnySource)
{
    intf_mask out = a;
    intf_or(&out, &out, &b, END_OF_SETS);
    EXPECT_EQ(out, kinds({0, 1, 63, 64, 130, 165, 191}));
    out = a;
    intf_and(&out, &out, &c, END_OF_SETS);
    EXPECT_EQ(out, kinds({0, 64, 130}));
    // The destination as a later source still takes part with what it held.
    out = c;
    // Storing a into the destination before reading it would lose c and leave all of a, with 63
    // and 191 still in it.
    intf_and(&out, &a, &out, END_OF_SETS);
    EXPECT_EQ(out, kinds({0, 64, 130}));
    out = b;
    // Here the destination comes last: c and a give 0, 63, 64, 100, 130 and 191, and only the old
    // content of out can add 1 and 165.
    intf_or(&out, &c, &a, &out, END_OF_SETS);
    EXPECT_EQ(out, kinds({0, 1, 63, 64, 100, 130, 165, 191}));
}

TEST(KindSets, NullDestinationTouchesNothing)
{
    const intf_mask a_before = a, b_before = b;
    EXPECT_EQ(intf_and(nullptr, &a, &b, END_OF_SETS), nullptr);
    EXPECT_EQ(intf_or(nullptr, &a, &b, END_OF_SETS), nullptr);
    EXPECT_EQ(a, a_before);
    EXPECT_EQ(b, b_before);
}

struct class_case {
    uint64_t class_word;
    intf_mask want;
};

void PrintTo(const class_case &c, std::ostream *out)
{
    *out << "class word 0x" << std::hex << c.class_word;
}

class ClassQuery : public testing::TestWithParam<class_case>
{
};

TEST_P(ClassQuery, SelectsTheKindsSharingABit)
{
    intf_mask set{};
    interface_info_mask_from_class(&set, GetParam().class_word);
    EXPECT_EQ(set, GetParam().want);
}

// The first three cases spell out the words to check kinds() independently: bit 2 of words[2] is
// kind 130, bits 33 to 36 are kinds 161 to 164, and bit 12 of words[1] is kind 76. The shifted
// word sets bits 29 to 63, which select nothing.
INSTANTIATE_TEST_SUITE_P(
    Words, ClassQuery,
    testing::Values(class_case{IFINFO_CLASS_BIT27, {{0, 0, uint64_t{1} << 2}}},
                    class_case{IFINFO_CLASS_BIT28, {{0, 0, uint64_t{0xF} << 33}}},
                    class_case{IFINFO_CLASS_BIT0, {{0, uint64_t{1} << 12, 0}}},
                    class_case{IFINFO_CLASS_BIT15, kinds({48, 49, 51, 53})},
                    class_case{IFINFO_CLASS_BIT15 | IFINFO_CLASS_BIT16,
                               kinds({48, 49, 50, 51, 52, 53, 54, 55})},
                    class_case{~uint64_t{0} << 29, intf_mask{}}, class_case{0, intf_mask{}}));

TEST(ClassQuery, AddsToWhatTheSetHolds)
{
    intf_mask set = kinds({3});
    interface_info_mask_from_class(&set, IFINFO_CLASS_BIT18);
    EXPECT_EQ(set, kinds({3, 63, 64, 65}));
    interface_info_mask_from_class(&set, 0);
    EXPECT_EQ(set, kinds({3, 63, 64, 65}));
}

TEST(ClassQuery, EveryBitSelectsAllButTheElevenClasslessKinds)
{
    intf_mask set{};
    interface_info_mask_from_class(&set, ~uint64_t{0});
    intf_mask all{};
    // Kinds run from 0 to 165, so bits 166 to 191 must stay clear even when all class bits are
    // given. Taking out the eleven leaves 155 kinds.
    for (int i = 0; i < 166; ++i)
        all.words[i / 64] |= uint64_t{1} << (i % 64);
    const intf_mask classless = kinds({15, 41, 68, 71, 75, 84, 87, 91, 92, 95, 146});
    for (int w = 0; w < 3; ++w)
        all.words[w] &= ~classless.words[w];
    EXPECT_EQ(set, all);
}

TEST(ClassQuery, LeavesOneKindSetsForTheSelectedKindsOnly)
{
    intf_mask set{};
    interface_info_mask_from_class(&set, IFINFO_CLASS_BIT27);
    EXPECT_EQ(interface_mask_table[130], kinds({130}));
    interface_info_mask_from_class(&set, IFINFO_CLASS_BIT0);
    EXPECT_EQ(interface_mask_table[76], kinds({76}));
    // The second query selects kind 76 only, and must leave the entry that the first query filled.
    EXPECT_EQ(interface_mask_table[130], kinds({130}));
    // "tap" has no class bit: no query ever selects it.
    EXPECT_EQ(interface_mask_table[15], intf_mask{});
}

} // namespace

// VLAN tag maps through the exported functions. Records are built and read byte by byte, in
// network order, so that the tests do not share the library's idea of the layout. The results
// of every pair of maps come from the table that the Python tests read too.

#include <quarn/interface_util.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef QUARN_TEST_DATA
#error "QUARN_TEST_DATA names the directory of the shared table of map pairs"
#endif

namespace
{

using record_bytes = std::array<uint8_t, sizeof(vlan_tags)>;

constexpr size_t outer_at = 0, inner_at = 2, count_at = 14;
constexpr uint16_t none = VLAN_ID_NONE;

void put_be16(record_bytes &bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

struct tags3 {
    uint16_t count, outer, inner;
};

// A record with the given tags and a distinct pattern in every opaque byte.
record_bytes record_of(tags3 t)
{
    record_bytes bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x31 + 7 * i);
    put_be16(bytes, outer_at, t.outer);
    put_be16(bytes, inner_at, t.inner);
    put_be16(bytes, count_at, t.count);
    return bytes;
}

vlan_tags as_tags(const record_bytes &bytes)
{
    vlan_tags tags;
    std::memcpy(&tags, bytes.data(), sizeof tags);
    return tags;
}

record_bytes bytes_of(const vlan_tags &tags)
{
    record_bytes bytes;
    std::memcpy(bytes.data(), &tags, sizeof tags);
    return bytes;
}

// A map built byte by byte; the two bytes that are never read hold junk.
vlan_tag_map map_of(uint8_t op, uint8_t flags, uint16_t new_tag)
{
    const uint8_t bytes[sizeof(vlan_tag_map)] = {
        op, flags, 0xA5, 0x5A, static_cast<uint8_t>(new_tag >> 8), static_cast<uint8_t>(new_tag)};
    vlan_tag_map map;
    std::memcpy(&map, bytes, sizeof map);
    return map;
}

enum : uint8_t {
    none_op = VLAN_TAG_OP_NONE,
    push = VLAN_TAG_OP_PUSH,
    swap = VLAN_TAG_OP_SWAP,
    pop = VLAN_TAG_OP_POP
};

using outcome = std::optional<tags3>; // no value: the call fails
constexpr std::nullopt_t fails = std::nullopt;

constexpr tags3 starts[3] = {{0, none, none}, {1, 100, none}, {2, 100, 200}};

struct pair_case {
    uint8_t first, second;
    outcome from[3]; // from R0, R1, R2
};

uint8_t op_named(const std::string &name)
{
    const std::map<std::string, uint8_t> ops = {
        {"none", none_op}, {"push", push}, {"swap", swap}, {"pop", pop}};
    const auto found = ops.find(name);
    EXPECT_NE(found, ops.end()) << name;
    return found != ops.end() ? found->second : uint8_t{none_op};
}

outcome outcome_of(const std::string &text)
{
    if (text == "-")
        return fails;
    unsigned count = 0, outer = 0, inner = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%u/%u/%u", &count, &outer, &inner), 3) << text;
    return tags3{static_cast<uint16_t>(count), static_cast<uint16_t>(outer),
                 static_cast<uint16_t>(inner)};
}

// The pairs of the shared table whose maps are 'maps' ("tags" or "no-tags"): every pair of
// the four operations, once.
std::vector<pair_case> pairs_of(const std::string &maps)
{
    std::ifstream table(QUARN_TEST_DATA "/vlan-tag-pairs");
    EXPECT_TRUE(table.is_open());
    std::vector<pair_case> cases;
    std::set<std::pair<uint8_t, uint8_t>> pairs;
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::string kind, first, second, from[3];
        if (!(words >> kind >> first >> second >> from[0] >> from[1] >> from[2]) || kind != maps)
            continue;
        pair_case c{op_named(first), op_named(second), {}};
        for (int r = 0; r < 3; ++r)
            c.from[r] = outcome_of(from[r]);
        cases.push_back(c);
        pairs.emplace(c.first, c.second);
    }
    EXPECT_EQ(cases.size(), 16u) << maps;
    EXPECT_EQ(pairs.size(), 16u) << maps;
    return cases;
}

// Runs the pair on 'start' into a separate record and in place. On success all 20 bytes must
// be the start record's with the three fields replaced; on failure the output is untouched.
void expect_pair(const record_bytes &start, const vlan_tag_map &first, const vlan_tag_map &second,
                 const outcome &want)
{
    record_bytes expected = start;
    if (want) {
        put_be16(expected, outer_at, want->outer);
        put_be16(expected, inner_at, want->inner);
        put_be16(expected, count_at, want->count);
    }
    const int want_rc = want ? 0 : -1;

    const vlan_tags in = as_tags(start);
    record_bytes untouched;
    untouched.fill(0xEE);
    vlan_tags out = as_tags(untouched);
    EXPECT_EQ(vlan_tag_apply_map(&in, &first, &second, &out), want_rc) << "separate";
    EXPECT_EQ(bytes_of(out), want ? expected : untouched) << "separate";
    EXPECT_EQ(bytes_of(in), start) << "input changed";

    vlan_tags same = as_tags(start);
    EXPECT_EQ(vlan_tag_apply_map(&same, &first, &second, &same), want_rc) << "in place";
    EXPECT_EQ(bytes_of(same), expected) << "in place";
}

void run_pairs(const std::vector<pair_case> &cases, uint8_t flags)
{
    for (const pair_case &c : cases)
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(testing::Message() << "maps " << int(c.first) << "," << int(c.second)
                                            << " from R" << r << " flags " << int(flags));
            expect_pair(record_of(starts[r]), map_of(c.first, flags, 10),
                        map_of(c.second, flags, 20), c.from[r]);
        }
}

TEST(VlanTagApplyMap, PairsWithTags)
{
    const std::vector<pair_case> with_tags = pairs_of("tags");
    run_pairs(with_tags, VLAN_TAG_MAP_TAG_VALID);
    run_pairs(with_tags, 0xFF); // the other flag bits are not looked at
}

TEST(VlanTagApplyMap, PairsWithoutTags)
{
    // Neither map holds a tag: pushes repeat the outer tag, swaps keep it.
    const std::vector<pair_case> without_tags = pairs_of("no-tags");
    run_pairs(without_tags, 0x00);
    run_pairs(without_tags, static_cast<uint8_t>(~VLAN_TAG_MAP_TAG_VALID));
}

TEST(VlanTagApplyMap, PopOnTwoTagsInBytes)
{
    record_bytes bytes{};
    bytes[1] = 0x64;
    bytes[3] = 0xC8;
    bytes[15] = 0x02;
    bytes[4] = 0x11;
    bytes[19] = 0x22;
    vlan_tags tags = as_tags(bytes);
    const vlan_tag_map first = map_of(pop, 0, 0), second = map_of(none_op, 0, 0);
    ASSERT_EQ(vlan_tag_apply_map(&tags, &first, &second, &tags), 0);

    record_bytes expected = bytes;
    expected[0] = 0x00, expected[1] = 0xC8;
    expected[2] = 0x0F, expected[3] = 0xFF;
    expected[14] = 0x00, expected[15] = 0x01;
    EXPECT_EQ(bytes_of(tags), expected);
}

// Positions that the table's records cannot tell apart: an inner tag left behind by a push
// onto no tags, and a stale inner tag under the only tag.
TEST(VlanTagApplyMap, StaleInnerTags)
{
    const vlan_tag_map ten = map_of(push, VLAN_TAG_MAP_TAG_VALID, 10);
    const vlan_tag_map pop_map = map_of(pop, 0, 0), nothing = map_of(none_op, 0, 0);
    expect_pair(record_of({0, none, 300}), ten, nothing, tags3{1, 10, 300});
    expect_pair(record_of({1, 100, 300}), pop_map, nothing, tags3{0, none, none});
    expect_pair(record_of({1, 100, 300}), ten, nothing, tags3{2, 10, 100});
}

// A count above two is refused before any map, whatever the maps say; the count is read in
// network order, so bytes 0x01 0x00 are 256 tags, not one.
TEST(VlanTagApplyMap, RefusesMoreThanTwoTags)
{
    for (const uint16_t count : {3, 256, 0xFFFF})
        for (const uint8_t first : {none_op, push, swap, pop}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " first " << int(first));
            const vlan_tag_map map1 = map_of(first, VLAN_TAG_MAP_TAG_VALID, 10);
            const vlan_tag_map map2 = map_of(none_op, 0, 0);
            expect_pair(record_of({count, 100, 200}), map1, map2, fails);
        }
}

TEST(VlanTagApplyMap, InvalidCodes)
{
    const record_bytes r2 = record_of(starts[2]);
    const record_bytes r1 = record_of(starts[1]);
    for (const int code : {4, 5, 0x80, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const vlan_tag_map invalid = map_of(static_cast<uint8_t>(code), VLAN_TAG_MAP_TAG_VALID, 20);
        const auto with = [](uint8_t op) { return map_of(op, VLAN_TAG_MAP_TAG_VALID, 10); };

        expect_pair(r2, invalid, with(none_op), fails);
        // After none the second map is never read; after a swap only a second swap counts.
        expect_pair(r2, with(none_op), invalid, tags3{2, 100, 200});
        expect_pair(r2, with(swap), invalid, tags3{2, 10, 200});
        // Push and pop apply the second map, so its invalid code fails the call.
        expect_pair(r1, with(push), invalid, fails);
        expect_pair(r2, with(pop), invalid, fails);
    }
}

TEST(VlanTagApplyMap, NullArgumentsFail)
{
    const vlan_tags in = as_tags(record_of(starts[1]));
    const vlan_tag_map map = map_of(swap, VLAN_TAG_MAP_TAG_VALID, 10);
    const record_bytes untouched = record_of(starts[2]);
    vlan_tags out = as_tags(untouched);
    EXPECT_EQ(vlan_tag_apply_map(nullptr, &map, &map, &out), -1);
    EXPECT_EQ(vlan_tag_apply_map(&in, nullptr, &map, &out), -1);
    EXPECT_EQ(vlan_tag_apply_map(&in, &map, nullptr, &out), -1);
    EXPECT_EQ(vlan_tag_apply_map(&in, &map, &map, nullptr), -1);
    EXPECT_EQ(bytes_of(out), untouched);
}

struct dummy_case {
    tags3 before, after;
};

constexpr dummy_case dummy_cases[] = {
    {{2, 100, 5000}, {1, 100, none}},
    {{2, 4196, 100}, {1, none, 100}}, // tags are not moved
    {{2, 4096, 0xFFFF}, {0, none, none}},
    {{1, 4096, none}, {0, none, none}},
    // Nothing to remove: values up to 4095 stay.
    {{2, 100, 200}, {2, 100, 200}},
    {{2, 4094, 4095}, {2, 4094, 4095}},
    {{0, none, none}, {0, none, none}},
    // Dummy tags the count did not include: it stops at 0.
    {{0, 5000, none}, {0, none, none}},
    {{1, 4096, 4097}, {0, none, none}},
    {{0, 4096, 4097}, {0, none, none}},
};

TEST(VlanTagRemoveDummyVlanId, Cases)
{
    for (const dummy_case &c : dummy_cases) {
        SCOPED_TRACE(testing::Message()
                     << c.before.count << "/" << c.before.outer << "/" << c.before.inner);
        vlan_tags tags = as_tags(record_of(c.before));
        EXPECT_EQ(vlan_tag_remove_dummy_vlan_id(&tags), 0);
        EXPECT_EQ(bytes_of(tags), record_of(c.after));
    }
}

} // namespace

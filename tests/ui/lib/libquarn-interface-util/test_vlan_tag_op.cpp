// The single tag operation under the map pair: the refusals that the pair cannot reach
// because it checks them first.

#include "interface_util_internal.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Host-order 16-bit value in the record's network order (the tests run on little-endian).
uint16_t be(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

vlan_tags tags_with_count(uint16_t count)
{
    vlan_tags tags;
    std::memset(&tags, 0x5C, sizeof tags);
    tags.outer_tag = be(100);
    tags.inner_tag = be(200);
    tags.tag_count = be(count);
    return tags;
}

TEST(VlanTagApplyOp, Refusals)
{
    const vlan_tags two = tags_with_count(2), three = tags_with_count(3);
    const vlan_tag_map pop = {VLAN_TAG_OP_POP, 0, {0, 0}, 0};
    const vlan_tag_map push = {VLAN_TAG_OP_PUSH, VLAN_TAG_MAP_TAG_VALID, {0, 0}, be(10)};
    const vlan_tag_map invalid = {4, VLAN_TAG_MAP_TAG_VALID, {0, 0}, be(10)};
    vlan_tags out;

    EXPECT_EQ(vlan_tag_apply_op(nullptr, &pop, &out), -1);
    EXPECT_EQ(vlan_tag_apply_op(&two, nullptr, &out), -1);
    EXPECT_EQ(vlan_tag_apply_op(&two, &pop, nullptr), -1);
    EXPECT_EQ(vlan_tag_apply_op(&three, &pop, &out), -1);
    EXPECT_EQ(vlan_tag_apply_op(&two, &invalid, &out), -1);
    EXPECT_EQ(vlan_tag_apply_op(&two, &push, &out), -1);
    EXPECT_EQ(vlan_tag_apply_op(&two, &pop, &out), 0);
}

} // namespace

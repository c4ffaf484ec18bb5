// VLAN and bridge-domain utilities: tag maps applied to records of up to two VLAN tags, and
// bridge-domain names of the form base name, "+", VLAN number.

#include "interface_util_internal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

static_assert(sizeof(vlan_tags) == 20);
static_assert(offsetof(vlan_tags, outer_tag) == 0);
static_assert(offsetof(vlan_tags, inner_tag) == 2);
static_assert(offsetof(vlan_tags, opaque_mid) == 4);
static_assert(offsetof(vlan_tags, tag_count) == 14);
static_assert(offsetof(vlan_tags, opaque_end) == 16);
static_assert(sizeof(vlan_tag_map) == 6);
static_assert(offsetof(vlan_tag_map, op) == 0);
static_assert(offsetof(vlan_tag_map, map_flags) == 1);
static_assert(offsetof(vlan_tag_map, new_tag) == 4);

namespace
{

// The tag fields travel in network byte order; all comparisons and arithmetic are done on
// the host-order value.
constexpr uint16_t byte_swapped(uint16_t value)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    else
        return value;
}

constexpr uint16_t host_order(uint16_t stored)
{
    return byte_swapped(stored);
}
constexpr uint16_t stored_order(uint16_t host)
{
    return byte_swapped(host);
}

constexpr uint16_t no_tag = stored_order(VLAN_ID_NONE);
constexpr uint16_t max_tags = 2;

uint16_t tag_count_of(const vlan_tags &tags)
{
    return host_order(tags.tag_count);
}
void set_tag_count(vlan_tags &tags, uint16_t count)
{
    tags.tag_count = stored_order(count);
}
bool has_new_tag(const vlan_tag_map &map)
{
    return (map.map_flags & VLAN_TAG_MAP_TAG_VALID) != 0;
}

// A push puts the map's tag, or without one the current outer tag again, in front; the old
// outer tag moves inwards when the record then holds two.
int push_tag(const vlan_tags &in, uint16_t count, const vlan_tag_map &map, vlan_tags &out)
{
    if (count == max_tags)
        return -1;
    set_tag_count(out, count + 1);
    if (has_new_tag(map))
        out.outer_tag = map.new_tag;
    else if (count == 0)
        return -1;
    if (count + 1 == max_tags)
        out.inner_tag = in.outer_tag;
    return 0;
}

int swap_tag(uint16_t count, const vlan_tag_map &map, vlan_tags &out)
{
    if (count == 0)
        return -1;
    if (has_new_tag(map))
        out.outer_tag = map.new_tag;
    return 0;
}

// A pop drops the outer tag; an inner tag moves outwards.
int pop_tag(const vlan_tags &in, uint16_t count, vlan_tags &out)
{
    if (count == 0)
        return -1;
    set_tag_count(out, count - 1);
    out.outer_tag = count == max_tags ? in.inner_tag : no_tag;
    out.inner_tag = no_tag;
    return 0;
}

// A second swap replaces the inner tag, and needs one there.
int swap_inner_tag(const vlan_tag_map &map, vlan_tags &out)
{
    if (tag_count_of(out) < max_tags)
        return -1;
    if (has_new_tag(map))
        out.inner_tag = map.new_tag;
    return 0;
}

int apply_pair(const vlan_tags &in, const vlan_tag_map &first, const vlan_tag_map &second,
               vlan_tags &out)
{
    vlan_tags step;
    switch (first.op) {
    case VLAN_TAG_OP_NONE:
        out = in;
        return 0;
    case VLAN_TAG_OP_PUSH:
        if (vlan_tag_apply_op(&in, &second, &step) != 0)
            return -1;
        return vlan_tag_apply_op(&step, &first, &out);
    case VLAN_TAG_OP_SWAP:
        if (vlan_tag_apply_op(&in, &first, &out) != 0)
            return -1;
        return second.op == VLAN_TAG_OP_SWAP ? swap_inner_tag(second, out) : 0;
    case VLAN_TAG_OP_POP:
        if (vlan_tag_apply_op(&in, &first, &step) != 0)
            return -1;
        return vlan_tag_apply_op(&step, &second, &out);
    default:
        return -1;
    }
}

// A dummy VLAN ID becomes an absent tag and leaves the count; a count that did not include
// it stays at 0 rather than wrapping.
void remove_dummy(uint16_t &tag, vlan_tags &tags)
{
    if (host_order(tag) <= VLAN_ID_NONE)
        return;
    tag = no_tag;
    const uint16_t count = tag_count_of(tags);
    if (count > 0)
        set_tag_count(tags, count - 1);
}

} // namespace

extern "C" int vlan_tag_apply_op(const vlan_tags *tags_in, const vlan_tag_map *tag_map,
                                 vlan_tags *tags_out)
{
    if (tags_in == nullptr || tag_map == nullptr || tags_out == nullptr)
        return -1;
    const uint16_t count = tag_count_of(*tags_in);
    if (count > max_tags)
        return -1;
    *tags_out = *tags_in;
    switch (tag_map->op) {
    case VLAN_TAG_OP_NONE:
        return 0;
    case VLAN_TAG_OP_PUSH:
        return push_tag(*tags_in, count, *tag_map, *tags_out);
    case VLAN_TAG_OP_SWAP:
        return swap_tag(count, *tag_map, *tags_out);
    case VLAN_TAG_OP_POP:
        return pop_tag(*tags_in, count, *tags_out);
    default:
        return -1;
    }
}

// The outcome is built in a record of this frame and written out only on success, so a
// failing call, in place or not, leaves the caller's output as it was.
extern "C" int vlan_tag_apply_map(const vlan_tags *tags_in, const vlan_tag_map *first_map,
                                  const vlan_tag_map *second_map, vlan_tags *tags_out)
{
    if (tags_in == nullptr || first_map == nullptr || second_map == nullptr || tags_out == nullptr)
        return -1;
    if (tag_count_of(*tags_in) > max_tags)
        return -1;
    vlan_tags result;
    if (apply_pair(*tags_in, *first_map, *second_map, result) != 0)
        return -1;
    *tags_out = result;
    return 0;
}

extern "C" int vlan_tag_remove_dummy_vlan_id(vlan_tags *tags)
{
    remove_dummy(tags->inner_tag, *tags);
    remove_dummy(tags->outer_tag, *tags);
    return 0;
}

namespace
{

constexpr char bd_separator = '+';
static_assert(EINVAL == 22, "make_bd_name reports the error number 22 itself");

constexpr bool means_no_vlan(uint16_t vlan_id)
{
    return vlan_id == 0 || vlan_id == 0x0FFF || vlan_id == 0x1FFF || vlan_id == 0x2FFF;
}

// The VLAN of a bridge-domain name: the number as atoi reads it (held at the 32-bit bounds
// instead of overflowing), kept to its low 16 bits.
uint16_t read_vlan(std::string_view text)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(read_clamped_decimal(text)));
}

void copy_base_name(std::string_view base, char *name_out)
{
    const size_t length = std::min<size_t>(base.size(), BD_NAME_OUT_SIZE - 1);
    std::memcpy(name_out, base.data(), length);
    name_out[length] = '\0';
}

} // namespace

extern "C" int make_bd_name(const char *base_name, uint16_t vlan_id, char *name_buf)
{
    if (base_name != nullptr && strnlen(base_name, BD_BASE_NAME_MAX + 1) > BD_BASE_NAME_MAX)
        return EINVAL;
    if (means_no_vlan(vlan_id))
        vlan_id = 0;
    name_buf[0] = '\0';
    const char separator[] = {bd_separator, '\0'};
    if (base_name == nullptr) {
        if (vlan_id == 0)
            return EINVAL;
        std::snprintf(name_buf, BD_NAME_BUF_SIZE, "%s%d", separator, vlan_id);
    } else if (vlan_id != 0) {
        std::snprintf(name_buf, BD_NAME_BUF_SIZE, "%s%s%d", base_name, separator, vlan_id);
    } else {
        std::snprintf(name_buf, BD_NAME_BUF_SIZE, "%s", base_name);
    }
    return 0;
}

extern "C" int bd_get_name(const char *full_name, char *name_out, uint16_t *vlan_out)
{
    const std::string_view name(full_name);
    const size_t separator = name.find(bd_separator);
    if (separator == std::string_view::npos) {
        copy_base_name(name, name_out);
        *vlan_out = 0;
    } else {
        copy_base_name(name.substr(0, separator), name_out);
        *vlan_out = read_vlan(name.substr(separator + 1));
    }
    return 0;
}

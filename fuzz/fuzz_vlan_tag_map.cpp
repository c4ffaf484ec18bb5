// The tag map pair on arbitrary bytes: 20 bytes of record, then 6 of each map (missing bytes
// are zero). The call must give the same outcome in place as into a separate record, keep
// the opaque bytes, never leave more than two tags, and leave the output alone on failure.

#include <quarn/interface_util.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{

struct fuzz_input {
    vlan_tags tags;
    vlan_tag_map first, second;
};

bool same_bytes(const void *a, const void *b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

bool opaque_kept(const vlan_tags &before, const vlan_tags &after)
{
    return same_bytes(before.opaque_mid, after.opaque_mid, sizeof before.opaque_mid) &&
           same_bytes(before.opaque_end, after.opaque_end, sizeof before.opaque_end);
}

uint16_t host_count(const vlan_tags &tags)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&tags.tag_count);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t raw[sizeof(vlan_tags) + 2 * sizeof(vlan_tag_map)] = {};
    std::memcpy(raw, data, std::min(size, sizeof raw));
    fuzz_input in;
    std::memcpy(&in.tags, raw, sizeof in.tags);
    std::memcpy(&in.first, raw + sizeof in.tags, sizeof in.first);
    std::memcpy(&in.second, raw + sizeof in.tags + sizeof in.first, sizeof in.second);

    vlan_tags out;
    std::memset(&out, 0xEE, sizeof out);
    const vlan_tags untouched = out;
    const int rc = vlan_tag_apply_map(&in.tags, &in.first, &in.second, &out);

    vlan_tags same = in.tags;
    if (vlan_tag_apply_map(&same, &in.first, &in.second, &same) != rc)
        __builtin_trap();
    if (rc == 0) {
        if (!same_bytes(&out, &same, sizeof out) || !opaque_kept(in.tags, out) ||
            host_count(out) > 2)
            __builtin_trap();
        vlan_tag_remove_dummy_vlan_id(&out);
        if (host_count(out) > host_count(same))
            __builtin_trap();
    } else if (!same_bytes(&out, &untouched, sizeof out) ||
               !same_bytes(&same, &in.tags, sizeof same)) {
        __builtin_trap();
    }
    return 0;
}

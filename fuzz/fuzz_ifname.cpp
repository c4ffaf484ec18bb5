// Two interface names of arbitrary bytes (split at the first newline): each parses, the
// hardware order is a total order on them, and where both names are within the sort key's
// ranges it agrees with the key's order.

#include <quarn/interface_util.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

int sign(int value)
{
    return (value > 0) - (value < 0);
}

quarn_ifname parse_or_trap(const std::string &name)
{
    quarn_ifname parsed{};
    parsed.size = sizeof parsed;
    if (quarn_ifname_parse(name.c_str(), &parsed) != 0)
        __builtin_trap();
    const std::size_t length = std::strlen(name.c_str());
    if (parsed.kind_offset + parsed.kind_length > length ||
        (parsed.form == QUARN_IFNAME_OTHER) != (parsed.kind_length == 0) ||
        ((parsed.form == QUARN_IFNAME_OTHER) !=
         ((parsed.key_order & QUARN_KEY_ORDER_OTHER_FORM) != 0)))
        __builtin_trap();
    return parsed;
}

int key_order(const std::string &a, const std::string &b)
{
    char key_a[DESC_KEY_SIZE] = {}, key_b[DESC_KEY_SIZE] = {};
    char *buffer_a = key_a, *buffer_b = key_b;
    desc_getkey(a.c_str(), &buffer_a);
    desc_getkey(b.c_str(), &buffer_b);
    return sign(std::memcmp(key_a, key_b, DESC_KEY_SIZE));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string a = input.substr(0, newline);
    const std::string b = newline == std::string::npos ? a : input.substr(newline + 1);
    const quarn_ifname pa = parse_or_trap(a), pb = parse_or_trap(b);

    const int ab = sign(quarn_ifname_compare(a.c_str(), b.c_str()));
    const int ba = sign(quarn_ifname_compare(b.c_str(), a.c_str()));
    if (ab != -ba || quarn_ifname_compare(a.c_str(), a.c_str()) != 0 ||
        (ab == 0) != (std::strcmp(a.c_str(), b.c_str()) == 0))
        __builtin_trap();
    if (pa.key_order == 0 && pb.key_order == 0) {
        const int by_key = key_order(a, b);
        if (by_key != 0 && by_key != ab)
            __builtin_trap();
    }
    return 0;
}

/*
 * Reads the numbers out of interface names by moving one position through the text. The two parse
 * functions are strict: each part must follow the last, and anything left over makes the result
 * empty. key_order_faults instead searches for separators, so it also works on names that neither
 * parser accepts, and reports just the numbers beyond their limit. Both ways share read_number,
 * which keeps the digits even when the value does not fit.
 */
#include "interface_name.h"

#include <quarn/interface_util.h>

#include <limits>

namespace quarn::ifutil
{

namespace
{

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number at 'at' of 'text', advancing 'at' past it; nothing when no digit is
// there.
std::optional<written_number> read_number(std::string_view text, size_t &at)
{
    const size_t start = at;
    uint64_t value = 0;
    bool fits = true;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        // Once false it stays false: 4294967296 yields its digits without a value. Since the value
        // is at most 32 bits before each step, the multiplication cannot overflow 64 bits however
        // long the number is.
        fits = fits && value <= std::numeric_limits<uint32_t>::max();
        if (!fits)
            value = 0; // only the digits count from here
    }
    if (at == start)
        return std::nullopt;
    return written_number{text.substr(start, at - start),
                          fits ? std::optional<uint32_t>(static_cast<uint32_t>(value))
                               : std::nullopt};
}

// Reads "<separator><number>" at 'at' into 'n'; false when 'separator' is not there or no
// number follows it.
bool read_after(std::string_view text, size_t &at, char separator, std::optional<written_number> &n)
{
    if (at >= text.size() || text[at] != separator)
        return false;
    // The position moves past the separator before the read, so on failure it does not return to
    // where it was; callers give up at that point.
    n = read_number(text, ++at);
    return n.has_value();
}

// Reads the channels and the unit that end a name, from 'at'; false when something else is
// there.
bool read_channels_and_unit(std::string_view text, size_t at, interface_name &out)
{
    std::optional<written_number> channel;
    // Any number of channels may come, each with digits, then at most one unit: ":1:2.30" gives
    // channels 1 and 2 and unit 30, while ":1." and ".30:1" fail.
    while (at < text.size() && text[at] == ':') {
        if (!read_after(text, at, ':', channel))
            return false;
        out.channels.push_back(*channel);
    }
    if (at < text.size() && !read_after(text, at, '.', out.unit))
        return false;
    return at == text.size();
}

// Adds nothing when no digit stands at the position. A number too big for 32 bits is a fault
// whatever the limit, and is marked as such.
void add_fault(std::vector<key_order_fault> &faults, const char *field, std::string_view text,
               size_t at, unsigned long highest)
{
    const std::optional<written_number> n = read_number(text, at);
    if (n && (!n->value || *n->value > highest))
        faults.push_back({field, n->digits, highest, !n->value});
}

} // namespace

std::vector<key_order_fault> key_order_faults(std::string_view name)
{
    std::vector<key_order_fault> faults;
    const size_t dash = name.find('-');
    const size_t last_slash = name.rfind('/');
    // A name with a '-' but no '/' after it gets neither the FPC and port checks nor the device
    // check; its channels and unit are still looked at.
    if (dash != std::string_view::npos && last_slash != std::string_view::npos &&
        last_slash > dash) {
        add_fault(faults, "FPC", name, dash + 1, DESC_KEY_FPC_MAX);
        add_fault(faults, "port", name, last_slash + 1, DESC_KEY_PORT_MAX);
    } else if (dash == std::string_view::npos) {
        const size_t digit = name.find_first_of("0123456789");
        if (digit != std::string_view::npos)
            add_fault(faults, "device", name, digit, DESC_KEY_DEVICE_MAX);
    }
    for (size_t colon = name.find(':'); colon != std::string_view::npos;
         colon = name.find(':', colon + 1))
        add_fault(faults, "channel", name, colon + 1, DESC_KEY_CHANNEL_MAX);
    if (const size_t dot = name.find('.'); dot != std::string_view::npos)
        add_fault(faults, "unit", name, dot + 1, DESC_KEY_UNIT_MAX);
    return faults;
}

std::optional<interface_name> parse_positional(std::string_view name)
{
    interface_name out;
    size_t at = name.find('-');
    // The order of these calls is the grammar, as each leaves the position where the next begins:
    // "et-1/2/3:4.5" gives FPC 1, PIC 2, port 3, channel 4 and unit 5.
    if (at == std::string_view::npos || !read_after(name, at, '-', out.fpc) ||
        !read_after(name, at, '/', out.pic) || !read_after(name, at, '/', out.port) ||
        !read_channels_and_unit(name, at, out))
        return std::nullopt;
    return out;
}

std::optional<interface_name> parse_device(std::string_view name, size_t kind_length)
{
    interface_name out;
    size_t at = kind_length;
    // The number is optional: "irb.100" with a kind of 3 characters has no device and unit 100. A
    // kind length beyond the name reads nothing here and is refused by the next test.
    out.device = read_number(name, at);
    if (at > name.size() || !read_channels_and_unit(name, at, out))
        return std::nullopt;
    return out;
}

} // namespace quarn::ifutil

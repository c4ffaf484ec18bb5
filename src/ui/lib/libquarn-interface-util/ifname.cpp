// Interface names: the sort key that desc_getkey writes, the grammar of quarn_ifname_parse
// and the hardware order of quarn_ifname_compare. The key is the stored order of description
// trees; the grammar and the order say where it departs from the hardware's numbering.

#include "ifname.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace
{

constexpr std::size_t npos = std::string_view::npos;

// Offsets that make byte order follow numeric order in each field of a sort key.
constexpr int32_t fpc_offset = 32;
constexpr int32_t port_offset = 16;
constexpr int32_t channel_offset = 128;
constexpr int32_t unit_offset = 16385;
constexpr std::size_t port_width = 3;
constexpr std::size_t device_width = 3;

// The longest printed number: a sign and ten digits.
constexpr std::size_t max_number_chars = 11;
// The most the working copy of a name can grow to: the cut name, an FPC byte put where there
// were no digits, a port printed in full, and a channel field for each character of the name.
// Holding all of it keeps the '-' test exact however many ':' fields a name has.
constexpr std::size_t work_capacity =
    DESC_NAME_MAX + 1 + max_number_chars + DESC_NAME_MAX * (1 + max_number_chars);

// "00" to "99", each number's two digits.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t n = 0; n < 100; ++n) {
        pairs[2 * n] = static_cast<char>('0' + n / 10);
        pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

// Copies 'n' bytes from 'from' to 'to', which do not overlap. The pieces of a key are a few
// bytes each, so those are moved by one or two overlapping words instead of a library call.
void copy_short(char *to, const char *from, std::size_t n)
{
    const auto copy_ends = [to, from, n]<typename Word>(Word) {
        Word head, tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
    };
    if (n > 16)
        std::memcpy(to, from, n);
    else if (n >= 8)
        copy_ends(uint64_t{});
    else if (n >= 4)
        copy_ends(uint32_t{});
    else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Text in a buffer of its own of 'Capacity' characters; whatever would pass the end is cut.
template <std::size_t Capacity> class bounded_text
{
  public:
    void push(char c)
    {
        if (size_ < Capacity)
            data_[size_++] = c;
    }

    void append(std::string_view text)
    {
        const std::size_t n = std::min(text.size(), Capacity - size_);
        copy_short(data_ + size_, text.data(), n);
        size_ += n;
    }

    // Appends 'value' as printf's "%0<Width>d" would: a '-' for negative values, then the
    // digits, with zeros between so that at least 'Width' characters are written.
    template <std::size_t Width> void append_decimal(int32_t value)
    {
        char text[max_number_chars + Width];
        std::size_t start = sizeof text; // the text is built backwards from the end
        std::fill_n(text + sizeof text - Width, Width, '0'); // the zeros the digits leave
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0)
            magnitude = 0u - magnitude;
        for (; magnitude >= 100; magnitude /= 100) {
            start -= 2;
            std::memcpy(text + start, &digit_pairs[2 * (magnitude % 100)], 2);
        }
        if (magnitude >= 10) {
            start -= 2;
            std::memcpy(text + start, &digit_pairs[2 * magnitude], 2);
        } else {
            text[--start] = static_cast<char>('0' + magnitude);
        }
        const std::size_t sign = value < 0 ? 1 : 0;
        start = std::min(start, sizeof text - Width + sign);
        if (sign != 0)
            text[--start] = '-';
        append({text + start, sizeof text - start});
    }

    void truncate(std::size_t size) { size_ = std::min(size, size_); }
    std::string_view view() const { return {data_, size_}; }

  private:
    char data_[Capacity];
    std::size_t size_ = 0;
};

using working_copy = bounded_text<work_capacity>;

// 'n' + 'offset' in two's-complement 32-bit arithmetic, wrapping as the hardware does.
int32_t add_wrapping(int32_t n, int32_t offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(offset));
}

// The characters that shape a key, by the slot that records where each first occurs.
enum mark : uint8_t { no_mark, dash_mark, dot_mark, colon_mark, digit_mark, mark_count };

constexpr std::array<uint8_t, 256> mark_table = [] {
    std::array<uint8_t, 256> table{};
    table['-'] = dash_mark;
    table['.'] = dot_mark;
    table[':'] = colon_mark;
    for (char digit = '0'; digit <= '9'; ++digit)
        table[static_cast<uint8_t>(digit)] = digit_mark;
    return table;
}();

// The name cut to its first DESC_NAME_MAX characters, and where the characters that shape its key
// first occur in it (npos where they do not), found in one pass without branching on them.
struct interface_name {
    std::string_view text;
    std::array<std::size_t, mark_count> first;

    explicit interface_name(const char *name) : text(name, strnlen(name, DESC_NAME_MAX))
    {
        first.fill(npos);
        for (std::size_t i = text.size(); i-- > 0;)
            first[mark_table[static_cast<uint8_t>(text[i])]] = i;
    }
    std::size_t dash() const { return first[dash_mark]; }
    std::size_t dot() const { return first[dot_mark]; }
    std::size_t colon() const { return first[colon_mark]; }
    std::size_t digit() const { return first[digit_mark]; }
};

// Puts one byte for the FPC number in place of the text between the first '-' and the first
// '/' behind it. A byte of zero ends the working copy right behind the '-'.
void encode_fpc(const interface_name &name, working_copy &work)
{
    if (name.dash() == npos)
        return;
    const std::size_t slash = name.text.find('/', name.dash() + 1);
    if (slash == npos)
        return;
    const int32_t number = read_clamped_decimal(name.text.substr(name.dash() + 1));
    const auto fpc = static_cast<uint8_t>(add_wrapping(number, fpc_offset));
    work.truncate(name.dash() + 1);
    if (fpc == 0)
        return;
    work.push(static_cast<char>(fpc));
    work.append(name.text.substr(slash));
}

// Replaces everything behind the last '/' by the port number, offset and printed three wide.
void encode_port(working_copy &work)
{
    const std::size_t slash = work.view().rfind('/');
    if (slash == npos)
        return;
    const int32_t port = read_clamped_decimal(work.view().substr(slash + 1));
    work.truncate(slash + 1);
    work.append_decimal<port_width>(add_wrapping(port, port_offset));
}

// Appends a ':' field for each ':' of the name, in the name's order.
void append_channels(const interface_name &name, working_copy &work)
{
    for (std::size_t colon = name.colon(); colon != npos; colon = name.text.find(':', colon + 1)) {
        const int32_t channel = read_clamped_decimal(name.text.substr(colon + 1));
        work.push(':');
        work.append_decimal<1>(add_wrapping(channel, channel_offset));
    }
}

// The unit of the name, offset, or 0 for a name without '.', so that no unit sorts first.
int32_t unit_value(const interface_name &name)
{
    if (name.dot() == npos)
        return 0;
    return add_wrapping(read_clamped_decimal(name.text.substr(name.dot() + 1)), unit_offset);
}

// The receive or transmit suffix that ends 'name' where that is its first occurrence in it;
// empty for any other name.
std::string_view direction_suffix(std::string_view name)
{
    constexpr std::size_t suffix_chars = 3; // "-rx", "-tx"
    if (name.size() < suffix_chars || name.back() != 'x')
        return {};
    const std::string_view suffix = name.substr(name.size() - suffix_chars);
    if (suffix != "-rx" && suffix != "-tx")
        return {};
    return name.find(suffix) == name.size() - suffix_chars ? suffix : std::string_view{};
}

// One character more than a key keeps, so that a key that had to be cut shows it.
using sort_key = bounded_text<DESC_KEY_SIZE>;

// Key of a name whose working copy has a '-' at 'dash': the position fields, the unit, the
// kind and a receive or transmit suffix.
void form_positional(std::string_view name, std::string_view work, std::size_t dash, int32_t unit,
                     sort_key &key)
{
    key.append(work.substr(dash + 1));
    key.push('.');
    key.append_decimal<1>(unit);
    key.append(name.substr(0, dash));
    key.append(direction_suffix(name));
}

// Key of a device name: the kind, the device number three wide and the unit; names with a
// ':' or without digits keep their working copy instead of kind and number.
void form_device(const interface_name &name, std::string_view work, int32_t unit, sort_key &key)
{
    if (name.colon() != npos || name.digit() == npos) {
        key.append(work);
    } else {
        key.append(name.text.substr(0, name.digit()));
        key.append_decimal<device_width>(read_clamped_decimal(name.text.substr(name.digit())));
    }
    key.push('.');
    key.append_decimal<1>(unit);
}

// The key of the name 'text'; its size is DESC_KEY_SIZE when it was longer than a key holds.
void build_sort_key(const char *text, sort_key &result)
{
    const interface_name name(text);
    working_copy work;
    work.append(name.text);
    encode_fpc(name, work);
    encode_port(work);
    append_channels(name, work);
    const int32_t unit = unit_value(name);
    if (const std::size_t dash = work.view().find('-'); dash != npos)
        form_positional(name.text, work.view(), dash, unit, result);
    else
        form_device(name, work.view(), unit, result);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_letter(char c)
{
    return is_lower(c) || (c >= 'A' && c <= 'Z');
}

// Reads the run of digits at 'at' of 'text' and moves 'at' behind it; empty when there is none.
std::string_view take_digits(std::string_view text, std::size_t &at)
{
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// Reads 'separator' and the number behind it at 'at'; false when either is missing.
bool take_field(std::string_view text, std::size_t &at, char separator, std::string_view &digits)
{
    if (at >= text.size() || text[at] != separator)
        return false;
    ++at;
    digits = take_digits(text, at);
    return !digits.empty();
}

// Reads the ".U" unit at 'at', if there is one; false for a '.' without digits.
bool take_unit(std::string_view text, std::size_t &at, std::string_view &unit)
{
    return at >= text.size() || text[at] != '.' || take_field(text, at, '.', unit);
}

constexpr std::string_view rx_suffix = "-rx", tx_suffix = "-tx";

// KIND-F/P/N[:C...][.U][-rx|-tx]; false when 'name' is not of that form.
bool parse_positional(std::string_view name, name_fields &f)
{
    std::size_t at = 0;
    if (name.empty() || !is_letter(name[0]))
        return false;
    while (at < name.size() && (is_letter(name[at]) || is_digit(name[at])))
        ++at;
    f.kind = name.substr(0, at);
    if (!take_field(name, at, '-', f.fpc) || !take_field(name, at, '/', f.pic) ||
        !take_field(name, at, '/', f.port))
        return false;
    const std::size_t channels = at;
    for (std::string_view channel; at < name.size() && name[at] == ':';)
        if (!take_field(name, at, ':', channel))
            return false;
    f.channels = name.substr(channels, at - channels);
    if (!take_unit(name, at, f.unit))
        return false;
    const std::string_view rest = name.substr(at);
    if (rest == rx_suffix)
        f.suffix = QUARN_IFNAME_RX;
    else if (rest == tx_suffix)
        f.suffix = QUARN_IFNAME_TX;
    else if (!rest.empty())
        return false;
    f.form = QUARN_IFNAME_POSITIONAL;
    return true;
}

// letters[N][.U]; false when 'name' is not of that form.
bool parse_device(std::string_view name, name_fields &f)
{
    std::size_t at = 0;
    while (at < name.size() && is_lower(name[at]))
        ++at;
    if (at == 0)
        return false;
    f.kind = name.substr(0, at);
    f.device = take_digits(name, at);
    if (!take_unit(name, at, f.unit) || at != name.size())
        return false;
    f.form = QUARN_IFNAME_DEVICE;
    return true;
}

std::string_view without_leading_zeros(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == npos ? digits.substr(digits.size()) : digits.substr(first);
}

// Two numbers by value, whatever their length.
int compare_numbers(std::string_view a, std::string_view b)
{
    a = without_leading_zeros(a);
    b = without_leading_zeros(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Two numbers that a name may leave out: none first, then by value.
int compare_optional(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return static_cast<int>(!a.empty()) - static_cast<int>(!b.empty());
    return compare_numbers(a, b);
}

// The next channel of ":C:C..." at 'at', whose ':' is skipped.
std::string_view next_channel(std::string_view channels, std::size_t &at)
{
    ++at;
    return take_digits(channels, at);
}

// Two channel lists field by field; a list that is the start of the other first.
int compare_channels(std::string_view a, std::string_view b)
{
    std::size_t at_a = 0, at_b = 0;
    while (at_a < a.size() && at_b < b.size())
        if (const int c = compare_numbers(next_channel(a, at_a), next_channel(b, at_b)); c != 0)
            return c;
    return static_cast<int>(at_a < a.size()) - static_cast<int>(at_b < b.size());
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

int compare_positional(const name_fields &a, const name_fields &b)
{
    for (const auto field : {&name_fields::fpc, &name_fields::pic, &name_fields::port})
        if (const int c = compare_numbers(a.*field, b.*field); c != 0)
            return c;
    if (const int c = compare_channels(a.channels, b.channels); c != 0)
        return c;
    if (const int c = compare_optional(a.unit, b.unit); c != 0)
        return c;
    if (const int c = sign(a.kind.compare(b.kind)); c != 0)
        return c;
    return static_cast<int>(a.suffix) - static_cast<int>(b.suffix);
}

int compare_device(const name_fields &a, const name_fields &b)
{
    if (const int c = sign(a.kind.compare(b.kind)); c != 0)
        return c;
    if (const int c = compare_optional(a.device, b.device); c != 0)
        return c;
    return compare_optional(a.unit, b.unit);
}

// The form's place in hardware order: positional, device, other.
int form_rank(quarn_ifname_form form)
{
    return static_cast<int>(form);
}

// The value of the number 'digits' (0 for none), held at UINT64_MAX beyond it.
uint64_t saturated_value(std::string_view digits)
{
    uint64_t value = 0;
    return digits_value(digits, std::numeric_limits<uint64_t>::max(), value)
               ? value
               : std::numeric_limits<uint64_t>::max();
}

constexpr uint64_t max_32_bits = std::numeric_limits<uint32_t>::max();

// The values of a name's numbers, each read once; a channel's value the highest of them.
struct name_values {
    uint64_t fpc, pic, port, unit, device, channel = 0;

    explicit name_values(const name_fields &f)
        : fpc(saturated_value(f.fpc)), pic(saturated_value(f.pic)), port(saturated_value(f.port)),
          unit(saturated_value(f.unit)), device(saturated_value(f.device))
    {
    }
};

// 'value' for the struct: itself, or UINT32_MAX and the field's bit in 'too_large' when it
// does not fit 32 bits.
uint32_t field_value(uint64_t value, uint32_t bit, uint32_t &too_large)
{
    if (value <= max_32_bits)
        return static_cast<uint32_t>(value);
    too_large |= bit;
    return std::numeric_limits<uint32_t>::max();
}

// The key-order reasons of the fields of a positional name.
uint32_t positional_key_order(const name_fields &f, const name_values &v)
{
    uint32_t order = 0;
    if (v.pic > DESC_KEY_PIC_MAX)
        order |= QUARN_KEY_ORDER_PIC_10;
    if (f.pic.size() > 1 && f.pic[0] == '0')
        order |= QUARN_KEY_ORDER_PIC_LEADING_ZERO;
    if (v.fpc > DESC_KEY_FPC_MAX)
        order |= QUARN_KEY_ORDER_FPC_224;
    else if (v.fpc > DESC_KEY_ORDERED_FPC_MAX)
        order |= QUARN_KEY_ORDER_FPC_65;
    if (v.port > DESC_KEY_PORT_MAX)
        order |= QUARN_KEY_ORDER_PORT_984;
    if (v.channel > DESC_KEY_CHANNEL_MAX)
        order |= QUARN_KEY_ORDER_CHANNEL_872;
    return order;
}

// The key-order reasons of the fields of a device name.
uint32_t device_key_order(const name_fields &f, const name_values &v)
{
    if (v.device > DESC_KEY_DEVICE_MAX)
        return QUARN_KEY_ORDER_DEVICE_1000;
    if (f.device.empty() && v.unit > DESC_KEY_DEVICE_MAX)
        return QUARN_KEY_ORDER_UNIT_AS_DEVICE_1000; // the key reads the unit as device number
    return 0;
}

// The length of the key of 'text', of the fields 'f', which the key reads for the reasons
// 'order' that are known: counted from the fields' widths, fixed within the key's ranges, or
// else made.
std::size_t key_length(const char *text, const name_fields &f, uint32_t order)
{
    constexpr std::size_t fpc_chars = 1, pic_chars = 1, channel_chars = 1 + 3;
    constexpr std::size_t no_unit_chars = 2, unit_chars = 1 + 5; // ".0", ".16385"
    constexpr std::size_t separators = 2;                        // the '/' after FPC and PIC
    if (order != 0) {
        sort_key key;
        build_sort_key(text, key);
        return key.view().size();
    }
    const std::size_t unit = f.unit.empty() ? no_unit_chars : unit_chars;
    if (f.form == QUARN_IFNAME_DEVICE) {
        // A unit without device number is read as one, behind the '.' that stays.
        const std::size_t number = !f.device.empty() ? device_width
                                   : !f.unit.empty() ? 1 + device_width
                                                     : 0;
        return f.kind.size() + number + unit;
    }
    const auto channels =
        static_cast<std::size_t>(std::count(f.channels.begin(), f.channels.end(), ':'));
    const std::size_t suffix = f.suffix == QUARN_IFNAME_NO_SUFFIX ? 0 : rx_suffix.size();
    return fpc_chars + separators + pic_chars + port_width + channels * channel_chars + unit +
           f.kind.size() + suffix;
}

// Why the sort key of 'text', whose whole text is 'name', departs from hardware order.
uint32_t key_order_of(const char *text, std::string_view name, const name_fields &f,
                      const name_values &v)
{
    if (f.form == QUARN_IFNAME_OTHER)
        return QUARN_KEY_ORDER_OTHER_FORM;
    uint32_t order =
        f.form == QUARN_IFNAME_POSITIONAL ? positional_key_order(f, v) : device_key_order(f, v);
    if (v.unit > DESC_KEY_UNIT_MAX)
        order |= QUARN_KEY_ORDER_UNIT_83615;
    if (std::max({v.fpc, v.pic, v.port, v.unit, v.device, v.channel}) > max_32_bits)
        order |= QUARN_KEY_ORDER_TOO_LARGE;
    if (name.size() > DESC_NAME_MAX)
        order |= QUARN_KEY_ORDER_NAME_CUT;
    if (key_length(text, f, order) > DESC_NAME_MAX)
        order |= QUARN_KEY_ORDER_KEY_CUT;
    return order;
}

// The channels of a positional name into the struct, as many as it holds, and the highest
// of their values into 'v'.
void fill_channels(std::string_view channels, quarn_ifname &out, name_values &v)
{
    for (std::size_t at = 0; at < channels.size(); ++out.channel_count) {
        const uint64_t value = saturated_value(next_channel(channels, at));
        v.channel = std::max(v.channel, value);
        if (out.channel_count < QUARN_IFNAME_CHANNEL_MAX)
            out.channels[out.channel_count] =
                field_value(value, QUARN_IFNAME_CHANNELS, out.too_large);
        else
            out.too_large |= QUARN_IFNAME_CHANNELS;
    }
}

} // namespace

name_fields parse_name_fields(std::string_view name)
{
    name_fields f;
    if (parse_positional(name, f))
        return f;
    f = {};
    if (parse_device(name, f))
        return f;
    return {};
}

bool digits_value(std::string_view digits, uint64_t limit, uint64_t &value)
{
    value = 0;
    for (const char c : without_leading_zeros(digits)) {
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value))
            return false;
    }
    return value <= limit;
}

int compare_names(std::string_view a, std::string_view b)
{
    const name_fields fa = parse_name_fields(a), fb = parse_name_fields(b);
    if (fa.form != fb.form)
        return form_rank(fa.form) < form_rank(fb.form) ? -1 : 1;
    int c = 0;
    if (fa.form == QUARN_IFNAME_POSITIONAL)
        c = compare_positional(fa, fb);
    else if (fa.form == QUARN_IFNAME_DEVICE)
        c = compare_device(fa, fb);
    return c != 0 ? sign(c) : sign(a.compare(b));
}

std::size_t write_sort_key(const char *name, char *key)
{
    sort_key result;
    build_sort_key(name, result);
    const std::string_view text = result.view().substr(0, DESC_NAME_MAX);
    copy_short(key, text.data(), text.size());
    key[text.size()] = '\0';
    return result.view().size();
}

std::size_t write_place_prefix(uint32_t fpc, std::string_view pic, bool has_port, uint32_t port,
                               char *prefix)
{
    sort_key key;
    key.push(static_cast<char>(add_wrapping(static_cast<int32_t>(fpc), fpc_offset)));
    key.push('/');
    if (!pic.empty()) {
        key.append(pic);
        key.push('/');
    }
    if (has_port)
        key.append_decimal<port_width>(add_wrapping(static_cast<int32_t>(port), port_offset));
    const std::string_view text = key.view().substr(0, DESC_NAME_MAX);
    std::memset(prefix, 0, DESC_KEY_SIZE);
    std::memcpy(prefix, text.data(), text.size());
    return text.size();
}

extern "C" int quarn_ifname_parse(const char *text, quarn_ifname *out)
{
    if (text == nullptr || out == nullptr || out->size < sizeof(quarn_ifname)) {
        errno = EINVAL;
        return -1;
    }
    const std::string_view name(text);
    const name_fields f = parse_name_fields(name);
    name_values v(f);
    quarn_ifname parsed{};
    parsed.size = out->size;
    parsed.form = f.form;
    if (f.form != QUARN_IFNAME_OTHER) {
        parsed.kind_offset = static_cast<uint32_t>(f.kind.data() - name.data());
        parsed.kind_length = static_cast<uint32_t>(f.kind.size());
    }
    parsed.fpc = field_value(v.fpc, QUARN_IFNAME_FPC, parsed.too_large);
    parsed.pic = field_value(v.pic, QUARN_IFNAME_PIC, parsed.too_large);
    parsed.port = field_value(v.port, QUARN_IFNAME_PORT, parsed.too_large);
    fill_channels(f.channels, parsed, v);
    parsed.has_unit = !f.unit.empty();
    parsed.unit = field_value(v.unit, QUARN_IFNAME_UNIT, parsed.too_large);
    parsed.has_device = !f.device.empty();
    parsed.device = field_value(v.device, QUARN_IFNAME_DEVICE_NUMBER, parsed.too_large);
    parsed.suffix = f.suffix;
    parsed.key_order = key_order_of(text, name, f, v);
    *out = parsed;
    return 0;
}

extern "C" int quarn_ifname_compare(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return static_cast<int>(a != nullptr) - static_cast<int>(b != nullptr);
    return compare_names(a, b);
}

// The library's answers in the tool's words: parsed names, code names and texts, key ranges.

#include "library_words.h"

#include <stdexcept>

namespace quarn::ifutil
{

quarn_ifname parse_name(const std::string &name)
{
    quarn_ifname parsed{};
    parsed.size = sizeof parsed;
    quarn_ifname_parse(name.c_str(), &parsed); // fails only for a null name or a wrong size
    return parsed;
}

std::string_view kind_of(const std::string &name, const quarn_ifname &parsed)
{
    return std::string_view(name).substr(parsed.kind_offset, parsed.kind_length);
}

namespace
{

// The library has a name and words for every code it gives; null is for codes it does not.
std::string code_string(const char *text)
{
    if (text == nullptr)
        throw std::logic_error("a code without a name");
    return text;
}

} // namespace

std::string code_name(int set, unsigned code)
{
    return code_string(quarn_code_name(set, code));
}

std::string code_text(int set, unsigned code)
{
    return code_string(quarn_code_text(set, code));
}

record code_names(int set, unsigned bits)
{
    record names = record::array();
    for_each_bit(bits, [&](unsigned bit) { names.push_back(code_name(set, bit)); });
    return names;
}

std::string code_texts(int set, unsigned bits)
{
    std::string text;
    for_each_bit(bits,
                 [&](unsigned bit) { text += (text.empty() ? "" : "; ") + code_text(set, bit); });
    return text;
}

std::string key_ranges_text()
{
    const auto range = [](unsigned long highest) { return "0-" + std::to_string(highest); };
    return "the key keeps hardware order for FPC " + range(DESC_KEY_ORDERED_FPC_MAX) +
           " (beyond, positional names sort among device names), PIC " + range(DESC_KEY_PIC_MAX) +
           " written as one digit, port " + range(DESC_KEY_PORT_MAX) + ", channels " +
           range(DESC_KEY_CHANNEL_MAX) + ", units " + range(DESC_KEY_UNIT_MAX) +
           ", device numbers and the units of device names without one (irb.100) " +
           range(DESC_KEY_DEVICE_MAX) + ", and names of at most " + std::to_string(DESC_NAME_MAX) +
           " characters";
}

std::string counted(unsigned long count, std::string_view singular, std::string_view plural)
{
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

} // namespace quarn::ifutil

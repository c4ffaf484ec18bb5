// Interface names read as their numbering writes them: kind-FPC/PIC/PORT[:CHANNEL...][.UNIT]
// for names numbered by place, kind[N][:CHANNEL...][.UNIT] for the others.
#ifndef QUARN_IFUTIL_INTERFACE_NAME_H
#define QUARN_IFUTIL_INTERFACE_NAME_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::ifutil
{

// A number as the name writes it: its digits, and its value when it fits 32 bits.
struct written_number {
    std::string_view digits;
    std::optional<uint32_t> value;
};

// The numbers of a well-formed name; the views point into the name that was read.
struct interface_name {
    std::optional<written_number> fpc, pic, port; // names numbered by place
    std::optional<written_number> device;         // the others, when they have a number
    std::vector<written_number> channels;
    std::optional<written_number> unit;
};

// 'name' read as kind-FPC/PIC/PORT[:CHANNEL...][.UNIT]; nothing when it is not one.
std::optional<interface_name> parse_positional(std::string_view name);

// 'name', whose kind takes its first 'kind_length' characters, read as
// kind[N][:CHANNEL...][.UNIT]; nothing when it is not one.
std::optional<interface_name> parse_device(std::string_view name, size_t kind_length);

// A number of a name that the sort key reads beyond the range in which it keeps numeric
// order: "port", its digits, and the highest number of that range.
struct key_order_fault {
    const char *field;
    std::string_view digits;
    unsigned long highest;
    bool too_large; // beyond 32 bits
};

// The numbers of 'name' read as the sort key reads them (the FPC right after the first '-'
// and the port after the last '/' when a '/' follows the '-', else the device number at the
// first digit; each channel after a ':', the unit after the first '.') that lie beyond their
// ordered range.
std::vector<key_order_fault> key_order_faults(std::string_view name);

} // namespace quarn::ifutil

#endif

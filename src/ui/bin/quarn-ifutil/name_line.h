// A line of a list of names as other tools leave it: "xe-0/0/1.100@xe-0/0/1 \r" from
// `ip -o link`, a file written on another system, a column cut out with awk.
#ifndef QUARN_IFUTIL_NAME_LINE_H
#define QUARN_IFUTIL_NAME_LINE_H

#include <cstddef>
#include <string_view>

namespace quarn::ifutil
{

struct name_line {
    std::string_view name;   // empty for a blank line
    std::string_view parent; // what followed '@'
    bool has_parent = false;
};

// The name that 'line' holds: without a trailing CR, without the spaces and tabs around it,
// and without an "@parent" suffix, which Linux writes behind a VLAN's or a sub-interface's
// name; an '@' that begins the name is part of it.
constexpr name_line read_name_line(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {line.substr(0, 0), {}, false}; // empty, but within the line as every name is
    line = line.substr(start, line.find_last_not_of(" \t") + 1 - start);
    const size_t at = line.find('@');
    if (at == 0 || at == std::string_view::npos)
        return {line, {}, false};
    return {line.substr(0, at), line.substr(at + 1), true};
}

static_assert(read_name_line(" irb.100@irb\r").name == "irb.100");
static_assert(read_name_line("irb.100@irb").parent == "irb");
static_assert(read_name_line("\t \r").name.empty());

} // namespace quarn::ifutil

#endif

// Interface names in hardware order, as `quarn-ifutil sort` prints them.
#ifndef QUARN_IFUTIL_SORT_LINES_H
#define QUARN_IFUTIL_SORT_LINES_H

#include <quarn/interface_util.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quarn::ifutil
{

// The largest numbers whose order the sort key keeps: above these a name sorts out of
// numeric order (an FPC above 223 shares its key byte with a lower one).
struct key_order {
    static constexpr unsigned long fpc = 223;
    static constexpr unsigned long port = 983;
    static constexpr unsigned long channel = 871;
    static constexpr unsigned long unit = 83614;
    static constexpr unsigned long device = 999;
};

// The library's sort key of the first DESC_NAME_MAX characters of 'name' (a name that holds a
// zero byte ends there), zero-filled to DESC_KEY_SIZE bytes.
std::array<char, DESC_KEY_SIZE> sort_key(std::string_view name);

struct sort_order {
    bool unique = false;  // keep only the first of lines with equal keys
    bool reverse = false; // highest key first; equal keys still in input order
};

// The lines of 'text' ('\n' ends each; the last may lack it), without their newlines, in the
// order of the library's sort keys of their first DESC_NAME_MAX characters; lines with equal keys
// keep their input order. Each key is made once; the views point into 'text'. Throws
// std::length_error for more lines than 32 bits count.
std::vector<std::string_view> sort_lines(std::string_view text, sort_order order);

} // namespace quarn::ifutil

#endif

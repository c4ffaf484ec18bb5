// Interface names in hardware order, as `quarn-ifutil sort` prints them.
#ifndef QUARN_IFUTIL_SORT_LINES_H
#define QUARN_IFUTIL_SORT_LINES_H

#include <quarn/interface_util.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quarn::ifutil
{

// The library's sort key of the first DESC_NAME_MAX characters of 'name' (a name that holds a
// zero byte ends there), zero-filled to DESC_KEY_SIZE bytes.
std::array<char, DESC_KEY_SIZE> sort_key(std::string_view name);

struct sort_order {
    bool unique = false;  // keep only the first of lines with equal keys
    bool reverse = false; // highest key first; equal keys still in input order
};

// One line as the sort handles it: the first 16 bytes of its key, where most comparisons
// end, and where the line lies in the text (see line_place in the source), in an order that
// is also the lines' input order.
struct keyed_line {
    uint64_t head[2]; // zero-filled, big-endian: compare as the key's bytes do
    uint64_t place;
};

// The lines of a text ('\n' ends each; the last may lack it), without their newlines, in the
// order of the library's sort keys of their first DESC_NAME_MAX characters; lines with equal keys
// keep their input order. Slices of the text are sorted on several threads for a large text, and
// merged on as many threads, each a share of the order, so that the sort holds 32 bytes a
// line beside the text, which must outlive it. Throws std::length_error for a text of more
// than 1 TiB.
class sorted_lines
{
  public:
    sorted_lines(std::string_view text, sort_order order);

    // Yields the next line in order into 'line'; false when every line has been yielded.
    bool next(std::string_view &line);

  private:
    std::string_view text_;
    std::unique_ptr<uint64_t[]> places_; // of the lines in order; 'gone' for repeats dropped by -u
    size_t count_ = 0;                   // of places_
    size_t next_ = 0;
};

} // namespace quarn::ifutil

#endif

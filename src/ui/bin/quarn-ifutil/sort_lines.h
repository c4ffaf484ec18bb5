// Interface names in order, as `quarn-ifutil sort` prints them: hardware order, or the order
// of the library's sort key.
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
    // The order of the sort key, in which description files list their records, instead of
    // hardware order (quarn_ifname_compare's).
    bool key_order = false;
    bool unique = false;  // keep only the first of equal lines: equal keys, or equal names
    bool reverse = false; // highest first; equal lines still in input order
};

// One line as the sort handles it: a head of 16 bytes, where most comparisons end, and where
// the line lies in the text (see line_place in the source), in an order that is also the
// lines' input order. In key order the head is the start of the key; in hardware order the
// name's fields packed (see name_comparison in the source).
struct keyed_line {
    uint64_t head[2]; // big-endian: compare as the head's bytes do
    uint64_t place;
};

// The lines of a text ('\n' ends each; the last may lack it), without their newlines, in
// hardware order of the names they hold (as read_name_line() reads a line) or in the order of the
// library's sort keys of their first DESC_NAME_MAX characters; a line that holds a zero byte is
// read up to it. Equal lines keep their input order: in hardware order those whose names are the
// same text, in key order those whose keys are equal. Slices of the text are sorted on several
// threads for a large text, and merged on as many threads, each a share of the order, so that the
// sort holds 32 bytes a line beside the text, which must outlive it. Throws std::length_error for a
// text of more than 1 TiB.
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

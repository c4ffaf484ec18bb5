// Interface names in hardware order, as `quarn-ifutil sort` prints them.
#ifndef QUARN_IFUTIL_SORT_LINES_H
#define QUARN_IFUTIL_SORT_LINES_H

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarn::ifutil
{

// The library's sort key of the first 59 characters of 'name' (a name that holds a zero
// byte ends there), zero-filled to 60 bytes.
std::array<char, 60> sort_key(std::string_view name);

struct sort_order {
    bool unique = false;  // keep only the first of lines with equal keys
    bool reverse = false; // highest key first; equal keys still in input order
};

// One line as the sort handles it: the first 16 bytes of its key, where most comparisons
// end, and where the line starts in the text, which is also its place in the input.
struct keyed_line {
    uint64_t head[2]; // zero-filled, big-endian: compare as the key's bytes do
    uint64_t start;
};

// The lines of a text ('\n' ends each; the last may lack it), without their newlines, in the
// order of the library's sort keys of their first 59 characters; lines with equal keys keep
// their input order. The lines are sorted in slices, on several threads for a large text, and
// merged as they are taken, so that the sort holds 24 bytes a line beside the text, which
// must outlive it.
class sorted_lines
{
  public:
    sorted_lines(std::string_view text, sort_order order);

    // Yields the next line in order into 'line'; false when every line has been yielded.
    bool next(std::string_view &line);

  private:
    bool before(const keyed_line &a, const keyed_line &b) const;
    bool same_key(const keyed_line &a, const keyed_line &b) const;
    std::string_view line_at(uint64_t start) const;

    std::string_view text_;
    sort_order order_;
    std::vector<std::vector<keyed_line>> slices_; // each sorted, in input order of slices
    std::vector<size_t> taken_;                   // how many lines of each slice were yielded
    std::vector<size_t> heads_;                   // a heap of slices by their next line
    keyed_line last_{};                           // the line yielded last, for 'unique'
    bool any_ = false;                            // whether a line was yielded
};

} // namespace quarn::ifutil

#endif

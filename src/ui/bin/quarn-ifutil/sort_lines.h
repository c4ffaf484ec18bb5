// Interface names in order, as `quarn-ifutil sort` prints them: hardware order, or the order
// of the library's sort key.
#ifndef QUARN_IFUTIL_SORT_LINES_H
#define QUARN_IFUTIL_SORT_LINES_H

#include <quarn/interface_util.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace quarn::ifutil
{

// The library's sort key of the first DESC_NAME_MAX characters of 'name' (a name that holds a
// zero byte ends there), zero-filled to DESC_KEY_SIZE bytes.
std::array<char, DESC_KEY_SIZE> sort_key(std::string_view name);

struct freeing {
    void operator()(void *memory) const;
};
// An array in memory of its own: large ones lie on huge pages where they fill them (a hint,
// which the system may refuse), so that the threads that fill them fault in one page for 512
// small ones, each zeroed in one step, and the process lets them go as fast.
template <typename T> using large_array = std::unique_ptr<T[], freeing>;

// An array of 'count' T, left unset. Throws std::bad_alloc when memory runs out.
void *allocate_large(size_t bytes);
template <typename T> large_array<T> make_large_array(size_t count)
{
    if (count > SIZE_MAX / 2 / sizeof(T))
        throw std::bad_alloc();
    return large_array<T>(static_cast<T *>(allocate_large(count * sizeof(T))));
}

// The 'size' bytes of the regular file open at 'fd', read on several threads for a large
// file (pread, which leaves the file's offset alone), into memory that no one touched before
// them, with room for one byte more behind them; null when a read fails or comes short, which
// a reading in turn then reports. Throws std::bad_alloc when memory runs out.
large_array<char> read_on_threads(int fd, size_t size);

struct sort_order {
    // The order of the sort key, in which description files list their records, instead of
    // hardware order (quarn_ifname_compare's).
    bool key_order = false;
    bool unique = false;  // keep only the first of equal lines: equal keys, or equal names
    bool reverse = false; // highest first; equal lines still in input order
};

// The lines of a text ('\n' ends each; the last may lack it) in the order of the names they
// hold, as read_name_line() reads a line: by quarn_ifname_sort, which reads a name up to a zero
// byte it holds. Equal lines keep their input order: in hardware order those whose names are
// the same text, in key order those whose keys are equal. The lines are found on several
// threads for a large text, and the sort holds 20 bytes a line beside the text, which must
// outlive it, and 24 more while the library sorts. Throws std::length_error for more lines
// than the library sorts at once, std::bad_alloc when memory runs out.
class sorted_lines
{
  public:
    sorted_lines(std::string_view text, sort_order order);

    // Writes the lines in order, each with a newline, to 'out': blocks of them made on
    // several threads for many lines, and written in turn.
    void write(std::FILE *out) const;

  private:
    std::string_view line_of(size_t name) const;
    // Writes the lines of block 'b' of the order, each with a newline, at the start of
    // 'block', which grows to hold them; returns their bytes.
    size_t make_block(size_t b, std::string &block) const;

    std::string_view text_;
    size_t count_ = 0;                   // of the lines, then of order_ (set first)
    large_array<quarn_text_span> names_; // of the lines, in input order
    large_array<uint32_t> order_;        // indices into names_ of the lines to write
};

} // namespace quarn::ifutil

#endif

#include "sort_lines.h"

#include "name_line.h"
#include "ordered_blocks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace quarn::ifutil
{

namespace
{

constexpr size_t min_slice_bytes = size_t{1} << 18; // smaller inputs are not worth a thread
constexpr size_t min_read_bytes = size_t{1} << 20;  // nor smaller reads
constexpr size_t block_lines = size_t{1} << 12;     // lines of output a thread makes at a time
constexpr size_t prefetch_distance = 16;            // lines ahead of the one written, fetched
constexpr size_t short_line = 32;                   // bytes of a line copied in one piece

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the first newline at or behind 'at' of 'text' lies, or where the text ends: lines are
// short, so a loop of its own finds it faster than a call.
size_t line_end(std::string_view text, size_t at)
{
    while (at < text.size() && text[at] != '\n')
        ++at;
    return at;
}

// The bytes that read_name_line() trims or cuts a line at, and the newline that ends it.
constexpr std::array<char, 5> stops = {' ', '\t', '\r', '@', '\n'};
constexpr std::array<bool, 256> trimmed_or_cut = [] {
    std::array<bool, 256> table{};
    for (const char c : stops)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// Where the first of the stops at or behind 'at' of 'text' lies, or where the text ends:
// eight bytes at a time while eight are left, where a word's first byte is its lowest. A word
// xor a stop has a zero byte where the stop is, and the lowest zero byte of a word is the
// lowest that (word - ones) & ~word marks, no byte below it marked.
size_t first_stop(std::string_view text, size_t at)
{
    constexpr uint64_t ones = 0x0101010101010101;
    for (; std::endian::native == std::endian::little && text.size() - at >= 8; at += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, text.data() + at, sizeof bytes);
        uint64_t zeros = 0;
        for (const char stop : stops) {
            const uint64_t word = bytes ^ (ones * static_cast<unsigned char>(stop));
            zeros |= (word - ones) & ~word & (ones << 7);
        }
        if (zeros != 0)
            return at + static_cast<size_t>(std::countr_zero(zeros)) / 8;
    }
    while (at < text.size() && !trimmed_or_cut[static_cast<unsigned char>(text[at])])
        ++at;
    return at;
}

// Where slice 's' of 'slices' begins: at a line start near its share of the text.
size_t slice_begin(std::string_view text, size_t s, size_t slices)
{
    if (s == 0)
        return 0;
    if (s == slices)
        return text.size();
    const size_t newline = text.find('\n', text.size() / slices * s);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

// The names that the lines of 'text' hold, as read_name_line() reads them, as pieces of the
// text: the lines counted, and then read, slice by slice on threads. Their number into
// 'count'.
large_array<quarn_text_span> name_spans(std::string_view text, size_t &count)
{
    const size_t slices = std::clamp<size_t>(text.size() / min_slice_bytes, 1, usable_threads());
    std::vector<size_t> first_line(slices + 1); // of slice s: first_line[s]
    run_each(slices, [&](size_t s) {
        const size_t begin = slice_begin(text, s, slices), end = slice_begin(text, s + 1, slices);
        const auto newlines = std::count(text.begin() + static_cast<ptrdiff_t>(begin),
                                         text.begin() + static_cast<ptrdiff_t>(end), '\n');
        const bool unended = end == text.size() && end > begin && text.back() != '\n';
        first_line[s + 1] = static_cast<size_t>(newlines) + unended;
    });
    for (size_t s = 0; s < slices; ++s)
        first_line[s + 1] += first_line[s];
    count = first_line[slices];
    auto spans = make_large_array<quarn_text_span>(count);
    run_each(slices, [&](size_t s) {
        quarn_text_span *span = spans.get() + first_line[s];
        const size_t end = slice_begin(text, s + 1, slices);
        for (size_t start = slice_begin(text, s, slices); start < end; ++span) {
            // Most lines are the name alone: the first stop is their end.
            const size_t at = first_stop(text, start);
            if (at == text.size() || text[at] == '\n') {
                *span = {start, at - start};
                start = at + 1;
                continue;
            }
            const size_t newline = line_end(text, at);
            const std::string_view name = read_name_line(text.substr(start, newline - start)).name;
            *span = {static_cast<size_t>(name.data() - text.data()), name.size()};
            start = newline + 1;
        }
    });
    return spans;
}

} // namespace

void freeing::operator()(void *memory) const
{
    std::free(memory);
}

void *allocate_large(size_t bytes)
{
    constexpr size_t huge_page = size_t{2} << 20;
    bytes = std::max<size_t>(bytes, 1);
    void *memory =
        bytes < 2 * huge_page
            ? std::malloc(bytes)
            : std::aligned_alloc(huge_page, (bytes + huge_page - 1) / huge_page * huge_page);
    if (memory == nullptr)
        throw std::bad_alloc();
    // Only the pages that the array fills: a huge page past its end would fault in memory that
    // it never uses.
    if (bytes >= 2 * huge_page)
        madvise(memory, bytes / huge_page * huge_page, MADV_HUGEPAGE);
    return memory;
}

large_array<char> read_on_threads(int fd, size_t size)
{
    auto text = make_large_array<char>(size + 1);
    const size_t slices = std::clamp<size_t>(size / min_read_bytes, 1, usable_threads());
    std::atomic<bool> failed{false};
    run_each(slices, [&](size_t s) {
        const size_t end = size / slices * (s + 1) + (s + 1 == slices ? size % slices : 0);
        for (size_t at = size / slices * s; at < end && !failed;) {
            const ssize_t got = pread(fd, text.get() + at, end - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                failed = true;
            at += static_cast<size_t>(std::max<ssize_t>(got, 0));
        }
    });
    return failed ? nullptr : std::move(text);
}

std::array<char, DESC_KEY_SIZE> sort_key(std::string_view name)
{
    char name_buf[DESC_KEY_SIZE] = {};
    std::memcpy(name_buf, name.data(), std::min<size_t>(name.size(), DESC_NAME_MAX));
    std::array<char, DESC_KEY_SIZE> key{};
    char *key_ptr = key.data();
    desc_getkey(name_buf, &key_ptr);
    return key;
}

sorted_lines::sorted_lines(std::string_view text, sort_order order)
    : text_(text), names_(name_spans(text, count_))
{
    order_ = make_large_array<uint32_t>(count_);
    const unsigned flags = (order.key_order ? QUARN_SORT_KEY_ORDER : 0) |
                           (order.reverse ? QUARN_SORT_REVERSE : 0) |
                           (order.unique ? QUARN_SORT_UNIQUE : 0);
    if (quarn_ifname_sort(text.data(), text.size(), names_.get(), count_, flags, order_.get(),
                          &count_) != 0) {
        if (errno == EOVERFLOW)
            throw std::length_error("more lines than " + std::to_string(INT32_MAX));
        throw std::bad_alloc();
    }
}

// The line that holds name 'name': from the blanks before the name back to the line's start,
// and on to its end.
std::string_view sorted_lines::line_of(size_t name) const
{
    size_t start = names_[name].offset;
    while (start > 0 && is_blank(text_[start - 1]))
        --start;
    return text_.substr(start, line_end(text_, names_[name].offset + names_[name].length) - start);
}

size_t sorted_lines::make_block(size_t b, std::string &block) const
{
    size_t used = 0;
    const size_t last = std::min(count_, (b + 1) * block_lines);
    for (size_t k = b * block_lines; k < last; ++k) {
        // The lines and their places lie scattered: fetch a line's place some lines ahead of
        // its turn, and the line itself when its place has come.
        if (k + 2 * prefetch_distance < last)
            __builtin_prefetch(&names_[order_[k + 2 * prefetch_distance]]);
        if (k + prefetch_distance < last)
            __builtin_prefetch(text_.data() + names_[order_[k + prefetch_distance]].offset);
        const std::string_view line = line_of(order_[k]);
        if (block.size() < used + line.size() + 1 + short_line) // room for a short copy too
            block.resize(2 * (used + line.size() + 1 + short_line));
        char *to = block.data() + used;
        // Most lines are short: one copy of a fixed size, which the next line writes over
        // where it reaches past the line, takes the place of a call.
        const auto at = static_cast<size_t>(line.data() - text_.data());
        if (line.size() <= short_line && short_line <= text_.size() - at)
            std::memcpy(to, line.data(), short_line);
        else
            std::memcpy(to, line.data(), line.size());
        to[line.size()] = '\n';
        used += line.size() + 1;
    }
    return used;
}

void sorted_lines::write(std::FILE *out) const
{
    // The blocks of block_lines lines of the order, each made by make_block().
    class blocks final : public block_source
    {
      public:
        explicit blocks(const sorted_lines &lines) : lines_(lines) {}
        bool claim(size_t b, const void *&) override { return b < count(); }
        size_t make(size_t b, const void *, std::string &block) const override
        {
            return lines_.make_block(b, block);
        }
        size_t count() const { return (lines_.count_ + block_lines - 1) / block_lines; }

      private:
        const sorted_lines &lines_;
    } source(*this);
    write_blocks(out, source, std::clamp<size_t>(source.count(), 1, usable_threads()));
}

} // namespace quarn::ifutil

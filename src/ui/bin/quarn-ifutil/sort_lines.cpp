#include "sort_lines.h"

#include "interface_util.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace quarn::ifutil
{

namespace
{

constexpr size_t key_size = 60;
constexpr size_t name_reach = key_size - 1; // only this much of a name makes its key
constexpr unsigned head_bytes = 2 * sizeof(uint64_t);
constexpr size_t min_slice_bytes = size_t{1} << 20; // smaller inputs are not worth a thread
constexpr size_t max_threads = 16;
constexpr size_t small_range = 48; // fewer lines than this are sorted by comparison

uint64_t big_endian_word(const char *bytes)
{
    uint64_t word = 0;
    for (size_t i = 0; i < sizeof word; ++i)
        word = word << 8 | static_cast<unsigned char>(bytes[i]);
    return word;
}

std::string_view line_of(std::string_view text, uint64_t start)
{
    const std::string_view rest = text.substr(start);
    return rest.substr(0, rest.find('\n'));
}

// Byte 'index' (0 to 15) of a line's key head.
unsigned head_byte(const keyed_line &line, unsigned index)
{
    return (line.head[index / 8] >> (56 - 8 * (index % 8))) & 0xff;
}

// Keys hold no zero byte before their end, so a head whose last byte is zero holds the whole
// key, and two keys whose heads are equal either both go on past the head or are equal.
bool head_holds_key(const keyed_line &line)
{
    return (line.head[1] & 0xff) == 0;
}

// How the keys of the lines of one text compare: by their heads, and by the whole keys,
// made again, where the heads are equal and the keys go on.
class key_order
{
  public:
    explicit key_order(std::string_view text) : text_(text) {}

    keyed_line make(uint64_t start) const
    {
        const std::array<char, key_size> key = sort_key(line_of(text_, start));
        return {{big_endian_word(key.data()), big_endian_word(key.data() + 8)}, start};
    }

    int compare(const keyed_line &a, const keyed_line &b) const
    {
        for (size_t i = 0; i < 2; ++i)
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i] ? -1 : 1;
        if (head_holds_key(a))
            return 0;
        return std::memcmp(sort_key(line_of(text_, a.start)).data(),
                           sort_key(line_of(text_, b.start)).data(), key_size);
    }

    // The lowest key first; equal keys in input order.
    bool less(const keyed_line &a, const keyed_line &b) const
    {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.start < b.start;
    }

  private:
    std::string_view text_;
};

bool earlier(const keyed_line &a, const keyed_line &b)
{
    return a.start < b.start;
}

// Lines whose heads agree: those whose keys are all one go in input order, others by
// comparison of the whole keys.
void sort_equal_heads(keyed_line *first, keyed_line *last, const key_order &keys)
{
    const bool one_key = std::all_of(
        first + 1, last, [&](const keyed_line &line) { return keys.compare(*first, line) == 0; });
    if (one_key)
        std::sort(first, last, earlier);
    else
        std::sort(first, last, [&](const auto &a, const auto &b) { return keys.less(a, b); });
}

// Sorts [first, last), whose heads agree before byte 'index', by key and then input order:
// a radix sort in place on the head's bytes, one byte a pass, each bucket on its own. A
// bucket of zero bytes holds keys that ended there: they are equal.
void radix_sort(keyed_line *first, keyed_line *last, unsigned index, const key_order &keys)
{
    for (;; ++index) {
        const auto n = static_cast<size_t>(last - first);
        if (n < 2)
            return;
        if (index == head_bytes)
            return sort_equal_heads(first, last, keys);
        if (n < small_range) {
            std::sort(first, last, [&](const auto &a, const auto &b) { return keys.less(a, b); });
            return;
        }
        std::array<size_t, 257> bound{}; // bucket b is [bound[b], bound[b + 1])
        for (const keyed_line *line = first; line != last; ++line)
            ++bound[head_byte(*line, index) + 1];
        if (bound[1] == n) // all ended here
            return std::sort(first, last, earlier);
        if (std::find(bound.begin() + 2, bound.end(), n) != bound.end())
            continue; // one byte for all: on to the next
        for (size_t b = 1; b < bound.size(); ++b)
            bound[b] += bound[b - 1];
        // Each line goes to the next free place of its bucket, the line there moving on in
        // its turn, until every bucket is full.
        std::array<size_t, 256> next;
        std::copy_n(bound.begin(), next.size(), next.begin());
        for (unsigned b = 0; b < 256; ++b) {
            while (next[b] < bound[b + 1]) {
                keyed_line moving = first[next[b]];
                for (unsigned to = head_byte(moving, index); to != b; to = head_byte(moving, index))
                    std::swap(moving, first[next[to]++]);
                first[next[b]++] = moving;
            }
        }
        std::sort(first, first + bound[1], earlier);
        for (unsigned b = 1; b < 256; ++b)
            radix_sort(first + bound[b], first + bound[b + 1], index + 1, keys);
        return;
    }
}

// The highest key first, equal keys still in input order: the lowest-first order turned
// round, each run of equal keys turned back.
void turn_round(std::vector<keyed_line> &lines, const key_order &keys)
{
    std::reverse(lines.begin(), lines.end());
    for (auto run = lines.begin(); run != lines.end();) {
        auto end = run + 1;
        while (end != lines.end() && keys.compare(*run, *end) == 0)
            ++end;
        std::reverse(run, end);
        run = end;
    }
}

// The lines that start in [begin, end) of 'text', which begin and end at line starts.
std::vector<keyed_line> sorted_slice(std::string_view text, size_t begin, size_t end,
                                     const key_order &keys, bool reverse)
{
    const size_t count =
        static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(begin),
                                       text.begin() + static_cast<ptrdiff_t>(end), '\n'));
    std::vector<keyed_line> lines;
    lines.reserve(count + 1);
    for (size_t start = begin; start < end;) {
        lines.push_back(keys.make(start));
        const size_t newline = text.find('\n', start);
        start = newline == std::string_view::npos ? end : newline + 1;
    }
    radix_sort(lines.data(), lines.data() + lines.size(), 0, keys);
    if (reverse)
        turn_round(lines, keys);
    return lines;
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

// Runs task(0) to task(count - 1), each on a thread of its own but the last, which runs on
// this one.
template <typename Task> void run_each(size_t count, Task task)
{
    std::vector<std::thread> workers;
    for (size_t i = 0; i + 1 < count; ++i)
        workers.emplace_back(task, i);
    if (count > 0)
        task(count - 1);
    for (std::thread &worker : workers)
        worker.join();
}

} // namespace

std::array<char, key_size> sort_key(std::string_view name)
{
    char name_buf[key_size] = {};
    std::memcpy(name_buf, name.data(), std::min(name.size(), name_reach));
    std::array<char, key_size> key{};
    char *key_ptr = key.data();
    desc_getkey(name_buf, &key_ptr);
    return key;
}

sorted_lines::sorted_lines(std::string_view text, sort_order order) : text_(text), order_(order)
{
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, max_threads);
    const size_t slices = std::clamp<size_t>(text.size() / min_slice_bytes, 1, threads);
    slices_.resize(slices);
    const key_order keys(text);
    run_each(slices, [&](size_t s) {
        slices_[s] = sorted_slice(text, slice_begin(text, s, slices),
                                  slice_begin(text, s + 1, slices), keys, order.reverse);
    });
    taken_.assign(slices, 0);
    for (size_t s = 0; s < slices; ++s)
        if (!slices_[s].empty())
            heads_.push_back(s);
    const auto later = [this](size_t a, size_t b) {
        return before(slices_[b][taken_[b]], slices_[a][taken_[a]]);
    };
    std::make_heap(heads_.begin(), heads_.end(), later);
}

bool sorted_lines::before(const keyed_line &a, const keyed_line &b) const
{
    const int c = key_order(text_).compare(a, b);
    if (c != 0)
        return order_.reverse ? c > 0 : c < 0;
    return a.start < b.start;
}

bool sorted_lines::same_key(const keyed_line &a, const keyed_line &b) const
{
    return key_order(text_).compare(a, b) == 0;
}

std::string_view sorted_lines::line_at(uint64_t start) const
{
    return line_of(text_, start);
}

bool sorted_lines::next(std::string_view &line)
{
    const auto later = [this](size_t a, size_t b) {
        return before(slices_[b][taken_[b]], slices_[a][taken_[a]]);
    };
    while (!heads_.empty()) {
        std::pop_heap(heads_.begin(), heads_.end(), later);
        const size_t s = heads_.back();
        const keyed_line taken = slices_[s][taken_[s]++];
        if (taken_[s] < slices_[s].size())
            std::push_heap(heads_.begin(), heads_.end(), later);
        else
            heads_.pop_back();
        if (order_.unique && any_ && same_key(last_, taken))
            continue;
        last_ = taken;
        any_ = true;
        line = line_at(taken.start);
        return true;
    }
    return false;
}

} // namespace quarn::ifutil

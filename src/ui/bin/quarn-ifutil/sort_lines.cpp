#include "sort_lines.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quarn::ifutil
{

namespace
{

constexpr unsigned head_bytes = 2 * sizeof(uint64_t);
constexpr size_t min_slice_bytes = size_t{1} << 20; // smaller inputs are not worth a thread
constexpr size_t max_threads = 16;
constexpr size_t small_range = 48;       // fewer lines than this are sorted by comparison
constexpr size_t prefetch_distance = 16; // lines ahead of the one yielded, of the text fetched

// Where a line lies: its start in the high bits, its length (or long_line for one that long
// or longer, whose end is looked for) in the low ones. Places order as starts do.
constexpr unsigned length_bits = 24;
constexpr uint64_t long_line = (uint64_t{1} << length_bits) - 1;
constexpr uint64_t max_text_bytes = uint64_t{1} << (64 - length_bits);
constexpr uint64_t gone = UINT64_MAX; // never a place: starts stay below the last of 40 bits

uint64_t line_place(uint64_t start, uint64_t length)
{
    return start << length_bits | std::min(length, long_line);
}

uint64_t big_endian_word(const char *bytes)
{
    uint64_t word = 0;
    for (size_t i = 0; i < sizeof word; ++i)
        word = word << 8 | static_cast<unsigned char>(bytes[i]);
    return word;
}

std::string_view line_at(std::string_view text, uint64_t place)
{
    const uint64_t start = place >> length_bits, length = place & long_line;
    if (length < long_line)
        return text.substr(start, length);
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
class key_comparison
{
  public:
    explicit key_comparison(std::string_view text) : text_(text) {}

    keyed_line make(std::string_view line, uint64_t place) const
    {
        const std::array<char, DESC_KEY_SIZE> key = sort_key(line);
        return {{big_endian_word(key.data()), big_endian_word(key.data() + 8)}, place};
    }

    int compare(const keyed_line &a, const keyed_line &b) const
    {
        for (size_t i = 0; i < 2; ++i)
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i] ? -1 : 1;
        if (head_holds_key(a))
            return 0;
        return std::memcmp(sort_key(line_at(text_, a.place)).data(),
                           sort_key(line_at(text_, b.place)).data(), DESC_KEY_SIZE);
    }

    // The lowest key first; equal keys in input order.
    bool less(const keyed_line &a, const keyed_line &b) const
    {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.place < b.place;
    }

  private:
    std::string_view text_;
};

bool earlier(const keyed_line &a, const keyed_line &b)
{
    return a.place < b.place;
}

// Lines whose heads agree: those whose keys are all one go in input order, others by
// comparison of the whole keys.
void sort_equal_heads(keyed_line *first, keyed_line *last, const key_comparison &keys)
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
void radix_sort(keyed_line *first, keyed_line *last, unsigned index, const key_comparison &keys)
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
void turn_round(std::vector<keyed_line> &lines, const key_comparison &keys)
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
                                     const key_comparison &keys, bool reverse)
{
    const size_t count =
        static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(begin),
                                       text.begin() + static_cast<ptrdiff_t>(end), '\n'));
    std::vector<keyed_line> lines;
    lines.reserve(count + 1);
    for (size_t start = begin; start < end;) {
        const size_t newline = std::min(text.find('\n', start), end);
        lines.push_back(
            keys.make(text.substr(start, newline - start), line_place(start, newline - start)));
        start = newline + 1;
    }
    radix_sort(lines.data(), lines.data() + lines.size(), 0, keys);
    if (reverse)
        turn_round(lines, keys);
    return lines;
}

// The processors this process may run on (as taskset or a container's CPU set leave it),
// which can be fewer than the machine has online.
size_t usable_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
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
// this one, as do the tasks for which no thread can be started.
template <typename Task> void run_each(size_t count, Task task)
{
    std::vector<std::thread> workers;
    size_t started = 0;
    try {
        for (; started + 1 < count; ++started)
            workers.emplace_back(task, started);
    } catch (const std::system_error &) {
    }
    for (size_t i = started; i < count; ++i)
        task(i);
    for (std::thread &worker : workers)
        worker.join();
}

// The comparison of the final order, among lines of all slices.
struct final_order {
    const key_comparison &keys;
    bool reverse;

    bool operator()(const keyed_line &a, const keyed_line &b) const
    {
        const int c = keys.compare(a, b);
        if (c != 0)
            return reverse ? c > 0 : c < 0;
        return a.place < b.place;
    }
};

// The sorted slices cut into 'parts' shares of the final order: lines of share j come before
// those of share j + 1. The cuts are lines picked at even steps from every slice, so that the
// shares come out near even whatever order the input was in. cut[s][j] is where share j
// begins in slice s.
std::vector<std::vector<size_t>> cut_into_shares(const std::vector<std::vector<keyed_line>> &slices,
                                                 size_t parts, const final_order &order)
{
    std::vector<keyed_line> samples;
    for (const auto &slice : slices)
        for (size_t k = 1; k < parts && !slice.empty(); ++k)
            samples.push_back(slice[slice.size() * k / parts]);
    std::sort(samples.begin(), samples.end(), order);
    std::vector<std::vector<size_t>> cut;
    for (const auto &slice : slices) {
        std::vector<size_t> at = {0};
        for (size_t j = 1; j < parts; ++j) {
            if (samples.empty()) {
                at.push_back(slice.size());
                continue;
            }
            const keyed_line &edge = samples[samples.size() * j / parts];
            at.push_back(static_cast<size_t>(
                std::partition_point(slice.begin(), slice.end(),
                                     [&](const keyed_line &line) { return order(line, edge); }) -
                slice.begin()));
        }
        at.push_back(slice.size());
        cut.push_back(std::move(at));
    }
    return cut;
}

// Merges share 'j' of the slices into 'out': the places of its lines in order, with 'gone'
// for a line whose key the line before it in the share has, when 'unique'. Returns the share's
// first and last lines (none for an empty share).
std::pair<keyed_line, keyed_line> merge_share(const std::vector<std::vector<keyed_line>> &slices,
                                              const std::vector<std::vector<size_t>> &cut, size_t j,
                                              const final_order &order, bool unique, uint64_t *out)
{
    std::vector<std::pair<const keyed_line *, const keyed_line *>> runs; // a heap, by next line
    for (size_t s = 0; s < slices.size(); ++s)
        if (cut[s][j] < cut[s][j + 1])
            runs.emplace_back(slices[s].data() + cut[s][j], slices[s].data() + cut[s][j + 1]);
    const auto later = [&order](const auto &a, const auto &b) { return order(*b.first, *a.first); };
    std::make_heap(runs.begin(), runs.end(), later);
    keyed_line first{}, last{};
    for (size_t n = 0; !runs.empty(); ++n) {
        std::pop_heap(runs.begin(), runs.end(), later);
        const keyed_line line = *runs.back().first++;
        if (runs.back().first != runs.back().second)
            std::push_heap(runs.begin(), runs.end(), later);
        else
            runs.pop_back();
        const bool repeat = unique && n > 0 && order.keys.compare(last, line) == 0;
        out[n] = repeat ? gone : line.place;
        first = n == 0 ? line : first;
        last = line;
    }
    return {first, last};
}

} // namespace

std::array<char, DESC_KEY_SIZE> sort_key(std::string_view name)
{
    char name_buf[DESC_KEY_SIZE] = {};
    std::memcpy(name_buf, name.data(), std::min<size_t>(name.size(), DESC_NAME_MAX));
    std::array<char, DESC_KEY_SIZE> key{};
    char *key_ptr = key.data();
    desc_getkey(name_buf, &key_ptr);
    return key;
}

sorted_lines::sorted_lines(std::string_view text, sort_order order) : text_(text)
{
    if (text.size() >= max_text_bytes - 1)
        throw std::length_error("input beyond 1 TiB");
    const size_t threads = std::clamp<size_t>(usable_processors(), 1, max_threads);
    const size_t slices = std::clamp<size_t>(text.size() / min_slice_bytes, 1, threads);
    const key_comparison keys(text);
    std::vector<std::vector<keyed_line>> sorted(slices);
    run_each(slices, [&](size_t s) {
        sorted[s] = sorted_slice(text, slice_begin(text, s, slices),
                                 slice_begin(text, s + 1, slices), keys, order.reverse);
    });

    const final_order final{keys, order.reverse};
    const auto cut = cut_into_shares(sorted, slices, final);
    std::vector<size_t> share_start = {0}; // in places_, share j starts at share_start[j]
    for (size_t j = 0; j < slices; ++j) {
        size_t size = 0;
        for (size_t s = 0; s < slices; ++s)
            size += cut[s][j + 1] - cut[s][j];
        share_start.push_back(share_start.back() + size);
    }
    // Left unset here: each share's thread writes (and so first touches) its own part.
    count_ = share_start.back();
    places_ = std::make_unique_for_overwrite<uint64_t[]>(count_);
    std::vector<std::pair<keyed_line, keyed_line>> ends(slices);
    run_each(slices, [&](size_t j) {
        ends[j] = merge_share(sorted, cut, j, final, order.unique, places_.get() + share_start[j]);
    });
    // A share's first line repeats the key of the last line before it in another share.
    const keyed_line *before = nullptr;
    for (size_t j = 0; j < slices; ++j) {
        if (share_start[j] == share_start[j + 1])
            continue;
        if (order.unique && before != nullptr && keys.compare(*before, ends[j].first) == 0)
            places_[share_start[j]] = gone;
        before = &ends[j].second;
    }
}

bool sorted_lines::next(std::string_view &line)
{
    while (next_ < count_) {
        // The lines lie scattered over the text: fetch one some lines ahead of its turn.
        if (next_ + prefetch_distance < count_ && places_[next_ + prefetch_distance] != gone)
            __builtin_prefetch(text_.data() + (places_[next_ + prefetch_distance] >> length_bits));
        const uint64_t place = places_[next_++];
        if (place == gone)
            continue;
        line = line_at(text_, place);
        return true;
    }
    return false;
}

} // namespace quarn::ifutil

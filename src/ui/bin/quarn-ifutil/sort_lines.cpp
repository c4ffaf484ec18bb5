#include "sort_lines.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace quarn::ifutil
{

namespace
{

constexpr size_t head_size = 2 * sizeof(uint64_t);

// One line's key as the sort compares it: most comparisons end within the head, in the
// record itself. Keys hold no zero byte before their end, so two keys whose heads are equal
// either both go on past the head or are equal.
struct keyed_line {
    uint64_t head[2]; // the key's first 16 bytes, zero-filled, big-endian: compare as they do
    uint32_t tail;    // where the key's bytes behind the head start in the tail store
    uint32_t line;    // the line's place in the input
};

uint64_t big_endian_word(const char *bytes)
{
    uint64_t word = 0;
    for (size_t i = 0; i < sizeof word; ++i)
        word = word << 8 | static_cast<unsigned char>(bytes[i]);
    return word;
}

class key_store
{
  public:
    explicit key_store(size_t expected_bytes) { tails_.reserve(expected_bytes); }

    keyed_line add(std::string_view name, uint32_t line)
    {
        const std::array<char, DESC_KEY_SIZE> whole_key = sort_key(name);
        const char *key = whole_key.data();
        keyed_line k{{big_endian_word(key), big_endian_word(key + sizeof(uint64_t))}, 0, line};
        if (key[head_size - 1] != '\0') {
            if (tails_.size() > std::numeric_limits<uint32_t>::max() - DESC_KEY_SIZE)
                throw std::length_error("sort keys beyond 4 GiB");
            k.tail = static_cast<uint32_t>(tails_.size());
            tails_.append(key + head_size);
            tails_.push_back('\0');
        }
        return k;
    }

    int compare(const keyed_line &a, const keyed_line &b) const
    {
        for (size_t i = 0; i < 2; ++i)
            if (a.head[i] != b.head[i])
                return a.head[i] < b.head[i] ? -1 : 1;
        if ((a.head[1] & 0xff) == 0)
            return 0;
        return std::strcmp(tails_.data() + a.tail, tails_.data() + b.tail);
    }

  private:
    std::string tails_;
};

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more lines than 32 bits count");
    return lines;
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

// Sorts 'v' by 'less' on several threads: each sorts a slice, then neighbouring slices are
// merged, pairs at a time, until one is left. 'less' is a total order, so the result is the
// one a single std::sort gives. Inputs too small to be worth a thread stay on this one.
template <typename Less> void parallel_sort(std::vector<keyed_line> &v, Less less)
{
    constexpr size_t min_slice = 1 << 16;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t slices = std::min(threads, std::max<size_t>(1, v.size() / min_slice));
    const auto at = [&v](size_t i) { return v.begin() + static_cast<ptrdiff_t>(i); };

    std::vector<size_t> bounds; // slice s is [bounds[s], bounds[s + 1])
    for (size_t s = 0; s <= slices; ++s)
        bounds.push_back(v.size() * s / slices);
    run_each(slices, [&](size_t s) { std::sort(at(bounds[s]), at(bounds[s + 1]), less); });

    while (bounds.size() > 2) {
        run_each((bounds.size() - 1) / 2, [&](size_t p) {
            std::inplace_merge(at(bounds[2 * p]), at(bounds[2 * p + 1]), at(bounds[2 * p + 2]),
                               less);
        });
        std::vector<size_t> merged; // every other bound is gone; an odd last slice stays
        for (size_t i = 0; i < bounds.size(); i += 2)
            merged.push_back(bounds[i]);
        if (merged.back() != bounds.back())
            merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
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

std::vector<std::string_view> sort_lines(std::string_view text, sort_order order)
{
    const std::vector<std::string_view> lines = split_lines(text);
    key_store keys(text.size());
    std::vector<keyed_line> keyed;
    keyed.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        keyed.push_back(keys.add(lines[i], static_cast<uint32_t>(i)));

    parallel_sort(keyed, [&](const keyed_line &a, const keyed_line &b) {
        const int c = keys.compare(a, b);
        if (c != 0)
            return order.reverse ? c > 0 : c < 0;
        return a.line < b.line;
    });

    std::vector<std::string_view> sorted;
    sorted.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        if (!order.unique || i == 0 || keys.compare(keyed[i - 1], keyed[i]) != 0)
            sorted.push_back(lines[keyed[i].line]);
    return sorted;
}

} // namespace quarn::ifutil

#include "sort_lines.h"

#include "name_line.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

namespace quarn::ifutil
{

namespace
{

constexpr size_t min_slice_bytes = size_t{1} << 20; // smaller inputs are not worth a thread
constexpr size_t max_threads = 16;
constexpr size_t small_range = 128;      // fewer lines than this are sorted by comparison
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

// The name that the line at 'place' holds, as read_name_line() reads it: lines order by it.
std::string_view name_at(std::string_view text, uint64_t place)
{
    return read_name_line(line_at(text, place)).name;
}

// Byte 'index' (0 to 15) of a line's head.
unsigned head_byte(const keyed_line &line, unsigned index)
{
    return (line.head[index / 8] >> (56 - 8 * (index % 8))) & 0xff;
}

int compare_heads(const keyed_line &a, const keyed_line &b)
{
    for (size_t i = 0; i < 2; ++i)
        if (a.head[i] != b.head[i])
            return a.head[i] < b.head[i] ? -1 : 1;
    return 0;
}

// Keys hold no zero byte before their end, so a head whose last byte is zero holds the whole
// key, and two keys whose heads are equal either both go on past the head or are equal.
bool head_holds_key(const keyed_line &line)
{
    return (line.head[1] & 0xff) == 0;
}

// The order of the sort keys of the lines of one text: by their heads, and by the whole keys,
// made again, where the heads are equal and the keys go on.
class key_comparison
{
  public:
    // A key ends at its first zero byte: lines whose heads are zero from a byte on have equal
    // keys.
    static constexpr bool zero_byte_ends_line = true;

    explicit key_comparison(std::string_view text) : text_(text) {}

    keyed_line make(std::string_view line, uint64_t place) const
    {
        const std::array<char, DESC_KEY_SIZE> key = sort_key(read_name_line(line).name);
        return {{big_endian_word(key.data()), big_endian_word(key.data() + 8)}, place};
    }

    int compare(const keyed_line &a, const keyed_line &b) const
    {
        if (const int c = compare_heads(a, b); c != 0 || head_holds_key(a))
            return c;
        return std::memcmp(sort_key(name_at(text_, a.place)).data(),
                           sort_key(name_at(text_, b.place)).data(), DESC_KEY_SIZE);
    }

  private:
    std::string_view text_;
};

// A line as a C string, for the library's calls, which read it up to its first zero byte:
// on the stack when it is short, on the heap otherwise.
class line_copy
{
  public:
    explicit line_copy(std::string_view line)
    {
        if (line.size() >= sizeof small_) {
            large_ = std::make_unique_for_overwrite<char[]>(line.size() + 1);
            text_ = large_.get();
        }
        std::memcpy(text_, line.data(), line.size());
        text_[line.size()] = '\0';
    }
    line_copy(const line_copy &) = delete;
    line_copy &operator=(const line_copy &) = delete;

    const char *c_str() const { return text_; }

  private:
    char small_[128];
    std::unique_ptr<char[]> large_;
    char *text_ = small_;
};

// A head of fields packed from its top bit down.
class head_writer
{
  public:
    static constexpr unsigned head_bits = 128;

    // Writes 'value', which fits 'bits' bits (1 to 32); the fields written so far leave room
    // for it.
    void put(uint64_t value, unsigned bits)
    {
        used_ += bits;
        const unsigned shift = head_bits - used_; // of the value's lowest bit
        if (shift >= 64) {
            head_[0] |= value << (shift - 64);
            return;
        }
        head_[1] |= value << shift;
        if (shift + bits > 64)
            head_[0] |= value >> (64 - shift);
    }

    // Writes 'value' in 'bits' bits, or their largest number for a value as large or
    // larger, and returns false then: that number stands for every larger value too, so
    // nothing written behind it could be compared. Writes nothing and returns false when the
    // head has no room for 'bits' bits.
    bool put_saturated(uint64_t value, unsigned bits)
    {
        if (room() < bits)
            return false;
        const uint64_t largest = (uint64_t{1} << bits) - 1;
        put(std::min(value, largest), bits);
        return value < largest;
    }

    // Writes the kind 'kind', 7 bits a character, and a zero behind it, so that a kind that is
    // the start of another comes first. Returns false when the head has no room for all of
    // it: where it ends is then unknown.
    bool put_kind(std::string_view kind)
    {
        for (const char c : kind) {
            if (room() < ascii_bits)
                return false;
            put(static_cast<unsigned char>(c), ascii_bits);
        }
        return put_saturated(0, ascii_bits);
    }

    // Writes the first 'slots' bytes of 'text', 8 bits each, zeros behind a shorter text.
    void put_bytes(std::string_view text, unsigned slots)
    {
        for (unsigned i = 0; i < slots; ++i)
            put(i < text.size() ? static_cast<unsigned char>(text[i]) : 0, 8);
    }

    const uint64_t *head() const { return head_; }

  private:
    unsigned room() const { return head_bits - used_; }

    static constexpr unsigned ascii_bits = 7; // kinds are ASCII letters and digits
    uint64_t head_[2] = {};
    unsigned used_ = 0;
};

// The widths of the fields of a head in hardware order. Each is a number's value, or an
// optional number's value + 1 and 0 for none, as quarn_ifname_compare puts none first.
constexpr unsigned form_bits = 2;
constexpr unsigned fpc_bits = 8, pic_bits = 5, port_bits = 10;
constexpr unsigned channel_bits = 10, head_channels = 2; // and 1 bit: more channels
constexpr unsigned unit_bits = 17, suffix_bits = 2;
constexpr unsigned device_number_bits = 32, device_unit_bits = 32;
constexpr unsigned other_bytes = 15;
static_assert(form_bits + fpc_bits + pic_bits + port_bits + head_channels * channel_bits + 1 +
                      unit_bits <=
                  head_writer::head_bits,
              "a positional name's numbers fit the head");
static_assert(form_bits + 8 * other_bytes <= head_writer::head_bits);

uint64_t optional_number(uint32_t present, uint32_t value)
{
    return present != 0 ? uint64_t{value} + 1 : 0;
}

// FPC, PIC, port, channels, unit, kind and suffix, as far as they fit.
void put_positional(const quarn_ifname &n, std::string_view kind, head_writer &w)
{
    if (!w.put_saturated(n.fpc, fpc_bits) || !w.put_saturated(n.pic, pic_bits) ||
        !w.put_saturated(n.port, port_bits))
        return;
    for (uint32_t i = 0; i < head_channels; ++i)
        if (!w.put_saturated(optional_number(i < n.channel_count, n.channels[i]), channel_bits))
            return;
    const bool more_channels = n.channel_count > head_channels;
    w.put(more_channels, 1);
    if (!more_channels && w.put_saturated(optional_number(n.has_unit, n.unit), unit_bits) &&
        w.put_kind(kind))
        w.put_saturated(n.suffix, suffix_bits);
}

// Letters, device number and unit, as far as they fit.
void put_device(const quarn_ifname &n, std::string_view kind, head_writer &w)
{
    if (w.put_kind(kind) &&
        w.put_saturated(optional_number(n.has_device, n.device), device_number_bits))
        w.put_saturated(optional_number(n.has_unit, n.unit), device_unit_bits);
}

// Hardware order of the lines of one text: by heads of the fields of the names, which
// quarn_ifname_parse reads, and by quarn_ifname_compare where the heads are equal. A head
// holds the form, then the fields in the order in which quarn_ifname_compare compares them,
// each at most the largest number of its width. A field at that number stands for it and
// every larger one, and ends the head: so heads that differ order as their names do, and
// names whose heads are equal may still differ behind them.
class name_comparison
{
  public:
    static constexpr bool zero_byte_ends_line = false; // a zero is a field's value

    explicit name_comparison(std::string_view text) : text_(text) {}

    keyed_line make(std::string_view whole_line, uint64_t place) const
    {
        const std::string_view line = read_name_line(whole_line).name;
        const line_copy name(line);
        quarn_ifname n{};
        n.size = sizeof n;
        quarn_ifname_parse(name.c_str(), &n); // fails only for a null name or a wrong size
        head_writer w;
        w.put(n.form, form_bits);
        // The kind lies within the name as the parser read it, up to a zero byte.
        const std::string_view kind = line.substr(n.kind_offset, n.kind_length);
        if (n.form == QUARN_IFNAME_POSITIONAL)
            put_positional(n, kind, w);
        else if (n.form == QUARN_IFNAME_DEVICE)
            put_device(n, kind, w);
        else
            w.put_bytes(line.substr(0, line.find('\0')), other_bytes);
        return {{w.head()[0], w.head()[1]}, place};
    }

    int compare(const keyed_line &a, const keyed_line &b) const
    {
        const int c = compare_heads(a, b);
        return c != 0 ? c : compare_names(a, b);
    }

  private:
    // Names whose heads are equal, in full. The same text is the same name, without a call.
    [[gnu::noinline]] int compare_names(const keyed_line &a, const keyed_line &b) const
    {
        const std::string_view line_a = name_at(text_, a.place), line_b = name_at(text_, b.place);
        if (line_a == line_b)
            return 0;
        const line_copy name_a(line_a), name_b(line_b);
        return quarn_ifname_compare(name_a.c_str(), name_b.c_str());
    }

    std::string_view text_;
};

// The lowest line first; equal lines in input order.
template <typename Order>
[[gnu::always_inline]] inline bool less(const Order &order, const keyed_line &a,
                                        const keyed_line &b)
{
    const int c = order.compare(a, b);
    return c != 0 ? c < 0 : a.place < b.place;
}

bool earlier(const keyed_line &a, const keyed_line &b)
{
    return a.place < b.place;
}

// Lines whose heads agree: those that are all equal go in input order, others by the whole
// comparison.
template <typename Order>
void sort_equal_heads(keyed_line *first, keyed_line *last, const Order &order)
{
    const bool all_equal = std::all_of(
        first + 1, last, [&](const keyed_line &line) { return order.compare(*first, line) == 0; });
    if (all_equal)
        std::sort(first, last, earlier);
    else
        std::sort(first, last, [&](const auto &a, const auto &b) { return less(order, a, b); });
}

// Sorts [first, last), whose heads agree before byte 'index', by 'order' and then input order:
// a radix sort in place on the head's bytes, one byte a pass, each bucket on its own. In key
// order a bucket of zero bytes holds keys that ended there: they are equal.
template <typename Order>
void radix_sort(keyed_line *first, keyed_line *last, unsigned index, const Order &order)
{
    constexpr unsigned head_bytes = sizeof keyed_line::head;
    for (;; ++index) {
        const auto n = static_cast<size_t>(last - first);
        if (n < 2)
            return;
        if (index == head_bytes)
            return sort_equal_heads(first, last, order);
        if (n < small_range) {
            std::sort(first, last, [&](const auto &a, const auto &b) { return less(order, a, b); });
            return;
        }
        std::array<size_t, 257> bound{}; // bucket b is [bound[b], bound[b + 1])
        for (const keyed_line *line = first; line != last; ++line)
            ++bound[head_byte(*line, index) + 1];
        if (Order::zero_byte_ends_line && bound[1] == n) // all ended here
            return std::sort(first, last, earlier);
        if (std::find(bound.begin() + 1, bound.end(), n) != bound.end())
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
        const unsigned first_bucket = Order::zero_byte_ends_line ? 1 : 0;
        if (Order::zero_byte_ends_line)
            std::sort(first, first + bound[1], earlier);
        for (unsigned b = first_bucket; b < 256; ++b)
            if (bound[b + 1] - bound[b] > 1)
                radix_sort(first + bound[b], first + bound[b + 1], index + 1, order);
        return;
    }
}

// The highest line first, equal lines still in input order: the lowest-first order turned
// round, each run of equal lines turned back.
template <typename Order> void turn_round(std::vector<keyed_line> &lines, const Order &order)
{
    std::reverse(lines.begin(), lines.end());
    for (auto run = lines.begin(); run != lines.end();) {
        auto end = run + 1;
        while (end != lines.end() && order.compare(*run, *end) == 0)
            ++end;
        std::reverse(run, end);
        run = end;
    }
}

// The lines that start in [begin, end) of 'text', which begin and end at line starts.
template <typename Order>
std::vector<keyed_line> sorted_slice(std::string_view text, size_t begin, size_t end,
                                     const Order &order, bool reverse)
{
    const size_t count =
        static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(begin),
                                       text.begin() + static_cast<ptrdiff_t>(end), '\n'));
    std::vector<keyed_line> lines;
    lines.reserve(count + 1);
    for (size_t start = begin; start < end;) {
        const size_t newline = std::min(text.find('\n', start), end);
        lines.push_back(
            order.make(text.substr(start, newline - start), line_place(start, newline - start)));
        start = newline + 1;
    }
    radix_sort(lines.data(), lines.data() + lines.size(), 0, order);
    if (reverse)
        turn_round(lines, order);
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
template <typename Order> struct final_order {
    const Order &order;
    bool reverse;

    bool operator()(const keyed_line &a, const keyed_line &b) const
    {
        const int c = order.compare(a, b);
        if (c != 0)
            return reverse ? c > 0 : c < 0;
        return a.place < b.place;
    }
};

// The sorted slices cut into 'parts' shares of the final order: lines of share j come before
// those of share j + 1. The cuts are lines picked at even steps from every slice, so that the
// shares come out near even whatever order the input was in. cut[s][j] is where share j
// begins in slice s.
template <typename Final>
std::vector<std::vector<size_t>> cut_into_shares(const std::vector<std::vector<keyed_line>> &slices,
                                                 size_t parts, const Final &order)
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

using run = std::pair<const keyed_line *, const keyed_line *>; // the lines left of a run

// Sorted runs merged by a tournament: each inner node keeps the run that lost the match
// there, so that the next line costs one match a level, from the last winner's leaf up.
template <typename Final> class tournament
{
  public:
    tournament(std::vector<run> runs, const Final &final)
        : runs_(std::move(runs)), final_(final),
          leaves_(std::bit_ceil(std::max<size_t>(runs_.size(), 1)))
    {
        runs_.resize(leaves_); // used-up runs fill the leaves
        loser_.resize(leaves_);
        loser_[0] = build(1); // the node above the top keeps the winner
    }

    // Yields the next line in order into 'line'; false when every run is used up.
    bool next(keyed_line &line)
    {
        size_t winner = loser_[0];
        run &r = runs_[winner];
        if (r.first == r.second)
            return false;
        line = *r.first++;
        for (size_t node = (winner + leaves_) / 2; node > 0; node /= 2)
            if (wins(loser_[node], winner))
                std::swap(loser_[node], winner);
        loser_[0] = winner;
        return true;
    }

  private:
    // Whether run 'a' gives its line before run 'b': a used-up run never does.
    bool wins(size_t a, size_t b) const
    {
        if (runs_[a].first == runs_[a].second)
            return false;
        return runs_[b].first == runs_[b].second || final_(*runs_[a].first, *runs_[b].first);
    }

    // The winner of the matches below 'node', whose losers it keeps.
    size_t build(size_t node)
    {
        if (node >= leaves_)
            return node - leaves_;
        const size_t a = build(2 * node), b = build(2 * node + 1);
        const bool a_wins = wins(a, b);
        loser_[node] = a_wins ? b : a;
        return a_wins ? a : b;
    }

    std::vector<run> runs_;
    const Final &final_;
    size_t leaves_;
    std::vector<size_t> loser_;
};

// Merges share 'j' of the slices into 'out': the places of its lines in order, with 'gone'
// for a line equal to the line before it in the share, when 'unique'. Returns the share's
// first and last lines (none for an empty share).
template <typename Final>
std::pair<keyed_line, keyed_line> merge_share(const std::vector<std::vector<keyed_line>> &slices,
                                              const std::vector<std::vector<size_t>> &cut, size_t j,
                                              const Final &final, bool unique, uint64_t *out)
{
    std::vector<run> runs;
    for (size_t s = 0; s < slices.size(); ++s)
        runs.emplace_back(slices[s].data() + cut[s][j], slices[s].data() + cut[s][j + 1]);
    tournament<Final> merged(std::move(runs), final);
    keyed_line first{}, last{};
    keyed_line line;
    for (size_t n = 0; merged.next(line); ++n) {
        const bool repeat = unique && n > 0 && final.order.compare(last, line) == 0;
        out[n] = repeat ? gone : line.place;
        first = n == 0 ? line : first;
        last = line;
    }
    return {first, last};
}

// The places of the lines of 'text' in 'order' (and the way 'o' asks), 'gone' for the lines
// that -u drops; how many places there are.
template <typename Order>
std::pair<std::unique_ptr<uint64_t[]>, size_t> sorted_places(std::string_view text,
                                                             const Order &order, sort_order o)
{
    const size_t threads = std::clamp<size_t>(usable_processors(), 1, max_threads);
    const size_t slices = std::clamp<size_t>(text.size() / min_slice_bytes, 1, threads);
    std::vector<std::vector<keyed_line>> sorted(slices);
    run_each(slices, [&](size_t s) {
        sorted[s] = sorted_slice(text, slice_begin(text, s, slices),
                                 slice_begin(text, s + 1, slices), order, o.reverse);
    });

    const final_order<Order> final{order, o.reverse};
    const auto cut = cut_into_shares(sorted, slices, final);
    std::vector<size_t> share_start = {0}; // in the places, share j starts at share_start[j]
    for (size_t j = 0; j < slices; ++j) {
        size_t size = 0;
        for (size_t s = 0; s < slices; ++s)
            size += cut[s][j + 1] - cut[s][j];
        share_start.push_back(share_start.back() + size);
    }
    // Left unset here: each share's thread writes (and so first touches) its own part.
    const size_t count = share_start.back();
    auto places = std::make_unique_for_overwrite<uint64_t[]>(count);
    std::vector<std::pair<keyed_line, keyed_line>> ends(slices);
    run_each(slices, [&](size_t j) {
        ends[j] = merge_share(sorted, cut, j, final, o.unique, places.get() + share_start[j]);
    });
    // A share's first line may equal the last line before it in another share.
    const keyed_line *before = nullptr;
    for (size_t j = 0; j < slices; ++j) {
        if (share_start[j] == share_start[j + 1])
            continue;
        if (o.unique && before != nullptr && order.compare(*before, ends[j].first) == 0)
            places[share_start[j]] = gone;
        before = &ends[j].second;
    }
    return {std::move(places), count};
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
    std::tie(places_, count_) = order.key_order ? sorted_places(text, key_comparison(text), order)
                                                : sorted_places(text, name_comparison(text), order);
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

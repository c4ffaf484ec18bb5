// Many interface names in order at once, in hardware order or in key order: each name parsed
// once into a head of 20 bytes that orders as the names do wherever heads differ, the heads
// sorted by a radix sort in place, slice by slice on threads, and the slices merged on as many
// threads, each a share of the order. The heads are made, and the buckets of each slice's first
// radix pass sorted, a piece at a time by whichever thread is free. Only names whose heads are
// equal are read again.

#include "ifname.h"
#include "library_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr size_t min_slice_names = size_t{1} << 14; // fewer are not worth a thread
constexpr size_t max_threads = 16;
constexpr size_t small_range = 64;             // fewer names than this are sorted by comparison
constexpr size_t make_piece = size_t{1} << 12; // names whose heads a thread makes at a time
constexpr size_t bucket_group =
    16; // buckets of a slice's first radix pass a thread sorts at a time
constexpr uint32_t gone = std::numeric_limits<uint32_t>::max(); // a repeat that unique drops
constexpr unsigned known_flags = QUARN_SORT_KEY_ORDER | QUARN_SORT_REVERSE | QUARN_SORT_UNIQUE;

// A name as the sort handles it: a head of 20 bytes, big-endian in its words so that heads
// compare as their bytes do, and the name's index, which breaks ties in input order, with a
// bit behind it set when the head holds all of the name.
struct entry {
    uint64_t head[2];
    uint32_t tail;  // head bytes 16 to 19
    uint32_t place; // index << 1 | whole
};
constexpr size_t max_names = std::numeric_limits<int32_t>::max();

uint32_t index_of(const entry &e)
{
    return e.place >> 1;
}

// Whether the head holds all of the name: names whose heads are equal and whole are the same.
bool is_whole(const entry &e)
{
    return (e.place & 1) != 0;
}
constexpr unsigned head_bytes = 20;

int compare_heads(const entry &a, const entry &b)
{
    if (a.head[0] != b.head[0])
        return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1])
        return a.head[1] < b.head[1] ? -1 : 1;
    if (a.tail != b.tail)
        return a.tail < b.tail ? -1 : 1;
    return 0;
}

// The names being sorted: each a view into the caller's text, up to a zero byte it holds.
class name_list
{
  public:
    name_list(const char *text, const quarn_text_span *spans) : text_(text), spans_(spans) {}

    std::string_view operator[](size_t i) const
    {
        // Names are short: a loop of their own finds a zero byte faster than a call.
        const char *name = text_ + spans_[i].offset;
        size_t length = 0;
        while (length < spans_[i].length && name[length] != '\0')
            ++length;
        return {name, length};
    }

  private:
    const char *text_;
    const quarn_text_span *spans_;
};

// Writes the sort key of 'name' into 'key' (DESC_KEY_SIZE bytes), as desc_getkey makes it of
// the name's first DESC_NAME_MAX bytes, up to the zero byte that ends it, and zeros behind it as
// far as a head reads: only those bytes are set.
void write_key(std::string_view name, char *key)
{
    char cut[DESC_KEY_SIZE];
    const size_t length = std::min<size_t>(name.size(), DESC_NAME_MAX);
    std::memcpy(cut, name.data(), length);
    cut[length] = '\0';
    static_assert(head_bytes <= DESC_KEY_SIZE);
    std::memset(key, 0, head_bytes);
    write_sort_key(cut, key);
}

// A head of fields packed from its top bit down.
class head_writer
{
  public:
    static constexpr unsigned head_bits = 8 * head_bytes;

    // Writes 'value', which fits 'bits' bits (1 to 32); the fields written so far leave room
    // for it.
    void put(uint64_t value, unsigned bits)
    {
        const unsigned end = used_ + bits;
        const unsigned word = (end - 1) / 64;         // that holds the value's lowest bit
        const unsigned shift = 64 * (word + 1) - end; // of the value's lowest bit there
        words_[word] |= value << shift;
        if (shift + bits > 64)
            words_[word - 1] |= value >> (64 - shift);
        used_ = end;
    }

    // Writes 'value' in 'bits' bits, or their largest number for a value as large or
    // larger, and returns false then: that number stands for every larger value too, so
    // nothing written behind it could be compared. Writes nothing and returns false when the
    // head has no room for 'bits' bits.
    bool put_saturated(uint64_t value, unsigned bits)
    {
        if (room() < bits)
            return cut();
        const uint64_t largest = (uint64_t{1} << bits) - 1;
        put(std::min(value, largest), bits);
        return value < largest || cut();
    }

    // The number 'digits' (one or more), as put_saturated() writes it. Digits with a leading
    // zero are not all of the name: another text has the same value.
    bool put_number(std::string_view digits, unsigned bits)
    {
        uint64_t value = 0;
        const uint64_t largest = (uint64_t{1} << bits) - 1;
        mark_leading_zero(digits);
        return put_saturated(digits_value(digits, largest, value) ? value : largest, bits);
    }

    // A number that a name may leave out ('digits' empty): 0 for none, as quarn_ifname_compare
    // puts none first, its value + 1 otherwise.
    bool put_optional(std::string_view digits, unsigned bits)
    {
        if (digits.empty())
            return put_saturated(0, bits);
        uint64_t value = 0;
        const uint64_t largest = (uint64_t{1} << bits) - 1;
        mark_leading_zero(digits);
        return put_saturated(digits_value(digits, largest - 1, value) ? value + 1 : largest, bits);
    }

    // Marks the head as not all of the name, and returns false.
    bool cut()
    {
        whole_ = false;
        return false;
    }

    // Writes the kind 'kind', 7 bits a character, and a zero behind it, so that a kind that is
    // the start of another comes first. Returns false when the head has no room for all of
    // it: where it ends is then unknown.
    bool put_kind(std::string_view kind)
    {
        for (const char c : kind) {
            if (room() < ascii_bits)
                return cut();
            put(static_cast<unsigned char>(c), ascii_bits);
        }
        return put_saturated(0, ascii_bits);
    }

    // Writes the bytes of 'text', 8 bits each, as many as there is room for, zeros behind a
    // shorter text.
    void put_bytes(std::string_view text)
    {
        if (text.size() > room() / 8)
            cut();
        for (size_t i = 0; room() >= 8; ++i)
            put(i < text.size() ? static_cast<unsigned char>(text[i]) : 0, 8);
    }

    // The head into 'e', and whether it holds all of the name.
    void write_into(entry &e) const
    {
        e.head[0] = words_[0];
        e.head[1] = words_[1];
        e.tail = static_cast<uint32_t>(words_[2] >> 32);
        e.place |= whole_ ? 1 : 0;
    }

  private:
    unsigned room() const { return head_bits - used_; }

    void mark_leading_zero(std::string_view digits)
    {
        if (digits.size() > 1 && digits[0] == '0')
            cut();
    }

    static constexpr unsigned ascii_bits = 7; // kinds are ASCII letters and digits
    uint64_t words_[3] = {};
    unsigned used_ = 0;
    bool whole_ = true; // of the fields written, every one of them, each as the name writes it
};

// The widths of the fields of a head in hardware order.
constexpr unsigned form_bits = 2;
constexpr unsigned fpc_bits = 8, pic_bits = 5, port_bits = 10;
constexpr unsigned channel_bits = 10, head_channels = 2; // and 1 bit: more channels
constexpr unsigned unit_bits = 20, suffix_bits = 2;
constexpr unsigned device_number_bits = 32, device_unit_bits = 32;
static_assert(form_bits + fpc_bits + pic_bits + port_bits + head_channels * channel_bits + 1 +
                      unit_bits <=
                  head_writer::head_bits,
              "a positional name's numbers fit the head");

// FPC, PIC, port, channels, unit, kind and suffix, as far as they fit.
void put_positional(const name_fields &f, head_writer &w)
{
    if (!w.put_number(f.fpc, fpc_bits) || !w.put_number(f.pic, pic_bits) ||
        !w.put_number(f.port, port_bits))
        return;
    std::string_view channels = f.channels; // ":C:C...": a ':' before each
    for (uint32_t i = 0; i < head_channels; ++i) {
        const size_t end = channels.find(':', 1);
        if (!w.put_optional(channels.substr(channels.empty() ? 0 : 1, end - 1), channel_bits))
            return;
        channels = channels.substr(std::min(end, channels.size()));
    }
    const bool more_channels = !channels.empty();
    w.put(more_channels, 1);
    if (more_channels)
        w.cut();
    else if (w.put_optional(f.unit, unit_bits) && w.put_kind(f.kind))
        w.put_saturated(f.suffix, suffix_bits);
}

// Hardware order: heads of the names' fields, which parse_name_fields() reads, and
// compare_names() where heads are equal. A head holds the form, then the fields in the order
// in which compare_names() compares them, each at most the largest number of its width. A
// field at that number stands for it and every larger one, and ends the head: so heads that
// differ order as their names do, and names whose heads are equal may still differ behind them.
class hardware_order
{
  public:
    explicit hardware_order(name_list names) : names_(names) {}

    void make(entry &e) const
    {
        const std::string_view name = names_[index_of(e)];
        const name_fields f = parse_name_fields(name);
        head_writer w;
        w.put(f.form, form_bits);
        if (f.form == QUARN_IFNAME_POSITIONAL) {
            put_positional(f, w);
        } else if (f.form == QUARN_IFNAME_DEVICE) {
            if (w.put_kind(f.kind) && w.put_optional(f.device, device_number_bits))
                w.put_optional(f.unit, device_unit_bits);
        } else {
            w.put_bytes(name);
        }
        w.write_into(e);
    }

    int compare(const entry &a, const entry &b) const
    {
        const int c = compare_heads(a, b);
        return c != 0 || (is_whole(a) && is_whole(b)) ? c : compare_whole(a, b);
    }

  private:
    // Names whose heads are equal, in full. The same text is the same name, without parsing.
    [[gnu::noinline]] int compare_whole(const entry &a, const entry &b) const
    {
        const std::string_view name_a = names_[index_of(a)], name_b = names_[index_of(b)];
        return name_a == name_b ? 0 : compare_names(name_a, name_b);
    }

    name_list names_;
};

// Key order: heads of the first 20 bytes of the keys, and the whole keys, made again, where
// heads are equal and the keys go on.
class key_order
{
  public:
    explicit key_order(name_list names) : names_(names) {}

    void make(entry &e) const
    {
        char key[DESC_KEY_SIZE];
        write_key(names_[index_of(e)], key);
        e.head[0] = big_endian<uint64_t>(key);
        e.head[1] = big_endian<uint64_t>(key + 8);
        e.tail = big_endian<uint32_t>(key + 16);
    }

    int compare(const entry &a, const entry &b) const
    {
        // Keys hold no zero byte before their end, so a head whose last byte is zero holds
        // the whole key.
        if (const int c = compare_heads(a, b); c != 0 || (a.tail & 0xff) == 0)
            return c;
        return compare_whole(a, b);
    }

  private:
    // The bytes at 'bytes' as a number, the first the highest.
    template <typename Word> static Word big_endian(const char *bytes)
    {
        static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
        Word word;
        std::memcpy(&word, bytes, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof(Word) == 8)
                word = __builtin_bswap64(word);
            else
                word = __builtin_bswap32(word);
        }
        return word;
    }

    // Keys compare as their bytes do up to the zero byte that ends them, which is below every
    // other byte: as zero-filled keys compare.
    [[gnu::noinline]] int compare_whole(const entry &a, const entry &b) const
    {
        char key_a[DESC_KEY_SIZE], key_b[DESC_KEY_SIZE];
        write_key(names_[index_of(a)], key_a);
        write_key(names_[index_of(b)], key_b);
        return std::strcmp(key_a, key_b);
    }

    name_list names_;
};

bool earlier(const entry &a, const entry &b)
{
    return a.place < b.place;
}

// The order of the result: 'Order' lowest first, or highest first when 'reverse'; equal
// names in input order either way.
template <typename Order> struct final_order {
    const Order &order;
    bool reverse;

    bool operator()(const entry &a, const entry &b) const
    {
        const int c = order.compare(a, b);
        if (c != 0)
            return reverse ? c > 0 : c < 0;
        return a.place < b.place;
    }
};

// Names whose heads agree: those that are all equal go in input order, others by the whole
// comparison.
template <typename Order> void sort_equal_heads(entry *first, entry *last, const Order &order)
{
    const bool all_equal =
        std::all_of(first + 1, last, [&](const entry &e) { return order.compare(*first, e) == 0; });
    if (all_equal)
        std::sort(first, last, earlier);
    else
        std::sort(first, last, final_order<Order>{order, false});
}

// A head as three words, highest first, that order as it does: the tail in the top half of
// the last.
std::array<uint64_t, 3> head_words(const entry &e)
{
    return {e.head[0], e.head[1], uint64_t{e.tail} << 32};
}

// The digit of a radix sort pass over a range of heads: the first 8 bits in which they
// differ (fewer where they differ in fewer), highest first, read from where they stand. The
// bits between them are the same in every head of the range, so digits order as the heads
// do up to the last bit taken, and each pass takes 8 bits that tell heads apart however
// sparse a field's numbers are.
class digit_bits
{
  public:
    static constexpr unsigned max_bits = 8;

    digit_bits(const entry *first, const entry *last)
    {
        const std::array<uint64_t, 3> base = head_words(*first);
        std::array<uint64_t, 3> differ{};
        for (const entry *e = first + 1; e != last; ++e) {
            const std::array<uint64_t, 3> words = head_words(*e);
            for (size_t w = 0; w < words.size(); ++w)
                differ[w] |= words[w] ^ base[w];
        }
        for (unsigned w = 0; w < differ.size(); ++w)
            take_runs(w, differ[w]);
        unsigned below = bits_;
        for (size_t r = 0; r < runs_count_; ++r) {
            below -= runs_[r].width;
            runs_[r].to = static_cast<uint8_t>(below);
        }
    }

    // How many bits the digit has: 0 when the heads are the same.
    unsigned bits() const { return bits_; }

    unsigned operator()(const entry &e) const
    {
        const std::array<uint64_t, 3> words = head_words(e);
        unsigned digit = 0;
        for (size_t r = 0; r < runs_count_; ++r) {
            const run &taken = runs_[r];
            const auto bits = static_cast<unsigned>(words[taken.word] >> taken.shift);
            digit |= (bits & ((1u << taken.width) - 1)) << taken.to;
        }
        return digit;
    }

  private:
    // Bits next to each other in a word, that go into the digit together.
    struct run {
        uint8_t word, shift, width, to; // 'to': where the lowest of them goes in the digit
    };

    // The runs of the set bits of 'differ', bits of word 'w', highest first, until the digit
    // is full.
    void take_runs(unsigned w, uint64_t differ)
    {
        while (differ != 0 && bits_ < max_bits) {
            const auto top = static_cast<unsigned>(63 - std::countl_zero(differ));
            const unsigned width = std::min<unsigned>(
                static_cast<unsigned>(std::countl_one(differ << (63 - top))), max_bits - bits_);
            const unsigned shift = top + 1 - width;
            runs_[runs_count_++] = {static_cast<uint8_t>(w), static_cast<uint8_t>(shift),
                                    static_cast<uint8_t>(width), 0};
            differ &= ~(((uint64_t{1} << width) - 1) << shift);
            bits_ += width;
        }
    }

    std::array<run, max_bits> runs_{};
    size_t runs_count_ = 0;
    unsigned bits_ = 0;
};

// The buckets of a radix pass over a range: bucket b is [bound[b], bound[b + 1]) of it.
constexpr size_t max_buckets = size_t{1} << digit_bits::max_bits;
using bucket_bounds = std::array<uint32_t, max_buckets + 1>;

// Sorts [first, last) (at most max_names) by 'order' and then input order, but for the
// buckets of a radix pass in place on the digit that digit_bits reads, whose bounds it writes
// into 'bound'. Returns the number of buckets: 0 where it sorts the whole range.
template <typename Order>
size_t radix_pass(entry *first, entry *last, const Order &order, bucket_bounds &bound)
{
    if (last - first < static_cast<ptrdiff_t>(small_range)) {
        std::sort(first, last, final_order<Order>{order, false});
        return 0;
    }
    const digit_bits digit(first, last);
    if (digit.bits() == 0) {
        sort_equal_heads(first, last, order);
        return 0;
    }
    const size_t buckets = size_t{1} << digit.bits();
    std::fill_n(bound.begin(), buckets + 1, 0);
    for (const entry *e = first; e != last; ++e)
        ++bound[digit(*e) + 1];
    for (size_t b = 1; b <= buckets; ++b)
        bound[b] += bound[b - 1];
    // Round after round, each name not yet in its bucket goes to the bucket's next free
    // place, and the name there takes its own, to go on in a later round. Every move places a
    // name, and the moves of a round wait on no other, as those of a chain of places would:
    // the memory they reach is fetched for several at once.
    std::array<uint32_t, max_buckets> next; // of bucket b: filled before next[b]
    std::copy_n(bound.begin(), buckets, next.begin());
    for (bool left = true; left;) {
        left = false;
        for (size_t b = 0; b < buckets; ++b) {
            for (uint32_t i = next[b]; i < bound[b + 1]; ++i)
                std::swap(first[i], first[next[digit(first[i])]++]);
            left |= next[b] < bound[b + 1];
        }
    }
    return buckets;
}

// Sorts the buckets of 'bound' of the range at 'first', as radix_sort() does.
template <typename Order>
void sort_buckets(entry *first, const bucket_bounds &bound, size_t from, size_t to,
                  const Order &order);

// Sorts [first, last) by 'order' and then input order: a radix pass, and each bucket then on
// its own, until heads are the same.
template <typename Order> void radix_sort(entry *first, entry *last, const Order &order)
{
    bucket_bounds bound;
    sort_buckets(first, bound, 0, radix_pass(first, last, order, bound), order);
}

// Sorts buckets 'from' to 'to' - 1 of 'bound', of the range at 'first'.
template <typename Order>
void sort_buckets(entry *first, const bucket_bounds &bound, size_t from, size_t to,
                  const Order &order)
{
    for (size_t b = from; b < to; ++b)
        if (bound[b + 1] - bound[b] > 1)
            radix_sort(first + bound[b], first + bound[b + 1], order);
}

// The highest name first, equal names still in input order: the lowest-first order turned
// round, each run of equal names turned back.
template <typename Order> void turn_round(entry *first, entry *last, const Order &order)
{
    std::reverse(first, last);
    for (entry *run = first; run != last;) {
        entry *end = run + 1;
        while (end != last && order.compare(*run, *end) == 0)
            ++end;
        std::reverse(run, end);
        run = end;
    }
}

// The processors this process may run on (as taskset or a container's CPU set leave it),
// which can be fewer than the machine has online.
size_t usable_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<size_t>(online) : 1;
}

// Runs task(0) to task(count - 1), count at most max_threads, each on a library thread of its
// own, placed as thread_places places it, but the last, which runs on this one, as do the
// tasks for which no thread can be started.
template <typename Task> void run_each(size_t count, const Task &task)
{
    struct job {
        const Task *task;
        const thread_places *where;
        size_t i;
        pthread_t thread;
    };
    const thread_places where;
    std::array<job, max_threads> jobs;
    size_t started = 0;
    for (; started + 1 < count; ++started) {
        jobs[started] = {&task, &where, started, {}};
        const auto start = [](void *arg) -> void * {
            const job &j = *static_cast<job *>(arg);
            j.where->take(j.i);
            (*j.task)(j.i);
            return nullptr;
        };
        if (!start_library_thread(jobs[started].thread, start, &jobs[started]))
            break;
    }
    for (size_t i = started; i < count; ++i)
        task(i);
    for (size_t i = 0; i < started; ++i)
        pthread_join(jobs[i].thread, nullptr);
}

// Runs task(s, p) for each piece p < 'pieces' of each slice s < 'slices', on as many threads:
// thread t the pieces of slice t first, and then those left of the others. A thread that runs
// slower than the others, as one that shares its processor does, holds them up for a piece at
// most, and each thread works on memory of its own while it can.
template <typename Task> void run_pieces(size_t slices, size_t pieces, const Task &task)
{
    std::array<std::atomic<size_t>, max_threads> taken{}; // pieces of slice s: taken[s]
    run_each(slices, [&](size_t t) {
        for (size_t k = 0; k < slices; ++k) {
            const size_t s = (t + k) % slices;
            for (size_t p; (p = taken[s]++) < pieces;)
                task(s, p);
        }
    });
}

// Where part 'p' of 'parts' of 'count' items begins.
size_t part_begin(size_t count, size_t p, size_t parts)
{
    return count / parts * p + std::min(p, count % parts);
}

template <typename T> struct freeing {
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using buffer = std::unique_ptr<T[], freeing<T>>;

constexpr size_t huge_page = size_t{2} << 20;

// An array of 'count' T, left unset; null when memory runs out. A large one lies on huge pages
// where the system gives them, as the threads that fill it fault in a page for 512 of
// 4 KiB, each zeroed in one step.
template <typename T> buffer<T> allocate(size_t count)
{
    if (count > (std::numeric_limits<size_t>::max() - huge_page) / sizeof(T))
        return nullptr;
    const size_t bytes = std::max<size_t>(count, 1) * sizeof(T);
    if (bytes < 2 * huge_page)
        return buffer<T>(static_cast<T *>(std::malloc(bytes)));
    // Only the pages that the array fills are huge: a huge page past its end would fault in
    // memory that it never uses.
    const size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void *memory = std::aligned_alloc(huge_page, rounded);
    if (memory != nullptr)
        madvise(memory, bytes / huge_page * huge_page, MADV_HUGEPAGE); // a hint, or 4 KiB pages
    return buffer<T>(static_cast<T *>(memory));
}

// The pieces of 'text' that its zero bytes separate, 'count' of them: found slice by slice on
// threads. False when the text holds another number of them.
bool split_at_zeros(const char *text, size_t size, size_t count, quarn_text_span *spans,
                    size_t threads)
{
    const size_t slices = std::clamp<size_t>(size / (min_slice_names * 16), 1, threads);
    std::array<size_t, max_threads + 1> zeros{}; // before slice s: zeros[s]
    const auto zeros_in = [&](size_t s) {
        const char *from = text + part_begin(size, s, slices);
        return static_cast<size_t>(std::count(from, text + part_begin(size, s + 1, slices), '\0'));
    };
    run_each(slices, [&](size_t s) { zeros[s + 1] = zeros_in(s); });
    for (size_t s = 0; s < slices; ++s)
        zeros[s + 1] += zeros[s];
    if (zeros[slices] + 1 != count)
        return false;
    // Slice s writes where the pieces that its zeros end are followed; then each piece's
    // length comes from the next one's start.
    spans[0].offset = 0;
    run_each(slices, [&](size_t s) {
        size_t piece = zeros[s];
        const char *at = text + part_begin(size, s, slices);
        const char *end = text + part_begin(size, s + 1, slices);
        while ((at = static_cast<const char *>(
                    std::memchr(at, '\0', static_cast<size_t>(end - at)))) != nullptr)
            spans[++piece].offset = static_cast<size_t>(++at - text);
    });
    run_each(slices, [&](size_t s) {
        for (size_t i = part_begin(count, s, slices); i < part_begin(count, s + 1, slices); ++i)
            spans[i].length = (i + 1 < count ? spans[i + 1].offset - 1 : size) - spans[i].offset;
    });
    return true;
}

// The sorted slices cut into 'parts' shares of the final order: names of share j come before
// those of share j + 1. The cuts are names picked at even steps from every slice, so that the
// shares come out near even whatever order the input was in. cut[s][j] is where share j
// begins in slice s, an index into the entries.
using cuts = std::array<std::array<size_t, max_threads + 1>, max_threads>;

template <typename Final>
cuts cut_into_shares(const entry *entries, size_t count, size_t parts, const Final &order)
{
    std::array<entry, max_threads * max_threads> samples;
    size_t sampled = 0;
    for (size_t s = 0; s < parts; ++s) {
        const size_t begin = part_begin(count, s, parts),
                     size = part_begin(count, s + 1, parts) - begin;
        for (size_t k = 1; k < parts && size > 0; ++k)
            samples[sampled++] = entries[begin + size * k / parts];
    }
    std::sort(samples.begin(), samples.begin() + sampled, order);
    cuts cut;
    for (size_t s = 0; s < parts; ++s) {
        const entry *first = entries + part_begin(count, s, parts);
        const entry *last = entries + part_begin(count, s + 1, parts);
        cut[s][0] = static_cast<size_t>(first - entries);
        for (size_t j = 1; j < parts; ++j) {
            const entry *at = last;
            if (sampled > 0) {
                const entry &edge = samples[sampled * j / parts];
                at = std::partition_point(first, last,
                                          [&](const entry &e) { return order(e, edge); });
            }
            cut[s][j] = static_cast<size_t>(at - entries);
        }
        cut[s][parts] = static_cast<size_t>(last - entries);
    }
    return cut;
}

// Sorted runs merged by a tournament: each inner node keeps the run that lost the match
// there, so that the next name costs one match a level, from the last winner's leaf up.
template <typename Final> class tournament
{
  public:
    tournament(const entry *entries, const cuts &cut, size_t runs, size_t j, const Final &final)
        : final_(final), leaves_(std::bit_ceil(std::max<size_t>(runs, 1)))
    {
        for (size_t s = 0; s < leaves_; ++s)
            runs_[s] = s < runs ? run{entries + cut[s][j], entries + cut[s][j + 1]} : run{};
        loser_[0] = build(1); // the node above the top keeps the winner
    }

    // The next name in order, or null when every run is used up.
    const entry *next()
    {
        size_t winner = loser_[0];
        run &r = runs_[winner];
        if (r.first == r.last)
            return nullptr;
        const entry *e = r.first++;
        for (size_t node = (winner + leaves_) / 2; node > 0; node /= 2)
            if (wins(loser_[node], winner))
                std::swap(loser_[node], winner);
        loser_[0] = winner;
        return e;
    }

  private:
    struct run {
        const entry *first = nullptr, *last = nullptr;
    };

    // Whether run 'a' gives its name before run 'b': a used-up run never does.
    bool wins(size_t a, size_t b) const
    {
        if (runs_[a].first == runs_[a].last)
            return false;
        return runs_[b].first == runs_[b].last || final_(*runs_[a].first, *runs_[b].first);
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

    const Final &final_;
    size_t leaves_;
    std::array<run, max_threads> runs_;
    std::array<size_t, max_threads> loser_;
};

// Merges share 'j' of the slices into 'out': the indices of its names in order, 'gone' for a
// name equal to the one before it in the share, when 'unique'. Returns the share's first and
// last names (null for an empty share).
template <typename Final>
std::pair<const entry *, const entry *> merge_share(const entry *entries, const cuts &cut,
                                                    size_t slices, size_t j, const Final &final,
                                                    bool unique, uint32_t *out)
{
    tournament<Final> merged(entries, cut, slices, j, final);
    const entry *first = merged.next(), *last = first;
    if (first == nullptr)
        return {nullptr, nullptr};
    *out++ = index_of(*first);
    while (const entry *e = merged.next()) {
        *out++ = unique && final.order.compare(*last, *e) == 0 ? gone : index_of(*e);
        last = e;
    }
    return {first, last};
}

// The names in 'order', into 'out', 'gone' for the repeats that unique drops: made and
// sorted slice by slice, then merged share by share, on 'threads' threads.
template <typename Order>
void sort_entries(entry *entries, size_t count, const Order &order, unsigned flags, size_t threads,
                  uint32_t *out)
{
    const bool reverse = (flags & QUARN_SORT_REVERSE) != 0;
    const size_t slices = std::clamp<size_t>(count / min_slice_names, 1, threads);
    const auto slice_at = [&](size_t s) { return entries + part_begin(count, s, slices); };
    const size_t pieces = (part_begin(count, 1, slices) + make_piece - 1) / make_piece; // a slice
    run_pieces(slices, pieces, [&](size_t s, size_t p) {
        const size_t begin = part_begin(count, s, slices), end = part_begin(count, s + 1, slices);
        for (size_t i = begin + p * make_piece; i < std::min(end, begin + (p + 1) * make_piece);
             ++i) {
            entries[i].place = static_cast<uint32_t>(i) << 1;
            order.make(entries[i]);
        }
    });
    std::array<bucket_bounds, max_threads> bound;
    std::array<size_t, max_threads> buckets; // of slice s: buckets[s]
    run_each(slices, [&](size_t s) {
        buckets[s] = radix_pass(slice_at(s), slice_at(s + 1), order, bound[s]);
    });
    run_pieces(slices, max_buckets / bucket_group, [&](size_t s, size_t g) {
        const size_t from = g * bucket_group;
        sort_buckets(slice_at(s), bound[s], from, std::clamp(buckets[s], from, from + bucket_group),
                     order);
    });
    if (reverse)
        run_each(slices, [&](size_t s) { turn_round(slice_at(s), slice_at(s + 1), order); });
    const final_order<Order> final{order, reverse};
    const cuts cut = cut_into_shares(entries, count, slices, final);
    std::array<size_t, max_threads + 1> share_start{}; // in 'out'
    for (size_t j = 0; j < slices; ++j) {
        share_start[j + 1] = share_start[j];
        for (size_t s = 0; s < slices; ++s)
            share_start[j + 1] += cut[s][j + 1] - cut[s][j];
    }
    const bool unique = (flags & QUARN_SORT_UNIQUE) != 0;
    std::array<std::pair<const entry *, const entry *>, max_threads> ends;
    run_each(slices, [&](size_t j) {
        ends[j] = merge_share(entries, cut, slices, j, final, unique, out + share_start[j]);
    });
    // A share's first name may equal the last name before it in another share.
    const entry *before = nullptr;
    for (size_t j = 0; unique && j < slices; ++j) {
        if (ends[j].first == nullptr)
            continue;
        if (before != nullptr && order.compare(*before, *ends[j].first) == 0)
            out[share_start[j]] = gone;
        before = ends[j].second;
    }
}

bool spans_within(const quarn_text_span *spans, size_t count, size_t size)
{
    return std::all_of(spans, spans + count, [size](const quarn_text_span &s) {
        return s.offset <= size && s.length <= size - s.offset;
    });
}

// The pieces of 'text' between its zero bytes, 'count' of them, into 'spans'; 0, or the errno
// of the failure.
int split_names(const char *text, size_t size, size_t count, size_t threads,
                buffer<quarn_text_span> &spans)
{
    spans = allocate<quarn_text_span>(count);
    if (spans == nullptr)
        return ENOMEM;
    return count == 0 || split_at_zeros(text, size, count, spans.get(), threads) ? 0 : EINVAL;
}

// quarn_ifname_sort of the names 'names' of 'text'; 0, or the errno of the failure.
int sort_names(const char *text, const quarn_text_span *names, size_t count, unsigned flags,
               size_t threads, uint32_t *order, size_t &kept)
{
    const buffer<entry> entries = allocate<entry>(count);
    if (entries == nullptr)
        return ENOMEM;
    const name_list list(text, names);
    if ((flags & QUARN_SORT_KEY_ORDER) != 0)
        sort_entries(entries.get(), count, key_order(list), flags, threads, order);
    else
        sort_entries(entries.get(), count, hardware_order(list), flags, threads, order);
    kept = count;
    if ((flags & QUARN_SORT_UNIQUE) != 0)
        kept = static_cast<size_t>(std::remove(order, order + count, gone) - order);
    return 0;
}

// Writes the names 'order' ('count' indices) of 'text' into 'out', a zero byte between one and
// the next, share by share on threads; returns the bytes written.
size_t gather_names(const char *text, const quarn_text_span *names, const uint32_t *order,
                    size_t count, size_t threads, char *out)
{
    const size_t shares = std::clamp<size_t>(count / min_slice_names, 1, threads);
    std::array<size_t, max_threads + 1> start{}; // of share j in 'out': start[j]
    run_each(shares, [&](size_t j) {
        size_t bytes = 0;
        for (size_t k = part_begin(count, j, shares); k < part_begin(count, j + 1, shares); ++k)
            bytes += names[order[k]].length + 1;
        start[j + 1] = bytes;
    });
    for (size_t j = 0; j < shares; ++j)
        start[j + 1] += start[j];
    run_each(shares, [&](size_t j) {
        char *to = out + start[j];
        for (size_t k = part_begin(count, j, shares); k < part_begin(count, j + 1, shares); ++k) {
            const quarn_text_span &name = names[order[k]];
            std::memcpy(to, text + name.offset, name.length);
            to += name.length;
            *to++ = '\0';
        }
    });
    return start[shares] - (count > 0 ? 1 : 0); // no zero byte behind the last
}

// A call's failure: errno set to 'error', and -1 to return.
int failed(int error)
{
    errno = error;
    return -1;
}

} // namespace

extern "C" int quarn_ifname_sort(const char *text, size_t size, const quarn_text_span *names,
                                 size_t count, unsigned flags, uint32_t *order, size_t *kept)
{
    if ((flags & ~known_flags) != 0 || (text == nullptr && count > 0) || order == nullptr ||
        kept == nullptr)
        return failed(EINVAL);
    if (count > max_names)
        return failed(EOVERFLOW);
    if (names != nullptr && !spans_within(names, count, size))
        return failed(EINVAL);
    const size_t threads = std::clamp<size_t>(usable_processors(), 1, max_threads);
    buffer<quarn_text_span> split;
    if (names == nullptr) {
        if (const int error = split_names(text, size, count, threads, split); error != 0)
            return failed(error);
        names = split.get();
    }
    const int error = sort_names(text, names, count, flags, threads, order, *kept);
    return error == 0 ? 0 : failed(error);
}

extern "C" int quarn_ifname_sort_text(const char *text, size_t size, size_t count, unsigned flags,
                                      char *out, size_t *written, size_t *kept)
{
    if ((flags & ~known_flags) != 0 || ((text == nullptr || out == nullptr) && count > 0) ||
        written == nullptr || kept == nullptr)
        return failed(EINVAL);
    if (count > max_names)
        return failed(EOVERFLOW);
    const size_t threads = std::clamp<size_t>(usable_processors(), 1, max_threads);
    buffer<quarn_text_span> names;
    if (const int error = split_names(text, size, count, threads, names); error != 0)
        return failed(error);
    const buffer<uint32_t> order = allocate<uint32_t>(count);
    if (order == nullptr)
        return failed(ENOMEM);
    if (const int error = sort_names(text, names.get(), count, flags, threads, order.get(), *kept);
        error != 0)
        return failed(error);
    *written = gather_names(text, names.get(), order.get(), *kept, threads, out);
    return 0;
}

// Interface descriptions: the sort key of interface names, and the store of description and
// metadata texts that is ordered by it.

#include "interface_util_internal.h"
#include <quarn/log_trace.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Checks a pointer the caller must pass: a null one is logged with the place of the check,
// the condition and the text of the current error number. Yields whether 'condition' holds.
#define INSIST(condition)                                                                          \
    ((condition) ? true : (report_insist(__FILE__, __LINE__, #condition), false))

namespace
{

constexpr std::size_t npos = std::string_view::npos;

// Offsets that make byte order follow numeric order in each field of a sort key.
constexpr int32_t fpc_offset = 32;
constexpr int32_t port_offset = 16;
constexpr int32_t channel_offset = 128;
constexpr int32_t unit_offset = 16385;
constexpr std::size_t port_width = 3;
constexpr std::size_t device_width = 3;

// The longest printed number: a sign and ten digits.
constexpr std::size_t max_number_chars = 11;
// The most the working copy of a name can grow to: the cut name, an FPC byte put where there
// were no digits, a port printed in full, and a channel field for each character of the name.
// Holding all of it keeps the '-' test exact however many ':' fields a name has.
constexpr std::size_t work_capacity =
    DESC_NAME_MAX + 1 + max_number_chars + DESC_NAME_MAX * (1 + max_number_chars);

constexpr char loader_name[] = "attrib_load_internal";
constexpr int line_buffer_size = 1025;

static_assert(offsetof(desc_entry, node) == 0);
static_assert(offsetof(desc_entry, ifkey) == sizeof(patricia_node),
              "the tree finds the key right behind the node header");
static_assert(sizeof(desc_entry::ifkey) == DESC_KEY_SIZE &&
              sizeof(desc_entry::ifname) == DESC_KEY_SIZE);

void report_insist(const char *file, int line, const char *condition)
{
    logging(QUARN_LOG_EMERG, "%s:%d: insist '%s' failed: %s", file, line, condition,
            std::strerror(errno));
}

// "00" to "99", each number's two digits.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t n = 0; n < 100; ++n) {
        pairs[2 * n] = static_cast<char>('0' + n / 10);
        pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return pairs;
}();

// Copies 'n' bytes from 'from' to 'to', which do not overlap. The pieces of a key are a few
// bytes each, so those are moved by one or two overlapping words instead of a library call.
void copy_short(char *to, const char *from, std::size_t n)
{
    const auto copy_ends = [to, from, n]<typename Word>(Word) {
        Word head, tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
    };
    if (n > 16)
        std::memcpy(to, from, n);
    else if (n >= 8)
        copy_ends(uint64_t{});
    else if (n >= 4)
        copy_ends(uint32_t{});
    else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Text in a buffer of its own of 'Capacity' characters; whatever would pass the end is cut.
template <std::size_t Capacity> class bounded_text
{
  public:
    void push(char c)
    {
        if (size_ < Capacity)
            data_[size_++] = c;
    }

    void append(std::string_view text)
    {
        const std::size_t n = std::min(text.size(), Capacity - size_);
        copy_short(data_ + size_, text.data(), n);
        size_ += n;
    }

    // Appends 'value' as printf's "%0<Width>d" would: a '-' for negative values, then the
    // digits, with zeros between so that at least 'Width' characters are written.
    template <std::size_t Width> void append_decimal(int32_t value)
    {
        char text[max_number_chars + Width];
        std::size_t start = sizeof text; // the text is built backwards from the end
        std::fill_n(text + sizeof text - Width, Width, '0'); // the zeros the digits leave
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0)
            magnitude = 0u - magnitude;
        for (; magnitude >= 100; magnitude /= 100) {
            start -= 2;
            std::memcpy(text + start, &digit_pairs[2 * (magnitude % 100)], 2);
        }
        if (magnitude >= 10) {
            start -= 2;
            std::memcpy(text + start, &digit_pairs[2 * magnitude], 2);
        } else {
            text[--start] = static_cast<char>('0' + magnitude);
        }
        const std::size_t sign = value < 0 ? 1 : 0;
        start = std::min(start, sizeof text - Width + sign);
        if (sign != 0)
            text[--start] = '-';
        append({text + start, sizeof text - start});
    }

    void truncate(std::size_t size) { size_ = std::min(size, size_); }
    std::string_view view() const { return {data_, size_}; }

  private:
    char data_[Capacity];
    std::size_t size_ = 0;
};

using working_copy = bounded_text<work_capacity>;

// 'n' + 'offset' in two's-complement 32-bit arithmetic, wrapping as the hardware does.
int32_t add_wrapping(int32_t n, int32_t offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(offset));
}

// The characters that shape a key, by the slot that records where each first occurs.
enum mark : uint8_t { no_mark, dash_mark, dot_mark, colon_mark, digit_mark, mark_count };

constexpr std::array<uint8_t, 256> mark_table = [] {
    std::array<uint8_t, 256> table{};
    table['-'] = dash_mark;
    table['.'] = dot_mark;
    table[':'] = colon_mark;
    for (char digit = '0'; digit <= '9'; ++digit)
        table[static_cast<uint8_t>(digit)] = digit_mark;
    return table;
}();

// The name cut to its first DESC_NAME_MAX characters, and where the characters that shape its key
// first occur in it (npos where they do not), found in one pass without branching on them.
struct interface_name {
    std::string_view text;
    std::array<std::size_t, mark_count> first;

    explicit interface_name(const char *name) : text(name, strnlen(name, DESC_NAME_MAX))
    {
        first.fill(npos);
        for (std::size_t i = text.size(); i-- > 0;)
            first[mark_table[static_cast<uint8_t>(text[i])]] = i;
    }
    std::size_t dash() const { return first[dash_mark]; }
    std::size_t dot() const { return first[dot_mark]; }
    std::size_t colon() const { return first[colon_mark]; }
    std::size_t digit() const { return first[digit_mark]; }
};

// Puts one byte for the FPC number in place of the text between the first '-' and the first
// '/' behind it. A byte of zero ends the working copy right behind the '-'.
void encode_fpc(const interface_name &name, working_copy &work)
{
    if (name.dash() == npos)
        return;
    const std::size_t slash = name.text.find('/', name.dash() + 1);
    if (slash == npos)
        return;
    const int32_t number = read_clamped_decimal(name.text.substr(name.dash() + 1));
    const auto fpc = static_cast<uint8_t>(add_wrapping(number, fpc_offset));
    work.truncate(name.dash() + 1);
    if (fpc == 0)
        return;
    work.push(static_cast<char>(fpc));
    work.append(name.text.substr(slash));
}

// Replaces everything behind the last '/' by the port number, offset and printed three wide.
void encode_port(working_copy &work)
{
    const std::size_t slash = work.view().rfind('/');
    if (slash == npos)
        return;
    const int32_t port = read_clamped_decimal(work.view().substr(slash + 1));
    work.truncate(slash + 1);
    work.append_decimal<port_width>(add_wrapping(port, port_offset));
}

// Appends a ':' field for each ':' of the name, in the name's order.
void append_channels(const interface_name &name, working_copy &work)
{
    for (std::size_t colon = name.colon(); colon != npos; colon = name.text.find(':', colon + 1)) {
        const int32_t channel = read_clamped_decimal(name.text.substr(colon + 1));
        work.push(':');
        work.append_decimal<1>(add_wrapping(channel, channel_offset));
    }
}

// The unit of the name, offset, or 0 for a name without '.', so that no unit sorts first.
int32_t unit_value(const interface_name &name)
{
    if (name.dot() == npos)
        return 0;
    return add_wrapping(read_clamped_decimal(name.text.substr(name.dot() + 1)), unit_offset);
}

// The receive or transmit suffix that ends 'name' where that is its first occurrence in it;
// empty for any other name.
std::string_view direction_suffix(std::string_view name)
{
    constexpr std::size_t suffix_chars = 3; // "-rx", "-tx"
    if (name.size() < suffix_chars || name.back() != 'x')
        return {};
    const std::string_view suffix = name.substr(name.size() - suffix_chars);
    if (suffix != "-rx" && suffix != "-tx")
        return {};
    return name.find(suffix) == name.size() - suffix_chars ? suffix : std::string_view{};
}

using sort_key =
    bounded_text<DESC_NAME_MAX>; // cut at the key's DESC_NAME_MAX characters as it fills

// Key of a name whose working copy has a '-' at 'dash': the position fields, the unit, the
// kind and a receive or transmit suffix.
void form_positional(std::string_view name, std::string_view work, std::size_t dash, int32_t unit,
                     sort_key &key)
{
    key.append(work.substr(dash + 1));
    key.push('.');
    key.append_decimal<1>(unit);
    key.append(name.substr(0, dash));
    key.append(direction_suffix(name));
}

// Key of a device name: the kind, the device number three wide and the unit; names with a
// ':' or without digits keep their working copy instead of kind and number.
void form_device(const interface_name &name, std::string_view work, int32_t unit, sort_key &key)
{
    if (name.colon() != npos || name.digit() == npos) {
        key.append(work);
    } else {
        key.append(name.text.substr(0, name.digit()));
        key.append_decimal<device_width>(read_clamped_decimal(name.text.substr(name.digit())));
    }
    key.push('.');
    key.append_decimal<1>(unit);
}

desc_entry *entry_of(patricia_node *node)
{
    return reinterpret_cast<desc_entry *>(node);
}

void release(desc_entry *entry)
{
    std::free(entry->ifdesc);
    std::free(entry);
}

// The parts of one line of a description or metadata file.
struct file_line {
    enum { other, no_name, no_text, record } kind;
    std::string_view name;
    std::string_view text; // the rest of the line behind the name, zero-terminated behind it
};

// The parts of 'line', whose text ends with a zero byte behind it.
file_line split_line(std::string_view line, std::string_view keyword)
{
    const std::size_t keyword_end = line.find(' ');
    if (line.substr(0, keyword_end) != keyword)
        return {file_line::other, {}, {}};
    if (keyword_end == npos)
        return {file_line::no_name, {}, {}};
    const std::size_t name_end = line.find(' ', keyword_end + 1);
    if (name_end == npos)
        return {file_line::no_text, {}, {}};
    return {file_line::record, line.substr(keyword_end + 1, name_end - keyword_end - 1),
            line.substr(name_end + 1)};
}

// The messages of a load that tell of a line, by kind.
enum class line_event : uint8_t {
    too_long,
    no_name,
    no_text,
    calloc_failed,
    strdup_failed,
    add_refused
};

struct held_message {
    int line;
    line_event event;
    int error; // the error number at the time, for the kinds that print its text
};

// The accepted lines of a load on their way into the tree. Records go into a tree fastest in
// key order, each way down then running along the last one, so the records of a run of
// lines wait here and go in together, sorted by key and, among equal keys, by line, so that
// the first line of a key is the one the tree takes. The messages of the run are held back
// with them and given in line order once the records before them are in. A run ends at the
// end of the file, when it holds 'max_held' messages, when there is no memory for a longer
// one, or at a line whose key is the key of the line before it: the run goes in, and the
// line and those of the same key after it go in alone, each refused as it comes, so that a
// file of one name repeated holds no more than one record at a time. A run as long as the
// file is the fast case: a run that goes into a tree of earlier runs goes down among their
// records, which lie anywhere in memory, and each record's branch no longer lies next to its
// neighbours' in key order, where a walk of the tree goes.
//
// Until a record goes in, its header holds its line number: the tree clears it when it adds
// the record, and the record is cleared again just before.
class pending_records
{
  public:
    pending_records(patricia_root *root, const char *path) : root_(root), path_(path) {}
    ~pending_records() { std::free(items_); }
    pending_records(const pending_records &) = delete;
    pending_records &operator=(const pending_records &) = delete;

    void hold(desc_entry *entry, int line)
    {
        entry->node.bit = static_cast<uint32_t>(line);
        const bool repeat = std::memcmp(last_key_.data(), entry->ifkey, DESC_KEY_SIZE) == 0;
        std::memcpy(last_key_.data(), entry->ifkey, DESC_KEY_SIZE);
        if (repeat) {
            flush(); // the line before, with the first of this key, goes in first
            add(entry);
            flush();
            return;
        }
        if (count_ == capacity_ && !grow())
            flush(); // no room to wait in: the records so far go in now
        if (count_ == capacity_) {
            add(entry); // nor for this one: it goes in alone
            flush();
            return;
        }
        items_[count_++] = {word_of(entry, 0), reinterpret_cast<uintptr_t>(entry)};
    }

    void tell(int line, line_event event, int error = 0)
    {
        messages_.push_back({line, event, error});
        if (messages_.size() >= max_held)
            flush();
    }

    // Adds every record held to the tree and gives the messages held, in line order. The
    // records of the run's first lines go in first, in key order, then all others: the first
    // records make the branches near the top, where every lookup goes, and lying side by side
    // in memory, as they were allocated, those stay at hand.
    void flush()
    {
        for (std::size_t i = 0; i < std::min(count_, top_records); ++i)
            items_[i].record |= early_tag;
        sort(items_, items_ + count_, 0);
        for (const bool early : {true, false}) {
            for (std::size_t i = 0; i < count_; ++i) {
                fetch_ahead(items_ + i, items_ + count_);
                if (((items_[i].record & early_tag) != 0) == early)
                    add(entry_in(items_[i]));
            }
        }
        count_ = 0;
        std::stable_sort(
            messages_.begin(), messages_.end(),
            [](const held_message &a, const held_message &b) { return a.line < b.line; });
        for (const held_message &m : messages_)
            give(m);
        messages_.clear();
    }

  private:
    static constexpr std::size_t max_held = std::size_t{1} << 16;
    static constexpr std::size_t word_bytes = sizeof(uint64_t);
    // The sort compares a record by the words of its key, then by its line number.
    static constexpr unsigned key_words = (DESC_KEY_SIZE + word_bytes - 1) / word_bytes;
    static constexpr unsigned line_word = key_words;

    static constexpr std::size_t top_records = std::size_t{1} << 15;
    static constexpr uintptr_t early_tag = 1; // records are aligned: the low bit is free
    static_assert(alignof(desc_entry) > early_tag);

    struct item {
        uint64_t word;    // the word of the record's key or line that the sort compares now
        uintptr_t record; // the record's address, early_tag set for the first lines of a run
    };

    static desc_entry *entry_in(const item &it)
    {
        return reinterpret_cast<desc_entry *>(it.record & ~early_tag);
    }

    // Records lie in the order of their lines, items in the order of their keys: a pass over
    // the items asks for the record a few items ahead while it works on this one. Inlined by
    // force: gcc takes a function that only prefetches for one without effects and drops
    // the calls.
    [[gnu::always_inline]] static void fetch_ahead(const item *it, const item *end)
    {
        constexpr std::ptrdiff_t distance = 8;
        if (end - it > distance)
            __builtin_prefetch(entry_in(it[distance]));
    }

    // Word 'index' of the key, big-endian so that words compare as the bytes do, or the line.
    static uint64_t word_of(const desc_entry *entry, unsigned index)
    {
        if (index == line_word)
            return entry->node.bit;
        const std::size_t at = index * word_bytes;
        const std::size_t n = std::min<std::size_t>(word_bytes, DESC_KEY_SIZE - at);
        uint64_t word = 0;
        for (std::size_t i = 0; i < n; ++i)
            word |= uint64_t{static_cast<unsigned char>(entry->ifkey[at + i])} << (56 - 8 * i);
        return word;
    }

    // Sorts [first, last), whose items hold word 'index', by that word and the ones behind
    // it. Items of equal words fetch their next word and go on among themselves; a key is
    // zero behind its end, so a word whose last byte is zero leads straight to the line.
    static void sort(item *first, item *last, unsigned index)
    {
        std::sort(first, last, [](const item &a, const item &b) { return a.word < b.word; });
        if (index == line_word)
            return;
        for (item *run = first; run != last;) {
            item *end = run + 1;
            while (end != last && end->word == run->word)
                ++end;
            if (end - run > 1) {
                const unsigned next = (run->word & 0xff) == 0 ? line_word : index + 1;
                for (item *it = run; it != end; ++it) {
                    fetch_ahead(it, end);
                    it->word = word_of(entry_in(*it), next);
                }
                sort(run, end, next);
            }
            run = end;
        }
    }

    bool grow()
    {
        const std::size_t capacity = std::max<std::size_t>(1024, capacity_ * 2);
        // Large blocks grow in place by remapping, so that the old and the new never both
        // take memory.
        void *more = std::realloc(items_, capacity * sizeof(item));
        if (more == nullptr)
            return false;
        items_ = static_cast<item *>(more);
        capacity_ = capacity;
        return true;
    }

    void add(desc_entry *entry)
    {
        const int line = static_cast<int>(entry->node.bit);
        entry->node = patricia_node{};
        if (patricia_add(root_, &entry->node))
            return;
        messages_.push_back({line, line_event::add_refused, errno}); // given by this flush
        release(entry);
    }

    void give(const held_message &m) const
    {
        switch (m.event) {
        case line_event::too_long:
            logging(QUARN_LOG_WARNING, "%s: line too long in %s at line %d", loader_name, path_,
                    m.line);
            break;
        case line_event::no_name:
            logging(QUARN_LOG_DEBUG, "%s: missing interface name in %s at line %d", loader_name,
                    path_, m.line);
            break;
        case line_event::no_text:
            logging(QUARN_LOG_DEBUG, "%s: missing interface description in %s at line %d",
                    loader_name, path_, m.line);
            break;
        case line_event::calloc_failed:
            logging(QUARN_LOG_WARNING, "%s: calloc: %s", loader_name, std::strerror(m.error));
            break;
        case line_event::strdup_failed:
            logging(QUARN_LOG_WARNING, "%s: strdup: %s", loader_name, std::strerror(m.error));
            break;
        case line_event::add_refused:
            logging(QUARN_LOG_WARNING, "%s: patricia_add: %s", loader_name, std::strerror(m.error));
            break;
        }
    }

    patricia_root *root_;
    const char *path_;
    item *items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::array<char, DESC_KEY_SIZE> last_key_{}; // of the record made last; no key is empty
    std::vector<held_message> messages_;
};

// Makes the record of an accepted line and holds it for the tree; each failure is told.
void make_record(pending_records &pending, int line, std::string_view name, std::string_view text)
{
    auto *entry = static_cast<desc_entry *>(std::calloc(1, sizeof(desc_entry)));
    if (entry == nullptr) {
        pending.tell(line, line_event::calloc_failed, errno);
        return;
    }
    name.copy(entry->ifname, DESC_NAME_MAX);
    char *key = entry->ifkey;
    desc_getkey(entry->ifname, &key);
    entry->ifdesc = strdup(text.data()); // the text is zero-terminated behind its end
    if (entry->ifdesc == nullptr)
        pending.tell(line, line_event::strdup_failed, errno);
    pending.hold(entry, line);
}

using line_buffer = char[line_buffer_size];

// Reads the next line of 'file' into 'line' without its newline; false at the end of the file.
// The line ends at its first zero byte, and 'length' is its length up to there.
// Of a line longer than the buffer holds, 'line' gets the first line_buffer_size - 1
// characters and the rest, up to and including its newline, is skipped: 'too_long' says so.
bool read_line(std::FILE *file, line_buffer &line, std::size_t &length, bool &too_long)
{
    // fgets() ends what it reads with a NUL in the last byte only when it fills the buffer.
    constexpr std::size_t last = line_buffer_size - 1;
    line[last] = '\n';
    if (std::fgets(line, line_buffer_size, file) == nullptr)
        return false;
    too_long = false;
    if (line[last] == '\0' && line[last - 1] != '\n') {
        int c = std::getc(file);
        too_long = c != '\n' && c != EOF;
        while (c != '\n' && c != EOF)
            c = std::getc(file);
    }
    length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[--length] = '\0';
    return true;
}

// Reads the lines of 'file' into 'root'. Returns 0, or the error number of a read error, which
// is logged.
int load_lines(std::FILE *file, const char *keyword, const char *path, patricia_root *root)
{
    pending_records pending(root, path);
    line_buffer line;
    std::size_t length = 0;
    bool too_long = false;
    int number = 1; // of the line being read; held at INT_MAX in a file of more lines
    for (; read_line(file, line, length, too_long); number += number < INT_MAX ? 1 : 0) {
        if (too_long)
            pending.tell(number, line_event::too_long);
        const file_line parts = split_line({line, length}, keyword);
        switch (parts.kind) {
        case file_line::other:
            break;
        case file_line::no_name:
            pending.tell(number, line_event::no_name);
            break;
        case file_line::no_text:
            pending.tell(number, line_event::no_text);
            break;
        case file_line::record:
            make_record(pending, number, parts.name, parts.text);
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    pending.flush();
    if (!failed)
        return 0;
    logging(QUARN_LOG_ERR, "%s: read error in %s at line %d: %s", loader_name, path, number,
            std::strerror(error));
    return error;
}

} // namespace

extern "C" void desc_getkey(const char *name_text, char **key)
{
    const errno_keeper keep;
    if (!INSIST(*key != NULL))
        return;
    const interface_name name(name_text);

    working_copy work;
    work.append(name.text);
    encode_fpc(name, work);
    encode_port(work);
    append_channels(name, work);
    const int32_t unit = unit_value(name);

    sort_key result;
    if (const std::size_t dash = work.view().find('-'); dash != npos)
        form_positional(name.text, work.view(), dash, unit, result);
    else
        form_device(name, work.view(), unit, result);
    const std::string_view text = result.view();
    copy_short(*key, text.data(), text.size());
    (*key)[text.size()] = '\0';
}

namespace
{

// Loads the 'keyword' lines of the open 'file' ('name' stands for it in messages) into the tree
// '*attrib_root', as desc_load describes, and closes the file. Returns 0 or -1; errno tells
// why after -1.
int load_stream(const char *keyword, std::FILE *file, const char *name, patricia_root **attrib_root)
{
    // Without the caller's root pointer there is nowhere to keep a tree.
    if (!INSIST(attrib_root != NULL)) {
        std::fclose(file);
        errno = EINVAL;
        return -1;
    }
    INSIST(*attrib_root != NULL);
    patricia_root *root = patricia_root_init(*attrib_root, false, DESC_KEY_SIZE, 0);
    if (root == nullptr) {
        // A root that is refused keeps its records, so the caller keeps the pointer to it.
        const int error = errno;
        logging(QUARN_LOG_DEBUG, "%s: patricia root init failed", loader_name);
        std::fclose(file);
        errno = error;
        return -1;
    }
    *attrib_root = root;
    const int read_error = load_lines(file, keyword, name, root);
    std::fclose(file);
    if (read_error == 0)
        return 0;
    errno = read_error;
    return -1;
}

// The keyword of the lines that a store of 'kind' holds, or null for an unknown kind.
const char *kind_keyword(int kind)
{
    switch (kind) {
    case QUARN_DESC_DESCRIPTIONS:
        return "description";
    case QUARN_DESC_METADATA:
        return "metadata";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int attrib_load_internal(const char *keyword, const char *path,
                                    patricia_root **attrib_root)
{
    std::FILE *file = std::fopen(path, "re"); // not inherited by programs a thread starts
    if (file == nullptr)
        return -1;
    return load_stream(keyword, file, path, attrib_root);
}

extern "C" int quarn_desc_load_fd(int fd, const char *name, int kind, patricia_root **root)
{
    errno_keeper keep;
    const char *keyword = kind_keyword(kind);
    if (keyword == nullptr || name == nullptr)
        return keep.fail(EINVAL);
    // The stream reads a copy of the descriptor, so the caller's stays open.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return keep.fail(errno);
    std::FILE *file = fdopen(copy, "r");
    if (file == nullptr) {
        keep.fail(errno);
        close(copy);
        return -1;
    }
    return load_stream(keyword, file, name, root) == 0 ? 0 : keep.fail(errno);
}

extern "C" int desc_load(const char *path, patricia_root **attrib_root)
{
    const errno_keeper keep;
    return attrib_load_internal("description", path, attrib_root);
}

extern "C" int desc_ifmdata_load(const char *path, patricia_root **attrib_root)
{
    const errno_keeper keep;
    return attrib_load_internal("metadata", path, attrib_root);
}

extern "C" const char *desc_if(const char *name, patricia_root *root)
{
    if (root == nullptr)
        return nullptr;
    char key[DESC_KEY_SIZE] = {};
    char *key_buffer = key;
    desc_getkey(name, &key_buffer);
    patricia_node *node = patricia_lookup(root, key);
    return node == nullptr ? nullptr : entry_of(node)->ifdesc;
}

extern "C" void desc_list(patricia_root *root)
{
    const errno_keeper keep;
    if (root == nullptr)
        return;
    // The walk runs a few records ahead of the printing, which takes them from a ring: each
    // record is fetched when the walk reaches it and its text when it is next but one, so that
    // printing finds both at hand.
    constexpr std::size_t ahead = 4;
    std::array<const desc_entry *, ahead> ring{};
    std::size_t first = 0, held = 0;
    patricia_node *node = patricia_find_next(root, nullptr);
    while (node != nullptr || held > 0) {
        if (node != nullptr) {
            __builtin_prefetch(node);
            ring[(first + held++) % ahead] = entry_of(node);
            node = patricia_find_next(root, node);
        }
        if (held < ahead && node != nullptr)
            continue;
        if (held > 2)
            __builtin_prefetch(ring[(first + 2) % ahead]->ifdesc);
        const desc_entry *entry = ring[first];
        std::printf("%s -- %s\n", entry->ifname, entry->ifdesc != nullptr ? entry->ifdesc : "");
        first = (first + 1) % ahead;
        --held;
    }
}

extern "C" void desc_clean(patricia_root *root)
{
    const errno_keeper keep;
    if (root == nullptr)
        return;
    // The records lie in the order of their lines, not of their keys: while one is taken out,
    // the text of the next is fetched, whose address a fetch one record earlier brought.
    patricia_node *node = patricia_find_next(root, nullptr);
    while (node != nullptr) {
        desc_entry *entry = entry_of(node);
        __builtin_prefetch(entry->ifdesc);
        if (!patricia_delete(root, node)) {
            logging(QUARN_LOG_ERR, "can't delete interface description for %s", entry->ifname);
            return;
        }
        node = patricia_find_next(root, nullptr);
        if (node != nullptr)
            __builtin_prefetch(&entry_of(node)->ifdesc);
        release(entry);
    }
}

extern "C" const char *desc_getifdesc(const desc_entry *entry)
{
    return entry == nullptr ? nullptr : entry->ifdesc;
}

extern "C" const char *desc_getifname(const desc_entry *entry)
{
    return entry == nullptr ? nullptr : entry->ifname;
}

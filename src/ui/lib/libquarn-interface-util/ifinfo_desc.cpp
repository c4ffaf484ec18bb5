// Interface descriptions: the loader of description and metadata files, with the verdict it
// comes to on each line, and the specified calls on the trees it fills.

#include "desc_arena.h"
#include "desc_load.h"
#include "ifname.h"
#include "interface_util_internal.h"
#include <quarn/log_trace.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Gives a message of a load to the logging call or, when 'kept' is not null, keeps it there.
#define LOAD_MESSAGE(kept, ...)                                                                    \
    ((kept) != nullptr ? (kept)->keep(__VA_ARGS__) : logging(__VA_ARGS__))

// Checks a pointer the caller must pass: a null one is logged with the place of the check,
// the condition and the text of the current error number. Yields whether 'condition' holds.
#define INSIST(condition)                                                                          \
    ((condition) ? true : (report_insist(__FILE__, __LINE__, #condition), false))

namespace
{

constexpr std::size_t npos = std::string_view::npos;

constexpr char loader_name[] = "attrib_load_internal";
// The loader keeps this many characters of a line; what a longer line holds behind them it
// skips.
constexpr std::size_t max_line_chars = 1024;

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

desc_entry *entry_of(patricia_node *node)
{
    return reinterpret_cast<desc_entry *>(node);
}

void release(desc_entry *entry)
{
    std::free(entry->ifdesc);
    std::free(entry);
}

// The lines of the records that one load carves from an arena, all of one size. Carved one
// after another, records lie at growing offsets, so a stretch of them from lines one after
// another is kept as the offset and line of its first record alone: a record's line is that
// line and the records' room between the two. A stretch ends where that does not hold.
class line_book
{
  public:
    line_book() = default;
    ~line_book() { std::free(marks_); }
    line_book(const line_book &) = delete;
    line_book &operator=(const line_book &) = delete;

    // Keeps that the record at 'offset', carved after every record kept before or in the
    // place of the last one, is of line 'line'. False when there was no memory to keep it.
    bool keep(uint32_t offset, int line)
    {
        if (count_ > 0 && marks_[count_ - 1].offset == offset) {
            marks_[count_ - 1].line = line; // the last record was given back
            return true;
        }
        if (count_ > 0 && line_in(marks_[count_ - 1], offset) == line)
            return true;
        if (count_ == capacity_ && !grow_array(marks_, capacity_, first_marks))
            return false;
        marks_[count_++] = {offset, line};
        return true;
    }

    // The line of the record at 'offset', which was kept.
    int line_of(uint32_t offset) const
    {
        const mark *after =
            std::upper_bound(marks_, marks_ + count_, offset,
                             [](uint32_t wanted, const mark &m) { return wanted < m.offset; });
        return static_cast<int>(line_in(after[-1], offset));
    }

  private:
    struct mark {
        uint32_t offset; // of the stretch's first record
        int line;        // of that record
    };
    static constexpr std::size_t first_marks = 64;
    static constexpr uint32_t record_units = desc_arena::units_for(sizeof(desc_entry));

    // The line of the record at 'offset', at or above that of 'm', were it in the stretch that
    // 'm' starts.
    static int64_t line_in(const mark &m, uint32_t offset)
    {
        return int64_t{m.line} + (offset - m.offset) / record_units;
    }

    mark *marks_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
};

// A record of a load that hands out verdicts from the C allocator: the line it came from
// stays behind it, for the verdict of a later line of its key.
struct numbered_entry {
    desc_entry entry;
    int line;
};

// Where a load's records and texts come from: one allocation each from the C allocator, as
// the specified calls make them, or pieces of the arena of a tree that the library owns, all
// released with it. A load that hands out verdicts knows each record's line.
class record_memory
{
  public:
    record_memory(desc_arena *arena, bool numbered) : arena_(arena), numbered_(numbered) {}

    // A zeroed record of line 'line', or null with errno.
    desc_entry *record(int line)
    {
        if (arena_ == nullptr) {
            auto *entry = static_cast<desc_entry *>(
                std::calloc(1, numbered_ ? sizeof(numbered_entry) : sizeof(desc_entry)));
            if (entry != nullptr && numbered_)
                reinterpret_cast<numbered_entry *>(entry)->line = line;
            return entry;
        }
        auto *entry = static_cast<desc_entry *>(arena_->record(sizeof(desc_entry)));
        if (entry == nullptr || !numbered_ || lines_.keep(arena_->offset_of(entry), line))
            return entry;
        arena_->give_back(entry, nullptr);
        errno = ENOMEM;
        return nullptr;
    }

    // The line of 'entry', a record of this load's when it hands out verdicts.
    int line_of(const desc_entry *entry) const
    {
        return arena_ == nullptr ? reinterpret_cast<const numbered_entry *>(entry)->line
                                 : lines_.line_of(arena_->offset_of(entry));
    }

    // The offset of 'entry', a record of the arena, and the record at 'offset'.
    uint32_t offset_of(const desc_entry *entry) const { return arena_->offset_of(entry); }
    desc_entry *at(uint32_t offset) const { return static_cast<desc_entry *>(arena_->at(offset)); }

    // A copy of 'text', which is zero-terminated behind its end, or null with errno.
    char *text(std::string_view text) const
    {
        return arena_ != nullptr ? arena_->text(text) : strdup(text.data());
    }

    // Gives back a record that did not go into the tree, and its text.
    void release(desc_entry *entry) const
    {
        if (arena_ == nullptr)
            ::release(entry);
        else
            arena_->give_back(entry, entry->ifdesc);
    }

  private:
    desc_arena *arena_;
    bool numbered_;
    line_book lines_; // of an arena's records
};

// The lines of a stream, read in large blocks: each without its newline, cut to
// max_line_chars characters, zero-terminated behind its end and with the bytes it holds, zero
// bytes among them.
class line_reader
{
  public:
    // Reads no more than 'max_bytes' of 'file'.
    line_reader(std::FILE *file, uint64_t max_bytes)
        : file_(file), buffer_(static_cast<char *>(std::malloc(block_bytes + 1))),
          remaining_(max_bytes)
    {
    }
    ~line_reader() { std::free(buffer_); }
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    // False when there was no memory for the buffer; errno tells.
    bool ready() const { return buffer_ != nullptr; }

    // Yields the next line into 'line'; 'too_long' says that its rest was skipped. False at the
    // end of the stream, or at a read error (the stream's error flag tells).
    bool next(std::string_view &line, bool &too_long)
    {
        for (;;) {
            char *start = buffer_ + begin_;
            const std::size_t held = end_ - begin_;
            if (auto *newline = static_cast<char *>(std::memchr(start, '\n', held))) {
                begin_ += static_cast<std::size_t>(newline - start) + 1;
                line = take(start, static_cast<std::size_t>(newline - start), too_long);
                return true;
            }
            if (held > max_line_chars) {
                skip_rest_of_line();
                line = take(buffer_, max_line_chars, too_long);
                too_long = true;
                return true;
            }
            if (at_end_) {
                begin_ = end_;
                line = take(start, held, too_long);
                return held > 0;
            }
            compact();
            fill();
        }
    }

  private:
    static constexpr std::size_t block_bytes = std::size_t{1} << 16;
    static_assert(block_bytes > max_line_chars);

    // The line of 'length' bytes at 'start', cut to max_line_chars and zero-terminated.
    static std::string_view take(char *start, std::size_t length, bool &too_long)
    {
        too_long = length > max_line_chars;
        length = std::min(length, max_line_chars);
        start[length] = '\0';
        return {start, length};
    }

    // Moves what is held to the start of the buffer.
    void compact()
    {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }

    // Reads more behind what is held; marks the end of the stream when nothing came.
    void fill()
    {
        const auto room =
            static_cast<std::size_t>(std::min<uint64_t>(block_bytes - end_, remaining_));
        const std::size_t got = room == 0 ? 0 : std::fread(buffer_ + end_, 1, room, file_);
        end_ += got;
        remaining_ -= got;
        at_end_ = got == 0;
    }

    // Of a line longer than max_line_chars, keeps the first ones at the buffer's start and
    // drops the rest up to and including its newline; what follows stays held behind them.
    void skip_rest_of_line()
    {
        compact();
        for (;;) {
            const std::size_t rest = end_ - max_line_chars;
            if (auto *newline =
                    static_cast<char *>(std::memchr(buffer_ + max_line_chars, '\n', rest))) {
                begin_ = static_cast<std::size_t>(newline - buffer_) + 1;
                return;
            }
            end_ = max_line_chars;
            if (at_end_ || (fill(), at_end_)) {
                begin_ = end_;
                return;
            }
        }
    }

    std::FILE *file_;
    char *buffer_;
    std::size_t begin_ = 0, end_ = 0; // what is held and not yet yielded
    uint64_t remaining_;              // of the bytes it may read
    bool at_end_ = false;
};

// What the loader reads in a line.
struct line_fields {
    enum { other, no_name, no_text, record, fault } kind = other;
    std::string_view name, text; // as the line writes them
    unsigned reasons = 0;        // QUARN_DESC_LINE_* bits
};

constexpr std::string_view white_space = " \t\v\f\r";

// The fields of a line whose first field, up to its first space, is the keyword.
line_fields keyword_fields(std::string_view line, std::size_t keyword_end)
{
    if (keyword_end == npos)
        return {line_fields::no_name, {}, {}, QUARN_DESC_LINE_MISSING_NAME};
    const std::size_t name_end = line.find(' ', keyword_end + 1);
    const std::string_view name = line.substr(keyword_end + 1, name_end - keyword_end - 1);
    if (name_end == npos)
        return {line_fields::no_text, name, {}, QUARN_DESC_LINE_MISSING_TEXT};
    line_fields f{line_fields::record, name, line.substr(name_end + 1), 0};
    if (name.empty())
        f.reasons |= QUARN_DESC_LINE_DOUBLED_SPACE;
    if (name.find('\t') != npos)
        f.reasons |= QUARN_DESC_LINE_TAB_IN_NAME;
    if (!f.text.empty() && f.text.back() == '\r')
        f.reasons |= QUARN_DESC_LINE_CARRIAGE_RETURN;
    if (name.size() > DESC_NAME_MAX)
        f.reasons |= QUARN_DESC_LINE_NAME_CUT;
    return f;
}

// The fields of a line that the loader skips although its first word, behind white space or
// before a tab, is the keyword; 'other' for every other line.
line_fields fault_fields(std::string_view line, std::string_view keyword)
{
    const std::size_t start = std::min(line.find_first_not_of(white_space), line.size());
    const std::size_t word_end = line.find_first_of(" \t", start);
    if (line.substr(start, word_end - start) != keyword)
        return {};
    line_fields f{line_fields::fault, {}, {}, 0};
    if (start > 0)
        f.reasons |= QUARN_DESC_LINE_LEADING_SPACE;
    if (word_end == npos)
        return f;
    if (line[word_end] == '\t')
        f.reasons |= QUARN_DESC_LINE_TAB_AFTER_KEYWORD;
    const std::size_t name_end = line.find(' ', word_end + 1);
    f.name = line.substr(word_end + 1, name_end - word_end - 1);
    if (name_end != npos)
        f.text = line.substr(name_end + 1);
    return f;
}

// The fields of 'line' (its bytes; the loader reads it up to its first zero byte) for the
// lines of 'keyword'.
line_fields read_fields(std::string_view line, std::string_view keyword, bool too_long)
{
    const std::string_view text = line.substr(0, line.find('\0'));
    const std::size_t keyword_end = text.find(' ');
    line_fields f = text.substr(0, keyword_end) == keyword ? keyword_fields(text, keyword_end)
                                                           : fault_fields(text, keyword);
    if (f.kind != line_fields::other && text.size() < line.size())
        f.reasons |= QUARN_DESC_LINE_NUL_BYTE;
    if (too_long)
        f.reasons |= QUARN_DESC_LINE_TOO_LONG;
    return f;
}

// Where a load hands the verdicts of its lines.
struct verdict_sink {
    quarn_desc_line_fn fn;
    void *arg;
    bool every_line;
    bool lines_known; // the tree was empty at the start: each of its records has its line
};

// 'text' zero-terminated in 'copy', or null for a null view.
template <std::size_t Size> const char *terminated(std::string_view text, char (&copy)[Size])
{
    if (text.data() == nullptr)
        return nullptr;
    const std::size_t n = text.copy(copy, Size - 1);
    copy[n] = '\0';
    return copy;
}

void deliver(const verdict_sink &sink, const quarn_desc_line &line)
{
    sink.fn(&line, sink.arg);
}

// The verdict on a line with the fields 'f', whose name and text are handed over as written.
void deliver_fields(const verdict_sink &sink, int number, int verdict, const line_fields &f)
{
    char name[max_line_chars + 1], text[max_line_chars + 1];
    deliver(sink, {number, verdict, f.reasons, terminated(f.name, name), terminated(f.text, text),
                   0, nullptr});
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
    int error;                     // the error number at the time, for the kinds that print it
    desc_entry *refused = nullptr; // add_refused: the record, released once this is given
    unsigned reasons = 0;          // add_refused: the line's other reasons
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
// the record, and the record is cleared again just before. A record the tree refuses waits
// with its message, whose verdict it makes, and is released once that is given.
class pending_records
{
  public:
    pending_records(patricia_root *root, const char *path, const verdict_sink *sink,
                    const desc_load_options &options)
        : root_(root), path_(path), sink_(sink), log_(options.messages),
          memory_(options.arena, sink != nullptr), added_(options.added),
          all_or_nothing_(options.all_or_nothing)
    {
    }
    ~pending_records()
    {
        std::free(items_);
        std::free(messages_);
    }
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
        if (count_ == capacity_ && !grow_array(items_, capacity_, first_items))
            flush(); // no room to wait in: the records so far go in now
        if (count_ == capacity_) {
            add(entry); // nor for this one: it goes in alone
            flush();
            return;
        }
        items_[count_++] = {word_of(entry, 0), reinterpret_cast<uintptr_t>(entry)};
    }

    // Adds 'entry', of line 'line' whose other reasons are 'reasons', to the tree now, behind
    // every record held. Returns whether the tree took it; a refusal is given, its verdict
    // with it.
    bool add_alone(desc_entry *entry, int line, unsigned reasons)
    {
        flush();
        entry->node.bit = static_cast<uint32_t>(line);
        const bool added = add(entry, reasons);
        flush();
        return added;
    }

    void tell(int line, line_event event, int error = 0)
    {
        if (event == line_event::calloc_failed || event == line_event::strdup_failed)
            fail();
        hold_message({line, event, error});
        if (message_count_ >= max_held)
            flush();
    }

    // A load that fails whole: an allocation failed. For the other loads, the line is lost.
    void fail() { failed_ = failed_ || all_or_nothing_; }

    // Whether the load has failed: no memory for something it needed.
    bool failed() const { return failed_; }

    // The records added to the tree so far.
    uint64_t records() const { return records_; }

    // Where the load's records come from.
    record_memory &memory() { return memory_; }

    // Adds every record held to the tree and gives the messages held, in line order. The
    // records of the run's first lines go in first, in key order, then all others: the first
    // records make the branches near the top, where every lookup goes, and lying side by side
    // in memory, as they were allocated, those stay at hand. A tree read through an index is
    // looked up elsewhere: its records go in in key order alone, as the index takes them.
    void flush()
    {
        const std::size_t early = added_ != nullptr ? 0 : std::min(count_, top_records);
        for (std::size_t i = 0; i < early; ++i)
            items_[i].record |= early_tag;
        if (added_ != nullptr) {
            add_held_by_offset();
        } else {
            sort(items_, items_ + count_, 0);
            if (early > 0)
                add_held(true);
            add_held(false);
        }
        count_ = 0;
        std::stable_sort(
            messages_, messages_ + message_count_,
            [](const held_message &a, const held_message &b) { return a.line < b.line; });
        for (std::size_t i = 0; i < message_count_; ++i)
            give(messages_[i]);
        message_count_ = 0;
    }

  private:
    static constexpr std::size_t max_held = std::size_t{1} << 16;
    static constexpr std::size_t first_items = 1024, first_messages = 64; // rooms at first
    static constexpr std::size_t word_bytes = sizeof(uint64_t);
    // The sort compares a record by the words of its key, then by its line number.
    static constexpr unsigned key_words = (DESC_KEY_SIZE + word_bytes - 1) / word_bytes;
    static constexpr unsigned line_word = key_words;

    static constexpr std::size_t top_records = std::size_t{1} << 15;
    static constexpr std::ptrdiff_t fetch_distance = 8; // items ahead of the one worked on
    static constexpr uintptr_t early_tag = 1;           // records are aligned: the low bit is free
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
        if (end - it > fetch_distance)
            __builtin_prefetch(entry_in(it[fetch_distance]));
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

    static bool word_below(const item &a, const item &b) { return a.word < b.word; }

    // Sorts [first, last), whose items hold word 'index', by that word and the ones behind
    // it. Items of equal words fetch their next word and go on among themselves; a key is
    // zero behind its end, so a word whose last byte is zero leads straight to the line.
    static void sort(item *first, item *last, unsigned index)
    {
        std::sort(first, last, word_below);
        if (index == line_word)
            return;
        for (item *run = first; run != last; run = sort_run(run, last, index)) {
        }
    }

    // Of [first, last), sorted by word 'index' of the key, sorts the run of items whose word
    // is the first one's by the words behind it, and returns the run's end.
    static item *sort_run(item *first, item *last, unsigned index)
    {
        item *end = first + 1;
        while (end != last && end->word == first->word)
            ++end;
        if (end - first > 1) {
            const unsigned next = (first->word & 0xff) == 0 ? line_word : index + 1;
            for (item *it = first; it != end; ++it) {
                fetch_ahead(it, end);
                it->word = word_of(entry_in(*it), next);
            }
            sort(first, end, next);
        }
        return end;
    }

    // Sorts the records held as sort() does and adds them to a tree read through an index, in
    // key order: each run of equal first words as soon as it is in order, while the sort has
    // its records at hand, and the hash of each is made then. The offsets and hashes of the
    // records added take the room of the items that were theirs, which then shrinks to them,
    // and the index is told of them at the end: the index's arrays and the items are not all
    // whole at once.
    void add_held_by_offset()
    {
        const std::size_t count = std::exchange(count_, 0);
        item *const last = items_ + count;
        std::sort(items_, last, word_below);
        auto *kept = reinterpret_cast<unsigned char *>(items_);
        constexpr std::size_t kept_bytes = sizeof(desc_added_record);
        static_assert(kept_bytes <= sizeof(item));
        std::size_t added = 0;
        for (item *run = items_; run != last;) {
            item *const end = sort_run(run, last, 0);
            for (; run != end; ++run) {
                fetch_ahead(run, last);
                desc_entry *entry = entry_in(*run);
                if (!insert(entry))
                    continue;
                const desc_added_record record{memory_.offset_of(entry), added_->hash_of(entry)};
                std::memcpy(kept + added++ * kept_bytes, &record, kept_bytes);
            }
        }
        if (count > first_items) {
            if (void *smaller =
                    std::realloc(items_, std::max<std::size_t>(added, 1) * kept_bytes)) {
                items_ = static_cast<item *>(smaller);
                capacity_ = added * kept_bytes / sizeof(item);
                kept = static_cast<unsigned char *>(smaller);
            }
        }
        added_->added({reinterpret_cast<const desc_added_record *>(kept), added});
    }

    // Adds the records held that are of the run's first lines, or all others, in key order.
    void add_held(bool early)
    {
        for (std::size_t i = 0; i < count_; ++i) {
            fetch_ahead(items_ + i, items_ + count_);
            if (((items_[i].record & early_tag) != 0) == early)
                add(entry_in(items_[i]));
        }
    }

    // Holds 'm' to be given in line order; with no memory to hold it, gives it at once.
    void hold_message(const held_message &m)
    {
        if (message_count_ == message_capacity_ &&
            !grow_array(messages_, message_capacity_, first_messages)) {
            fail();
            give(m);
            return;
        }
        messages_[message_count_++] = m;
    }

    // Adds 'entry' to the tree, and tells of it.
    bool add(desc_entry *entry, unsigned reasons = 0)
    {
        if (!insert(entry, reasons))
            return false;
        if (added_ != nullptr) {
            const desc_added_record record{memory_.offset_of(entry), added_->hash_of(entry)};
            added_->added({&record, 1});
        }
        return true;
    }

    // Adds 'entry' to the tree, whose refusal is held to be given.
    bool insert(desc_entry *entry, unsigned reasons = 0)
    {
        const int line = static_cast<int>(entry->node.bit);
        entry->node = patricia_node{};
        if (patricia_add(root_, &entry->node)) {
            ++records_;
            return true;
        }
        // Given by this flush, and then released.
        hold_message({line, line_event::add_refused, errno, entry, reasons});
        return false;
    }

    // The verdict on the line of 'refused', whose key a record of the tree has.
    void deliver_refusal(const held_message &m) const
    {
        const desc_entry *refused = m.refused;
        const patricia_node *holder = patricia_lookup(root_, refused->ifkey);
        const desc_entry *first =
            holder == nullptr ? nullptr : entry_of(const_cast<patricia_node *>(holder));
        const int first_line = first != nullptr && sink_->lines_known ? memory_.line_of(first) : 0;
        deliver(*sink_,
                {m.line, QUARN_DESC_REFUSED, m.reasons | QUARN_DESC_LINE_SAME_KEY, refused->ifname,
                 refused->ifdesc, first_line, first != nullptr ? first->ifname : nullptr});
    }

    void give(const held_message &m) const
    {
        switch (m.event) {
        case line_event::too_long:
            LOAD_MESSAGE(log_, QUARN_LOG_WARNING, "%s: line too long in %s at line %d", loader_name,
                         path_, m.line);
            break;
        case line_event::no_name:
            LOAD_MESSAGE(log_, QUARN_LOG_DEBUG, "%s: missing interface name in %s at line %d",
                         loader_name, path_, m.line);
            break;
        case line_event::no_text:
            LOAD_MESSAGE(log_, QUARN_LOG_DEBUG,
                         "%s: missing interface description in %s at line %d", loader_name, path_,
                         m.line);
            break;
        case line_event::calloc_failed:
            LOAD_MESSAGE(log_, QUARN_LOG_WARNING, "%s: calloc: %s", loader_name,
                         std::strerror(m.error));
            break;
        case line_event::strdup_failed:
            LOAD_MESSAGE(log_, QUARN_LOG_WARNING, "%s: strdup: %s", loader_name,
                         std::strerror(m.error));
            break;
        case line_event::add_refused:
            LOAD_MESSAGE(log_, QUARN_LOG_WARNING, "%s: patricia_add: %s", loader_name,
                         std::strerror(m.error));
            if (sink_ != nullptr)
                deliver_refusal(m);
            memory_.release(m.refused);
            break;
        }
    }

    patricia_root *root_;
    const char *path_;
    const verdict_sink *sink_; // null: no verdicts
    kept_messages *log_;       // null: messages go to the logging call
    record_memory memory_;
    desc_added_records *added_; // null: none told
    bool all_or_nothing_;
    bool failed_ = false;
    uint64_t records_ = 0;
    item *items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::array<char, DESC_KEY_SIZE> last_key_{}; // of the record made last; no key is empty
    held_message *messages_ = nullptr;
    std::size_t message_count_ = 0, message_capacity_ = 0;
};

// Makes the record of a line of fields 'f' and holds it for the tree or, when its verdict is
// to be handed over, adds it at once; each failure is told.
void make_record(pending_records &pending, const verdict_sink *sink, int line, line_fields f)
{
    desc_entry *entry = pending.memory().record(line);
    if (entry == nullptr) {
        pending.tell(line, line_event::calloc_failed, errno);
        if (sink != nullptr) {
            f.reasons |= QUARN_DESC_LINE_NO_MEMORY;
            pending.flush();
            deliver_fields(*sink, line, QUARN_DESC_REFUSED, f);
        }
        return;
    }
    f.name.copy(entry->ifname, DESC_NAME_MAX);
    write_sort_key(entry->ifname, entry->ifkey);
    entry->ifdesc = pending.memory().text(f.text);
    if (entry->ifdesc == nullptr) {
        pending.tell(line, line_event::strdup_failed, errno);
        f.reasons |= QUARN_DESC_LINE_NO_MEMORY;
    }
    if (sink == nullptr || (f.reasons == 0 && !sink->every_line)) {
        pending.hold(entry, line);
        return;
    }
    if (pending.add_alone(entry, line, f.reasons))
        deliver(*sink, {line, f.reasons != 0 ? QUARN_DESC_NOTED : QUARN_DESC_ACCEPTED, f.reasons,
                        entry->ifname, entry->ifdesc, 0, nullptr});
}

// The verdict of a line without a record: refused or skipped.
int verdict_without_record(const line_fields &f)
{
    return f.kind == line_fields::no_name || f.kind == line_fields::no_text ? QUARN_DESC_REFUSED
                                                                            : QUARN_DESC_SKIPPED;
}

// Takes in line 'line' of fields 'f': a record, a message, a verdict, or nothing.
void take_line(pending_records &pending, const verdict_sink *sink, int line, const line_fields &f)
{
    switch (f.kind) {
    case line_fields::record:
        make_record(pending, sink, line, f);
        return;
    case line_fields::no_name:
        pending.tell(line, line_event::no_name);
        break;
    case line_fields::no_text:
        pending.tell(line, line_event::no_text);
        break;
    case line_fields::fault:
    case line_fields::other:
        break;
    }
    if (sink == nullptr || f.reasons == 0)
        return;
    pending.flush(); // the verdicts of the lines before come first
    deliver_fields(*sink, line, verdict_without_record(f), f);
}

// Reads the lines of 'file' into 'root' as 'options' asks, handing their verdicts to 'sink'
// (null: none). Returns 0, or the error number of a read error, which is told, or ENOMEM for
// a load that fails whole.
int load_lines(std::FILE *file, const char *keyword, const char *path, patricia_root *root,
               const verdict_sink *sink, desc_load_options &options)
{
    line_reader reader(file, options.max_bytes);
    if (!reader.ready())
        return ENOMEM;
    pending_records pending(root, path, sink, options);
    std::string_view line;
    bool too_long = false;
    int number = 1; // of the line being read; held at INT_MAX in a file of more lines
    for (; !pending.failed() && reader.next(line, too_long); number += number < INT_MAX ? 1 : 0) {
        if (too_long)
            pending.tell(number, line_event::too_long);
        take_line(pending, sink, number, read_fields(line, keyword, too_long));
    }
    const bool read_failed = std::ferror(file) != 0;
    const int error = errno;
    if (options.arena != nullptr)
        options.arena->make_blocks_when_needed();
    pending.flush();
    options.records = pending.records();
    if (pending.failed())
        return ENOMEM;
    if (!read_failed)
        return 0;
    LOAD_MESSAGE(options.messages, QUARN_LOG_ERR, "%s: read error in %s at line %d: %s",
                 loader_name, path, number, std::strerror(error));
    return error;
}

} // namespace

extern "C" void desc_getkey(const char *name, char **key)
{
    const errno_keeper keep;
    if (!INSIST(*key != NULL))
        return;
    write_sort_key(name, *key);
}

namespace
{

// Loads the 'keyword' lines of the open 'file' ('name' stands for it in messages) into the tree
// '*attrib_root', as desc_load describes and 'options' asks, and closes the file. Returns 0 or
// -1; errno tells why after -1.
int load_stream(const char *keyword, std::FILE *file, const char *name, patricia_root **attrib_root,
                desc_load_options &options)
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
        LOAD_MESSAGE(options.messages, QUARN_LOG_DEBUG, "%s: patricia root init failed",
                     loader_name);
        std::fclose(file);
        errno = error;
        return -1;
    }
    *attrib_root = root;
    verdict_sink sink{};
    if (options.fn != nullptr)
        sink = {options.fn, options.arg, options.every_line,
                patricia_find_next(root, nullptr) == nullptr};
    const int error =
        load_lines(file, keyword, name, root, options.fn != nullptr ? &sink : nullptr, options);
    std::fclose(file);
    if (error == 0)
        return 0;
    errno = error;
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
    desc_load_options options;
    return load_stream(keyword, file, path, attrib_root, options);
}

int desc_load_descriptor(int fd, const char *name, int kind, patricia_root **root,
                         desc_load_options &options)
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
    return load_stream(keyword, file, name, root, options) == 0 ? 0 : keep.fail(errno);
}

extern "C" int quarn_desc_load_fd(int fd, const char *name, int kind, patricia_root **root)
{
    desc_load_options options;
    return desc_load_descriptor(fd, name, kind, root, options);
}

extern "C" int quarn_desc_load_lines(int fd, const char *name, int kind, unsigned int flags,
                                     quarn_desc_line_fn fn, void *arg, patricia_root **root)
{
    if ((flags & ~QUARN_DESC_EVERY_LINE) != 0) {
        errno = EINVAL;
        return -1;
    }
    desc_load_options options;
    options.fn = fn;
    options.arg = arg;
    options.every_line = (flags & QUARN_DESC_EVERY_LINE) != 0;
    return desc_load_descriptor(fd, name, kind, root, options);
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

namespace
{

// The record of 'root' with the key of 'name', or null.
const desc_entry *record_by_key(patricia_root *root, const char *name)
{
    char key[DESC_KEY_SIZE] = {};
    char *key_buffer = key;
    desc_getkey(name, &key_buffer);
    patricia_node *node = patricia_lookup(root, key);
    return node == nullptr ? nullptr : entry_of(node);
}

} // namespace

extern "C" const char *desc_if(const char *name, patricia_root *root)
{
    if (root == nullptr)
        return nullptr;
    const desc_entry *entry = record_by_key(root, name);
    return entry == nullptr ? nullptr : entry->ifdesc;
}

extern "C" const desc_entry *quarn_desc_lookup(patricia_root *root, const char *name,
                                               unsigned int flags)
{
    if (name == nullptr || (flags & ~QUARN_DESC_EXACT) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (root == nullptr)
        return nullptr;
    const desc_entry *entry = record_by_key(root, name);
    if (entry == nullptr || (flags & QUARN_DESC_EXACT) == 0)
        return entry;
    return std::strncmp(entry->ifname, name, DESC_NAME_MAX) == 0 ? entry : nullptr;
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

struct kept_messages::message {
    message *next;
    int level;
    char text[1]; // as long as the message, with its terminator
};

kept_messages::~kept_messages()
{
    while (first_ != nullptr)
        std::free(std::exchange(first_, first_->next));
}

void kept_messages::keep(int level, const char *format, ...)
{
    if (level > logging_threshold())
        return;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    auto *m = length < 0 ? nullptr
                         : static_cast<message *>(std::malloc(
                               offsetof(message, text) + static_cast<std::size_t>(length) + 1));
    if (m == nullptr) {
        complete_ = false;
        va_end(again);
        return;
    }
    std::vsnprintf(m->text, static_cast<std::size_t>(length) + 1, format, again);
    va_end(again);
    m->next = nullptr;
    m->level = level;
    (last_ != nullptr ? last_->next : first_) = m;
    last_ = m;
}

void kept_messages::give()
{
    for (message *m = std::exchange(first_, nullptr); m != nullptr;) {
        logging(m->level, "%s", m->text);
        std::free(std::exchange(m, m->next));
    }
    last_ = nullptr;
}

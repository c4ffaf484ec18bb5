#include <quarn/log_trace.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <string>
#include <string_view>
#include <syslog.h>

namespace
{

constexpr int default_threshold = QUARN_LOG_WARNING;

// Each level goes to syslog(3) as the priority of the same number.
static_assert(QUARN_LOG_EMERG == LOG_EMERG && QUARN_LOG_ALERT == LOG_ALERT &&
              QUARN_LOG_CRIT == LOG_CRIT && QUARN_LOG_ERR == LOG_ERR &&
              QUARN_LOG_WARNING == LOG_WARNING && QUARN_LOG_NOTICE == LOG_NOTICE &&
              QUARN_LOG_INFO == LOG_INFO && QUARN_LOG_DEBUG == LOG_DEBUG);

// A threshold of 0 to 7 as one digit; anything else gives the default.
int parse_level(const char *text)
{
    if (text == nullptr || text[0] < '0' || text[0] > '0' + QUARN_LOG_DEBUG || text[1] != '\0')
        return default_threshold;
    return text[0] - '0';
}

// The environment's settings, read once; ignored in a process that runs with raised
// privileges, where the environment is another user's.
struct log_config {
    int threshold;
    bool to_syslog;
};

const log_config &config()
{
    static const log_config cfg = [] {
        const char *sys = secure_getenv("QUARN_LOG_SYSLOG");
        return log_config{parse_level(secure_getenv("QUARN_LOG_LEVEL")),
                          sys != nullptr && std::strcmp(sys, "1") == 0};
    }();
    return cfg;
}

// The threshold in force, or threshold_unset until the first message takes it from the
// environment or logging_set_threshold() sets it. A message above it costs this one load.
constexpr int threshold_unset = -1;
std::atomic<int> threshold{threshold_unset};

int threshold_now()
{
    int now = threshold.load(std::memory_order_relaxed);
    if (now != threshold_unset)
        return now;
    const int from_environment = config().threshold;
    // A logging_set_threshold() meanwhile wins over the environment.
    return threshold.compare_exchange_strong(now, from_environment, std::memory_order_relaxed)
               ? from_environment
               : now;
}

// ---- Escaping

// The well-formed UTF-8 sequences of more than one byte, by lead byte: their length and the
// range of their second byte, which rules out overlong forms, surrogates and code points
// above U+10FFFF. Every further byte is 80 to BF.
struct utf8_form {
    unsigned char first_lead, last_lead;
    unsigned char length;
    unsigned char second_min, second_max;
};
constexpr utf8_form utf8_forms[] = {
    {0xc2, 0xdf, 2, 0x80, 0xbf}, {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
    {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf}, {0xf0, 0xf0, 4, 0x90, 0xbf},
    {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
};

// The code points valid UTF-8 carries that are shown as \u{HHHH}: the C1 controls, the line
// and paragraph separators and the bidirectional controls.
struct code_point_range {
    char32_t first, last;
};
constexpr code_point_range escaped_code_points[] = {
    {0x80, 0x9f}, {0x2028, 0x202e}, {0x2066, 0x2069}};

constexpr size_t byte_escape_length = 4;       // \xHH
constexpr size_t code_point_escape_length = 8; // \u{HHHH}

// The longest escape stands for the shortest text: \xHH for one byte, \u{HHHH} for a code
// point of two bytes or more (U+0080 is the lowest), a doubled backslash for one.
static_assert(byte_escape_length <= LOGGING_ESCAPE_MAX_GROWTH &&
              code_point_escape_length <= 2 * LOGGING_ESCAPE_MAX_GROWTH);
static_assert(escaped_code_points[0].first == 0x80 &&
              std::all_of(std::begin(escaped_code_points), std::end(escaped_code_points),
                          [](code_point_range r) { return r.last <= 0xffff; }));

// One character of a text, or one byte of it that is not part of valid UTF-8.
struct character {
    size_t length; // bytes of the text
    char32_t code_point;
    bool valid; // false: 'code_point' is that byte
};

// The character that starts at 'at' in 'text'.
character read_character(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const character invalid{1, lead, false};
    if (lead < 0x80)
        return {1, lead, true};
    const utf8_form *form =
        std::find_if(std::begin(utf8_forms), std::end(utf8_forms), [lead](const utf8_form &f) {
            return lead >= f.first_lead && lead <= f.last_lead;
        });
    if (form == std::end(utf8_forms) || text.size() - at < form->length)
        return invalid;
    char32_t code_point = lead & (0x7f >> form->length);
    for (size_t i = 1; i < form->length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? form->second_min : 0x80) || next > (i == 1 ? form->second_max : 0xbf))
            return invalid;
        code_point = code_point << 6 | (next & 0x3f);
    }
    return {form->length, code_point, true};
}

// Writes 'value' at 'to' as 'digits' upper-case hex digits.
void put_hex(char *to, char32_t value, int digits)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        to[i] = hex[value & 0xf];
}

// Writes the escaped form of 'c' to 'form'; returns its length, 0 when 'c' passes unchanged.
size_t escape_character(const character &c, char (&form)[code_point_escape_length])
{
    if (!c.valid || c.code_point < 0x20 || c.code_point == 0x7f) {
        std::memcpy(form, "\\x", 2);
        put_hex(form + 2, c.code_point, 2);
        return byte_escape_length;
    }
    if (c.code_point == '\\') {
        std::memcpy(form, "\\\\", 2);
        return 2;
    }
    if (std::any_of(std::begin(escaped_code_points), std::end(escaped_code_points),
                    [&c](code_point_range r) {
                        return c.code_point >= r.first && c.code_point <= r.last;
                    })) {
        std::memcpy(form, "\\u{", 3);
        put_hex(form + 3, c.code_point, 4);
        form[7] = '}';
        return code_point_escape_length;
    }
    return 0;
}

// The escaped text as it goes into a buffer of 'size' bytes: pieces while they fit, then
// nothing more, with the length of the whole counted all along.
class bounded_output
{
  public:
    bounded_output(char *out, size_t size)
        : out_(size != 0 ? out : nullptr), room_(size != 0 ? size - 1 : 0)
    {
    }

    // Appends 'piece': a run of unchanged text, which may be cut between two characters, or
    // an escape, which goes whole or not at all.
    void put(std::string_view piece, bool is_escape)
    {
        needed_ += piece.size();
        size_t keep = std::min(piece.size(), room_);
        if (keep < piece.size()) {
            if (is_escape)
                keep = 0;
            while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xc0) == 0x80)
                --keep; // a continuation byte: the character began before it
            room_ = 0;
        } else {
            room_ -= keep;
        }
        if (keep != 0)
            std::memcpy(out_ + written_, piece.data(), keep);
        written_ += keep;
    }

    // Ends the text with a NUL; returns the length of the whole.
    size_t finish()
    {
        if (out_ != nullptr)
            out_[written_] = '\0';
        return needed_;
    }

  private:
    char *out_;   // null: nothing is written
    size_t room_; // what may still be written, the NUL not counted
    size_t written_ = 0;
    size_t needed_ = 0;
};

// Whether each of the eight bytes of 'word' passes unchanged whatever stands around it:
// printable ASCII other than the backslash. A test of all eight at once, each term nonzero
// exactly when some byte is of its kind.
bool word_passes(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101, high_bits = ones * 0x80;
    const auto has_below = [](uint64_t w, uint64_t n) { return (w - ones * n) & ~w & high_bits; };
    const uint64_t non_ascii = word & high_bits;
    const uint64_t control = has_below(word, 0x20);
    const uint64_t del = has_below(word ^ (ones * 0x7f), 1);
    const uint64_t backslash = has_below(word ^ (ones * '\\'), 1);
    return (non_ascii | control | del | backslash) == 0;
}

// Where the bytes that pass unchanged, read eight at a time from 'at', end (or nearly: the
// rest is read character by character). Most texts are all such bytes.
size_t skip_passing_words(std::string_view text, size_t at)
{
    for (uint64_t word; text.size() - at >= sizeof word; at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (!word_passes(word))
            break;
    }
    return at;
}

// logging_escape(), which the header describes.
size_t escape(std::string_view text, char *out, size_t out_size)
{
    bounded_output to(out, out_size);
    size_t run = 0; // where the unchanged text not yet put begins
    for (size_t at = skip_passing_words(text, 0); at < text.size();
         at = skip_passing_words(text, at)) {
        const character c = read_character(text, at);
        char form[code_point_escape_length];
        if (const size_t length = escape_character(c, form); length != 0) {
            to.put(text.substr(run, at - run), false);
            to.put(std::string_view(form, length), true);
            run = at + c.length;
        }
        at += c.length;
    }
    to.put(text.substr(run), false);
    return to.finish();
}

// Standard error gets "<level>message\n" in one write, so that concurrent writers do not
// interleave their lines; syslog gets the message itself. Both get it escaped.
void write_out(int level, const char *message)
{
    const bool to_syslog = config().to_syslog;
    // The level is one digit, 0 to 7, as the call clamps it.
    std::string text =
        to_syslog ? std::string() : std::string{'<', static_cast<char>('0' + level), '>'};
    const size_t start = text.size();
    const size_t length = std::strlen(message);
    text.resize(start + length * LOGGING_ESCAPE_MAX_GROWTH + 1);
    text.resize(start + escape({message, length}, text.data() + start, text.size() - start));
    if (to_syslog) {
        syslog(level, "%s", text.c_str());
        return;
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---- The sink

// A sink as logging_set_sink() installed it. 'users' counts the threads that have taken it
// and not yet left it, so that the call that replaces it can wait for them.
struct sink_slot {
    logging_sink_fn fn;
    void *arg;
    std::atomic<int> users;
};

// The sink in force is one of two slots, or none. logging_set_sink() fills the slot that is
// not in force, puts it in force and waits until the one it replaced has no users left.
// Invariant: outside logging_set_sink(), no thread is inside the sink of the slot that is not
// in force (a thread may count itself on it for a moment, find it out of force and leave
// without reading it), so that its fn and arg may be written, under setter_lock.
sink_slot slots[2];
std::atomic<sink_slot *> sink_in_force{nullptr};
pthread_mutex_t setter_lock = PTHREAD_MUTEX_INITIALIZER; // one logging_set_sink() at a time

// Whether this thread is inside a sink: what it logs then goes to the normal output, and a
// logging_set_sink() of its own is refused, since it would wait for the thread itself.
thread_local bool inside_sink;

void leave(sink_slot &slot)
{
    if (slot.users.fetch_sub(1, std::memory_order_release) == 1)
        slot.users.notify_all();
}

// Returns once no thread is inside the sink of 'slot'.
void drain(sink_slot &slot)
{
    for (int users = slot.users.load(); users != 0; users = slot.users.load())
        slot.users.wait(users);
}

// This thread's use of the sink in force while the object lives: none when there is no sink
// or the thread is inside one already.
class sink_use
{
  public:
    sink_use()
    {
        if (inside_sink)
            return;
        sink_slot *slot = sink_in_force.load();
        while (slot != nullptr) {
            slot->users.fetch_add(1);
            // Counted, then seen still in force (both in the one order of all seq_cst
            // operations): a logging_set_sink() that puts another in force either sees this
            // count and waits for it, or made its change first, and it is seen here.
            sink_slot *const now = sink_in_force.load();
            if (now == slot) {
                slot_ = slot;
                inside_sink = true;
                return;
            }
            leave(*slot);
            slot = now;
        }
    }

    ~sink_use()
    {
        if (slot_ == nullptr)
            return;
        inside_sink = false;
        leave(*slot_);
    }

    sink_use(const sink_use &) = delete;
    sink_use &operator=(const sink_use &) = delete;

    const sink_slot *slot() const { return slot_; }

  private:
    sink_slot *slot_ = nullptr;
};

// Hands the formatted message to the sink in force; false when there is none for this thread.
bool give_to_sink(int level, const char *message)
{
    const sink_use use;
    if (use.slot() == nullptr)
        return false;
    use.slot()->fn(level, message, use.slot()->arg);
    return true;
}

// Formats and delivers one message; may throw std::bad_alloc (or what a sink throws), which
// logging() stops.
void deliver(int level, const char *format, va_list args)
{
    char small[512];
    std::string large;
    const char *message = small;
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    if (needed < 0) {
        small[0] = '\0';
    } else if (static_cast<size_t>(needed) >= sizeof small) {
        large.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        message = large.c_str();
    }
    va_end(again);
    // The sink may have gone since the threshold was tested, and the threshold with it (a
    // sink that wanted every message): tested again before standard error gets the message.
    if (!give_to_sink(level, message) && level <= threshold_now())
        write_out(level, message);
}

} // namespace

extern "C" void logging_set_sink(logging_sink_fn sink, void *arg)
{
    if (inside_sink) {
        errno = EDEADLK;
        return;
    }
    const int saved_errno = errno; // the wait may set it
    pthread_mutex_lock(&setter_lock);
    sink_slot *const old = sink_in_force.load(std::memory_order_relaxed);
    sink_slot *next = nullptr;
    if (sink != nullptr) {
        next = old == &slots[0] ? &slots[1] : &slots[0];
        next->fn = sink;
        next->arg = arg;
    }
    sink_in_force.store(next);
    if (old != nullptr)
        drain(*old);
    pthread_mutex_unlock(&setter_lock);
    errno = saved_errno;
}

extern "C" void logging_set_threshold(int level)
{
    const bool valid = level >= QUARN_LOG_EMERG && level <= QUARN_LOG_DEBUG;
    threshold.store(valid ? level : default_threshold, std::memory_order_relaxed);
}

extern "C" int logging_threshold(void)
{
    return threshold_now();
}

extern "C" size_t logging_escape(const char *text, size_t length, char *out, size_t out_size)
{
    return escape({text, length}, out, out_size);
}

extern "C" void logging(int level, const char *format, ...)
{
    level = std::clamp(level, QUARN_LOG_EMERG, QUARN_LOG_DEBUG);
    if (level > threshold_now())
        return;

    const int saved_errno = errno;
    va_list args;
    va_start(args, format);
    try {
        deliver(level, format, args);
    } catch (...) {
        // Out of memory for a long message or its escaped form, or a sink that threw: the
        // message is lost.
    }
    va_end(args);
    errno = saved_errno;
}

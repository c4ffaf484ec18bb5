// The logging call: formatting, the threshold (QUARN_LOG_LEVEL=5 for this program) for
// standard error and sinks alike, the line form and the escaping of standard error, and sinks
// that log or replace themselves, or are replaced while threads log through them.

#include <quarn/log_trace.h>

#include "log_capture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{

constexpr int program_threshold = QUARN_LOG_NOTICE; // QUARN_LOG_LEVEL=5

// Sets the threshold for one test and puts the program's back after it.
class scoped_threshold
{
  public:
    explicit scoped_threshold(int level) { logging_set_threshold(level); }
    ~scoped_threshold() { logging_set_threshold(program_threshold); }
    scoped_threshold(const scoped_threshold &) = delete;
    scoped_threshold &operator=(const scoped_threshold &) = delete;
};

// Ends the program if the test is still running after a generous time: the calls under test
// would otherwise hang it when they wait for themselves or starve.
class watchdog
{
  public:
    watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!done_changed_.wait_for(lock, std::chrono::minutes(2),
                                          [this] { return done_; })) {
                  std::printf("watchdog: the test hangs\n");
                  std::fflush(stdout);
                  std::abort();
              }
          })
    {
    }
    ~watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_one();
        thread_.join();
    }
    watchdog(const watchdog &) = delete;
    watchdog &operator=(const watchdog &) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_; // last: it uses the members above
};

TEST(LogTrace, ThresholdComesFromTheEnvironment)
{
    EXPECT_EQ(logging_threshold(), program_threshold);
}

// The threshold is read once per process, so each value is read by a fresh run of this
// program (a death test in the style that starts the program anew), which exits with it.
TEST(LogTrace, ThresholdIsALevelFromEmergToDebugOrElseWarning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char *text; // nullptr: not set
        int threshold;
    } cases[] = {{"0", QUARN_LOG_EMERG},      {"7", QUARN_LOG_DEBUG},    {"3", QUARN_LOG_ERR},
                 {"8", QUARN_LOG_WARNING},    {"-1", QUARN_LOG_WARNING}, {"07", QUARN_LOG_WARNING},
                 {"0 ", QUARN_LOG_WARNING},   {"x", QUARN_LOG_WARNING},  {"", QUARN_LOG_WARNING},
                 {nullptr, QUARN_LOG_WARNING}};
    for (const auto &c : cases) {
        if (c.text != nullptr)
            setenv("QUARN_LOG_LEVEL", c.text, 1);
        else
            unsetenv("QUARN_LOG_LEVEL");
        EXPECT_EXIT(std::exit(logging_threshold()), testing::ExitedWithCode(c.threshold), "")
            << '"' << (c.text != nullptr ? c.text : "(not set)") << '"';
    }
    setenv("QUARN_LOG_LEVEL", "5", 1);
}

TEST(LogTrace, WritesOneLinePerMessageUpToTheThreshold)
{
    testing::internal::CaptureStderr();
    logging(QUARN_LOG_DEBUG, "debug %d", 1);
    logging(QUARN_LOG_NOTICE, "notice %s", "two");
    logging(QUARN_LOG_EMERG, "%s: insist '%s' failed", "f.c:3", "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "<5>notice two\n<0>f.c:3: insist 'x' failed\n");
}

TEST(LogTrace, ThresholdCanBeSetAsTheEnvironmentSetsIt)
{
    const scoped_threshold restore(program_threshold);
    const int cases[][2] = {{0, 0}, {7, 7}, {3, 3}, {8, 4}, {-1, 4}};
    for (const auto &c : cases) {
        logging_set_threshold(c[0]);
        EXPECT_EQ(logging_threshold(), c[1]) << c[0];
    }
    testing::internal::CaptureStderr();
    logging(QUARN_LOG_NOTICE, "not shown");
    logging(QUARN_LOG_WARNING, "shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<4>shown\n");
}

TEST(LogTrace, StandardErrorGetsTheMessageEscapedAndASinkAsItWasFormatted)
{
    const char *message = "file\nname\t\\ \xc2\x85 \xe2\x80\xae \x9b \xc3\xa9";
    testing::internal::CaptureStderr();
    logging(QUARN_LOG_ERR, "%s: %s", "ge-0/0/0", message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "<3>ge-0/0/0: file\\x0Aname\\x09\\\\ \\u{0085} \\u{202E} \\x9B \xc3\xa9\n");

    const log_capture capture;
    logging(QUARN_LOG_ERR, "%s", message);
    EXPECT_EQ(capture.messages, (std::vector<logged>{{QUARN_LOG_ERR, message}}));
}

TEST(LogTrace, LeavesErrnoAsItWas)
{
    testing::internal::CaptureStderr();
    errno = 12345;
    logging(QUARN_LOG_EMERG, "to standard error");
    logging(QUARN_LOG_DEBUG, "below the threshold");
    {
        const log_capture capture;
        logging(QUARN_LOG_EMERG, "to a sink");
    }
    EXPECT_EQ(errno, 12345);
    testing::internal::GetCapturedStderr();
}

// ---- Sinks

TEST(LogTraceSink, GetsTheMessagesWithinTheThresholdAsStandardErrorWould)
{
    for (const int threshold : {QUARN_LOG_EMERG, QUARN_LOG_WARNING, QUARN_LOG_DEBUG}) {
        std::vector<int> levels;
        testing::internal::CaptureStderr();
        {
            const log_capture capture;
            const scoped_threshold set(threshold); // set once the capture is, which may set one
            for (int level = QUARN_LOG_EMERG; level <= QUARN_LOG_DEBUG; ++level)
                logging(level, "at %d", level);
            for (const logged &m : capture.messages)
                levels.push_back(m.level);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::vector<int> expected(static_cast<size_t>(threshold) + 1);
        std::iota(expected.begin(), expected.end(), QUARN_LOG_EMERG);
        EXPECT_EQ(levels, expected) << "threshold " << threshold;
    }
}

TEST(LogTraceSink, GetsLongMessagesWholeAndLevelsClamped)
{
    const log_capture capture;
    const scoped_threshold every_message(QUARN_LOG_DEBUG);
    const std::string long_text(3000, 'x');
    logging(QUARN_LOG_DEBUG, "%s", long_text.c_str());
    logging(-3, "clamped low");
    logging(12, "clamped high");
    EXPECT_EQ(capture.messages, (std::vector<logged>{{QUARN_LOG_DEBUG, long_text},
                                                     {QUARN_LOG_EMERG, "clamped low"},
                                                     {QUARN_LOG_DEBUG, "clamped high"}}));
}

void never_called(int, const char *message, void *)
{
    ADD_FAILURE() << "a refused sink got '" << message << "'";
}

// A sink that tries to put 'replacement' in its place at each message.
struct replacing_sink {
    logging_sink_fn replacement;
    int messages = 0;
    int error = 0;

    static void receive(int, const char *, void *arg)
    {
        auto *self = static_cast<replacing_sink *>(arg);
        ++self->messages;
        errno = 0;
        logging_set_sink(self->replacement, nullptr);
        self->error = errno;
    }
};

TEST(LogTraceSink, ReplacingItselfIsRefusedWithEdeadlk)
{
    const watchdog guard;
    for (const logging_sink_fn replacement : {&never_called, logging_sink_fn{}}) {
        replacing_sink sink{replacement};
        testing::internal::CaptureStderr();
        logging_set_sink(replacing_sink::receive, &sink);
        logging(QUARN_LOG_ERR, "first");
        logging(QUARN_LOG_ERR, "second");
        logging_set_sink(nullptr, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(sink.messages, 2);
        EXPECT_EQ(sink.error, EDEADLK);
    }
}

void log_inside(int, const char *message, void *arg)
{
    static_cast<std::vector<std::string> *>(arg)->push_back(message);
    logging(QUARN_LOG_NOTICE, "inside, after '%s'", message);
    logging(QUARN_LOG_INFO, "inside, above the threshold");
}

TEST(LogTraceSink, WhatASinkLogsGoesToStandardErrorWithinTheThreshold)
{
    const watchdog guard;
    std::vector<std::string> seen;
    testing::internal::CaptureStderr();
    logging_set_sink(log_inside, &seen);
    logging(QUARN_LOG_ERR, "outer");
    logging_set_sink(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<5>inside, after 'outer'\n");
    EXPECT_EQ(seen, std::vector<std::string>{"outer"});
}

// What one installed sink received: the messages within the program's threshold and those
// above it (let through while the threshold was raised for the sink).
struct tally {
    std::atomic<int> within{0};
    std::atomic<int> above{0};

    // Slow, so that the writers are nearly always inside it when it is replaced, and counts
    // on its way out, so that a call still inside when it is freed touches freed memory.
    static void receive(int level, const char *, void *arg)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto *self = static_cast<tally *>(arg);
        ++(level <= program_threshold ? self->within : self->above);
    }
};

// Threads log at every level through slow sinks while another thread keeps replacing the sink,
// by a new one or by none, raising the threshold to QUARN_LOG_DEBUG only while a sink is set.
// Each replacement returns (a reader-first lock starved it), each sink is freed as soon as it
// is replaced (the sanitizers would see a late call), every message within the program's
// threshold reaches one sink or standard error, and standard error gets no other.
TEST(LogTraceSink, ReplacedWhileThreadsLogThroughASlowSink)
{
    const watchdog guard;
    const scoped_threshold restore(program_threshold);
    constexpr int writers = 8;
    constexpr int replacements = 120;
    // Long to format, which keeps a message that passed the raised threshold on its way for
    // a while: the sink may be gone and the threshold lowered before it is delivered.
    const std::string padding(1 << 16, '.');
    std::atomic<int> started{0};
    std::atomic<bool> replacing{true};
    std::atomic<int> sent_within{0};
    std::atomic<int> sent_above{0};
    int received_within = 0;
    int received_above = 0;
    const auto retire = [&](tally *sink) {
        if (sink == nullptr)
            return;
        received_within += sink->within.load();
        received_above += sink->above.load();
        delete sink;
    };

    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            ++started;
            for (int i = 0; replacing.load(); ++i) {
                const int level = i % (QUARN_LOG_DEBUG + 1);
                logging(level, "message %d%s", i, level > program_threshold ? padding.c_str() : "");
                ++(level <= program_threshold ? sent_within : sent_above);
            }
        });
    while (started.load() < writers)
        std::this_thread::yield();
    tally *current = nullptr;
    for (int r = 0; r < replacements; ++r) {
        tally *const next = r % 3 == 2 ? nullptr : new tally;
        if (next == nullptr)
            logging_set_threshold(program_threshold);
        logging_set_sink(next != nullptr ? tally::receive : nullptr, next);
        retire(current);
        current = next;
        if (next != nullptr) {
            logging_set_threshold(QUARN_LOG_DEBUG);
            // Replaced only once threads have been through it.
            while (next->within.load() + next->above.load() < writers)
                std::this_thread::yield();
        }
    }
    replacing = false;
    for (std::thread &t : threads)
        t.join();
    logging_set_threshold(program_threshold);
    logging_set_sink(nullptr, nullptr);
    retire(current);

    std::istringstream lines(testing::internal::GetCapturedStderr());
    int written_within = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string start = line.substr(0, 20);
        ASSERT_TRUE(line.size() > 3 && line[0] == '<' && line[2] == '>') << start;
        ASSERT_LE(line[1] - '0', program_threshold) << start;
        ++written_within;
    }
    EXPECT_EQ(received_within + written_within, sent_within.load());
    EXPECT_LE(received_above, sent_above.load());
}

// ---- Escaping

std::string escaped(std::string_view text)
{
    std::string out(text.size() * LOGGING_ESCAPE_MAX_GROWTH + 1, '#');
    out.resize(logging_escape(text.data(), text.size(), out.data(), out.size()));
    return out;
}

TEST(LoggingEscape, WritesEachByteAndCharacterAsTheRulesSay)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        std::string_view written;
    } cases[] = {
        // Text that passes: ASCII, and valid UTF-8 up to U+10FFFF, next to the escaped ranges.
        {"ge-0/0/0.100 ~ \"x\"", "ge-0/0/0.100 ~ \"x\""},
        {"\xc2\xa0 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc2\xa0 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
         "\xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf"},
        {"\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa",
         "\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
        {"", ""},
        // The backslash, so that an escape in the text cannot pass for one of ours.
        {"back\\slash", "back\\\\slash"},
        {"\\x0A", "\\\\x0A"},
        {"\\u{0085}", "\\\\u{0085}"},
        // C0 controls, tab and NUL included, and DEL.
        {"file\nname", "file\\x0Aname"},
        {"tab\t", "tab\\x09"},
        {"a\0b"sv, "a\\x00b"},
        {"\x01\x1f\r", "\\x01\\x1F\\x0D"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        // C1 controls as UTF-8 writes them.
        {"\xc2\x80 \xc2\x85 \xc2\x9b \xc2\x9f", "\\u{0080} \\u{0085} \\u{009B} \\u{009F}"},
        // Line and paragraph separators, bidirectional controls.
        {"\xe2\x80\xa8\xe2\x80\xa9", "\\u{2028}\\u{2029}"},
        {"\xe2\x80\xaa \xe2\x80\xae", "\\u{202A} \\u{202E}"},
        {"\xe2\x81\xa6 \xe2\x81\xa9", "\\u{2066} \\u{2069}"},
        // Bytes that are not part of valid UTF-8.
        {"lone \x80 \x9b \xbf", "lone \\x80 \\x9B \\xBF"},
        {"\xc0\xaf \xc1\xbf", "\\xC0\\xAF \\xC1\\xBF"},
        {"\xe0\x80\xaf \xf0\x80\x80\xaf", "\\xE0\\x80\\xAF \\xF0\\x80\\x80\\xAF"},
        {"\xed\xa0\x80 \xed\xbf\xbf", "\\xED\\xA0\\x80 \\xED\\xBF\\xBF"},
        {"\xf4\x90\x80\x80 \xf5\x80\x80\x80", "\\xF4\\x90\\x80\\x80 \\xF5\\x80\\x80\\x80"},
        {"\xfe\xff", "\\xFE\\xFF"},
        {"\xe2\x82x \xf0\x9f\x98", "\\xE2\\x82x \\xF0\\x9F\\x98"},
        {"\xc2", "\\xC2"},
        {"\xe2\x82\xe2\x82\xac", "\\xE2\\x82\xe2\x82\xac"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(escaped(c.text), c.written) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(logging_escape(c.text.data(), c.text.size(), nullptr, 0), c.written.size());
    }
}

// Long runs of text that passes are read eight bytes at a time: any byte, at any place of a
// run, is escaped as it is on its own, and the text around it passes.
TEST(LoggingEscape, AByteAnywhereInALongRunIsEscapedAsOnItsOwn)
{
    constexpr size_t run = 19; // two words and more, to put the byte at every place of one
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string alone(1, static_cast<char>(byte));
        for (size_t at = 0; at < run; ++at) {
            const std::string before(at, 'a'), after(run - at, 'b');
            EXPECT_EQ(escaped(before + alone + after), before + escaped(alone) + after)
                << "byte " << byte << " at " << at;
        }
    }
}

// A buffer too small gets the escaped text up to the last escape or character that fits
// whole, and its NUL, and nothing beyond its size; the result is the whole length anyway.
TEST(LoggingEscape, CutsBeforeThePieceThatDoesNotFit)
{
    const std::string_view text = "a\n\xc3\xa9\xe2\x82\xac";
    const std::string_view whole = "a\\x0A\xc3\xa9\xe2\x82\xac";
    const size_t ends[] = {0, 1, 5, 7, 10}; // where each piece of 'whole' ends
    for (size_t size = 0; size <= whole.size() + 1; ++size) {
        std::vector<char> out(size); // exactly 'size', so that the sanitizer sees an overrun
        EXPECT_EQ(logging_escape(text.data(), text.size(), out.data(), size), whole.size());
        if (size == 0)
            continue;
        size_t kept = 0;
        for (const size_t end : ends)
            if (end < size)
                kept = end;
        EXPECT_EQ(std::string(out.data()), whole.substr(0, kept)) << "size " << size;
    }
    char out[1] = {'#'};
    EXPECT_EQ(logging_escape(nullptr, 0, out, sizeof out), 0u);
    EXPECT_EQ(out[0], '\0');
}

// The code points of 'text' when it is valid UTF-8 (glibc's decoder judges), or nothing.
std::optional<std::u32string> decode_utf8(std::string_view text)
{
    const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
    std::string in(text);
    std::string out(text.size() * 4, '\0');
    char *in_at = in.data();
    char *out_at = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    const size_t result = iconv(decoder, &in_at, &in_left, &out_at, &out_left);
    iconv_close(decoder);
    if (result == static_cast<size_t>(-1) || in_left != 0)
        return std::nullopt;
    std::u32string code_points;
    for (const char *at = out.data(); at < out_at; at += 4) {
        const auto byte = [at](int i) { return char32_t{static_cast<unsigned char>(at[i])}; };
        code_points.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return code_points;
}

bool shown_escaped(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || (c >= 0x2028 && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Whether a valid UTF-8 character of more than one byte starts at 'at' in 'text'.
bool starts_character(std::string_view text, size_t at)
{
    for (size_t length = 2; length <= 4 && at + length <= text.size(); ++length)
        if (const auto decoded = decode_utf8(text.substr(at, length));
            decoded && decoded->size() == 1)
            return true;
    return false;
}

// Escaped text read back: the text, and where in it the bytes written as \xHH stand.
// Nothing when the escaped text holds a backslash that is not one of the three escapes, or a
// \u{HHHH} of a code point that is not to be escaped.
struct unescaped {
    std::string text;
    std::vector<size_t> byte_escapes;
};

std::optional<unescaped> unescape(std::string_view escaped_text)
{
    // The value of the 'count' upper-case hex digits that 'text' begins with.
    const auto hex = [](std::string_view text, size_t count) -> std::optional<char32_t> {
        constexpr std::string_view digits = "0123456789ABCDEF";
        if (text.size() < count)
            return std::nullopt;
        char32_t value = 0;
        for (const char d : text.substr(0, count)) {
            const size_t digit = digits.find(d);
            if (digit == std::string_view::npos)
                return std::nullopt;
            value = value << 4 | static_cast<char32_t>(digit);
        }
        return value;
    };
    unescaped out;
    for (size_t at = 0; at < escaped_text.size();) {
        const std::string_view rest = escaped_text.substr(at);
        if (rest[0] != '\\') {
            out.text.push_back(rest[0]);
            ++at;
        } else if (rest.starts_with("\\\\")) {
            out.text.push_back('\\');
            at += 2;
        } else if (const auto byte =
                       rest.starts_with("\\x") ? hex(rest.substr(2), 2) : std::nullopt) {
            out.byte_escapes.push_back(out.text.size());
            out.text.push_back(static_cast<char>(*byte));
            at += 4;
        } else if (const auto code =
                       rest.starts_with("\\u{") ? hex(rest.substr(3), 4) : std::nullopt;
                   code && rest.substr(7).starts_with('}') && *code >= 0x80 &&
                   shown_escaped(*code)) {
            // Two or three bytes of UTF-8 for the code points escaped this way.
            if (*code < 0x800) {
                out.text.push_back(static_cast<char>(0xc0 | *code >> 6));
            } else {
                out.text.push_back(static_cast<char>(0xe0 | *code >> 12));
                out.text.push_back(static_cast<char>(0x80 | (*code >> 6 & 0x3f)));
            }
            out.text.push_back(static_cast<char>(0x80 | (*code & 0x3f)));
            at += 8;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Random texts, valid UTF-8 and stray bytes mixed: the escaped text is valid UTF-8 without a
// control or another character to be escaped, no longer than the growth allows, and reads back
// to the text; the only bytes written as \xHH are controls, DEL and bytes that start no valid
// character.
TEST(LoggingEscape, EscapedTextIsValidUtf8WithoutControlsAndReadsBackToTheText)
{
    const std::string_view characters[] = {"a",
                                           "\\",
                                           "x",
                                           "{",
                                           "\xc3\xa9",
                                           "\xc2\x85",
                                           "\xc2\xa0",
                                           "\xe2\x82\xac",
                                           "\xe2\x80\xa8",
                                           "\xe2\x81\xa6",
                                           "\xed\x9f\xbf",
                                           "\xf0\x9f\x98\x80",
                                           "\xf4\x8f\xbf\xbf"};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int pieces = static_cast<int>(random() % 12);
        for (int p = 0; p < pieces; ++p) {
            if (random() % 2 == 0)
                text.push_back(static_cast<char>(random() % 256));
            else
                text.append(characters[random() % std::size(characters)]);
        }
        const std::string written = escaped(text);
        const auto trace = testing::PrintToString(text);
        EXPECT_LE(written.size(), text.size() * LOGGING_ESCAPE_MAX_GROWTH) << trace;
        const auto code_points = decode_utf8(written);
        ASSERT_TRUE(code_points.has_value()) << trace;
        for (const char32_t c : *code_points)
            EXPECT_FALSE(shown_escaped(c)) << trace;
        const auto back = unescape(written);
        ASSERT_TRUE(back.has_value()) << trace << " as " << written;
        EXPECT_EQ(back->text, text);
        for (const size_t at : back->byte_escapes) {
            const auto byte = static_cast<unsigned char>(text[at]);
            EXPECT_TRUE(byte >= 0x80 ? !starts_character(text, at) : shown_escaped(byte))
                << trace << " at " << at;
        }
    }
}

} // namespace

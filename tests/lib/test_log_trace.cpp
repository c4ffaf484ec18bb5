// The logging call: formatting, the threshold (QUARN_LOG_LEVEL=5 for this program), the
// line form on standard error and capture through a sink.

#include <quarn/log_trace.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct captured {
    int level;
    std::string message;
};

void capture(int level, const char *message, void *arg)
{
    static_cast<std::vector<captured> *>(arg)->push_back({level, message});
}

TEST(LogTrace, ThresholdComesFromTheEnvironment)
{
    EXPECT_EQ(logging_threshold(), 5);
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

TEST(LogTrace, SinkSeesEveryMessageAndLongOnesWhole)
{
    std::vector<captured> seen;
    logging_set_sink(capture, &seen);
    const std::string long_text(3000, 'x');
    logging(QUARN_LOG_DEBUG, "%s", long_text.c_str());
    logging(-3, "clamped low");
    logging(12, "clamped high");
    logging_set_sink(nullptr, nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].level, QUARN_LOG_DEBUG);
    EXPECT_EQ(seen[0].message, long_text);
    EXPECT_EQ(seen[1].level, QUARN_LOG_EMERG);
    EXPECT_EQ(seen[2].level, QUARN_LOG_DEBUG);
}

TEST(LogTrace, ControlCharactersAreEscapedOnStandardErrorButNotForASink)
{
    struct escape_case {
        const char *message;
        const char *written;
    };
    const escape_case cases[] = {
        {"file\nname", "file\\x0Aname"},
        {"tab\tstays", "tab\tstays"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"csi \xc2\x9b and nel \xc2\x85", "csi \\xC2\\x9B and nel \\xC2\\x85"},
        {"utf-8 \xc2\xa0 \xc3\xa9 \xe2\x82\xac", "utf-8 \xc2\xa0 \xc3\xa9 \xe2\x82\xac"},
        {"lone \x9b \xc2", "lone \x9b \xc2"},
        {"cr\r", "cr\\x0D"},
    };
    for (const escape_case &c : cases) {
        testing::internal::CaptureStderr();
        logging(QUARN_LOG_ERR, "%s: %s", "ge-0/0/0", c.message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("<3>ge-0/0/0: ") + c.written + "\n");

        std::vector<captured> seen;
        logging_set_sink(capture, &seen);
        logging(QUARN_LOG_ERR, "%s", c.message);
        logging_set_sink(nullptr, nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].message, c.message);
    }
}

TEST(LogTrace, ThresholdCanBeSetAsTheEnvironmentSetsIt)
{
    const int cases[][2] = {{0, 0}, {7, 7}, {3, 3}, {8, 4}, {-1, 4}};
    for (const auto &c : cases) {
        logging_set_threshold(c[0]);
        EXPECT_EQ(logging_threshold(), c[1]) << c[0];
    }
    testing::internal::CaptureStderr();
    logging(QUARN_LOG_NOTICE, "not shown");
    logging(QUARN_LOG_WARNING, "shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<4>shown\n");
    logging_set_threshold(QUARN_LOG_NOTICE);
}

TEST(LogTrace, LeavesErrnoAsItWas)
{
    testing::internal::CaptureStderr();
    errno = 12345;
    logging(QUARN_LOG_EMERG, "to standard error");
    logging(QUARN_LOG_DEBUG, "below the threshold");
    EXPECT_EQ(errno, 12345);
    testing::internal::GetCapturedStderr();
}

// Sinks are replaced while other threads log: every message reaches one sink, and once
// logging_set_sink() returns the old sink's argument may go (the sanitizers would see a late
// call).
TEST(LogTrace, SinkReplacedWhileThreadsLog)
{
    struct counter {
        std::atomic<int> messages{0};
    };
    const auto count = [](int, const char *, void *arg) {
        ++static_cast<counter *>(arg)->messages;
    };
    constexpr int writers = 4;
    constexpr int per_writer = 2000;
    std::atomic<int> running{writers};
    int delivered = 0;
    auto *current = new counter;
    logging_set_sink(count, current);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < per_writer; ++i)
                logging(QUARN_LOG_DEBUG, "message %d", i);
            --running;
        });
    while (running.load() > 0) {
        auto *next = new counter;
        logging_set_sink(count, next);
        delivered += current->messages.load();
        delete current;
        current = next;
    }
    for (std::thread &t : threads)
        t.join();
    logging_set_sink(nullptr, nullptr);
    delivered += current->messages.load();
    delete current;
    EXPECT_EQ(delivered, writers * per_writer);
}

} // namespace

// The logging call: formatting, the threshold (QUARN_LOG_LEVEL=5 for this program), the
// line form on standard error and capture through a sink.

#include <quarn/log_trace.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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

} // namespace

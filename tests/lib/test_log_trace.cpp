// The logging call: formatting, the threshold (QUARN_LOG_LEVEL=5 for this program), the
// line form on standard error and capture through a sink.

#include <quarn/log_trace.h>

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

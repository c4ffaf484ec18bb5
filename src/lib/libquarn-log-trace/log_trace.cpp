#include <quarn/log_trace.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

namespace
{

constexpr int default_threshold = QUARN_LOG_WARNING;

// Each level goes to syslog(3) as the priority of the same number.
static_assert(QUARN_LOG_EMERG == LOG_EMERG && QUARN_LOG_ALERT == LOG_ALERT &&
              QUARN_LOG_CRIT == LOG_CRIT && QUARN_LOG_ERR == LOG_ERR &&
              QUARN_LOG_WARNING == LOG_WARNING && QUARN_LOG_NOTICE == LOG_NOTICE &&
              QUARN_LOG_INFO == LOG_INFO && QUARN_LOG_DEBUG == LOG_DEBUG);

struct log_config {
    int threshold = default_threshold;
    bool to_syslog = false;
};

int parse_level(const char *text)
{
    if (text == nullptr || text[0] < '0' || text[0] > '0' + QUARN_LOG_DEBUG || text[1] != '\0')
        return default_threshold;
    return text[0] - '0';
}

const log_config &config()
{
    static const log_config cfg = [] {
        log_config c;
        c.threshold = parse_level(std::getenv("QUARN_LOG_LEVEL"));
        const char *sys = std::getenv("QUARN_LOG_SYSLOG");
        c.to_syslog = sys != nullptr && std::strcmp(sys, "1") == 0;
        return c;
    }();
    return cfg;
}

logging_sink_fn current_sink;
void *current_sink_arg;

/* The whole line goes out in one write, so that concurrent writers do not interleave it. */
void write_stderr_line(int level, const char *message)
{
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on the chain of operator+.
    std::string line = "<";
    line.append(std::to_string(level)).append(">").append(message).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

extern "C" void logging_set_sink(logging_sink_fn sink, void *arg)
{
    current_sink = sink;
    current_sink_arg = arg;
}

extern "C" int logging_threshold(void)
{
    return config().threshold;
}

extern "C" void logging(int level, const char *format, ...)
{
    level = std::clamp(level, QUARN_LOG_EMERG, QUARN_LOG_DEBUG);
    if (current_sink == nullptr && level > config().threshold)
        return;

    char small[512];
    std::string large;
    const char *message = small;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        small[0] = '\0';
    } else if (static_cast<size_t>(needed) >= sizeof small) {
        large.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        message = large.c_str();
    }
    va_end(again);

    if (current_sink != nullptr)
        current_sink(level, message, current_sink_arg);
    else if (config().to_syslog)
        syslog(level, "%s", message);
    else
        write_stderr_line(level, message);
}

#include <quarn/log_trace.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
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

constexpr int threshold_unset = -1;
std::atomic<int> threshold_set{
    threshold_unset}; // logging_set_threshold() overrides the environment

// The sink and its argument change under the write lock; a message is handed to the sink
// under the read lock, so logging_set_sink() returns only once no thread is inside the old one.
pthread_rwlock_t sink_lock = PTHREAD_RWLOCK_INITIALIZER;
logging_sink_fn current_sink;
void *current_sink_arg;
std::atomic<bool> sink_in_use; // the unlocked test that lets unwanted messages go at once

bool is_control(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// A C1 control, U+0080 to U+009F, as UTF-8 writes it: C2 80 to C2 9F.
bool is_c1_control(const char *at)
{
    const auto lead = static_cast<unsigned char>(at[0]);
    const auto next = static_cast<unsigned char>(at[1]);
    return lead == 0xc2 && next >= 0x80 && next <= 0x9f;
}

void append_escaped_byte(std::string &out, unsigned char c)
{
    constexpr char hex[] = "0123456789ABCDEF";
    const char escape[] = {'\\', 'x', hex[c >> 4], hex[c & 0xf]};
    out.append(escape, sizeof escape);
}

// 'message' with its control characters written as \xHH, so that a name read from a file
// cannot end the line, fake another or drive a terminal. Other bytes pass unchanged.
void append_escaped(std::string &out, const char *message)
{
    for (const char *at = message; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (is_c1_control(at)) {
            append_escaped_byte(out, c);
            append_escaped_byte(out, static_cast<unsigned char>(*++at));
        } else if (is_control(c)) {
            append_escaped_byte(out, c);
        } else {
            out.push_back(*at);
        }
    }
}

// Standard error gets "<level>message\n" in one write, so that concurrent writers do not
// interleave their lines; syslog gets the message itself.
void write_out(int level, const char *message)
{
    std::string text;
    if (config().to_syslog) {
        append_escaped(text, message);
        syslog(level, "%s", text.c_str());
        return;
    }
    text.append("<").append(std::to_string(level)).append(">");
    append_escaped(text, message);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Hands the formatted message to the sink if one is set; false when none is.
bool give_to_sink(int level, const char *message)
{
    pthread_rwlock_rdlock(&sink_lock);
    const logging_sink_fn sink = current_sink;
    if (sink != nullptr)
        sink(level, message, current_sink_arg);
    pthread_rwlock_unlock(&sink_lock);
    return sink != nullptr;
}

// Formats and delivers one message; may throw std::bad_alloc, which logging() stops.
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
    if (!give_to_sink(level, message))
        write_out(level, message);
}

} // namespace

extern "C" void logging_set_sink(logging_sink_fn sink, void *arg)
{
    pthread_rwlock_wrlock(&sink_lock);
    current_sink = sink;
    current_sink_arg = arg;
    sink_in_use.store(sink != nullptr, std::memory_order_relaxed);
    pthread_rwlock_unlock(&sink_lock);
}

extern "C" void logging_set_threshold(int level)
{
    const bool valid = level >= QUARN_LOG_EMERG && level <= QUARN_LOG_DEBUG;
    threshold_set.store(valid ? level : default_threshold, std::memory_order_relaxed);
}

extern "C" int logging_threshold(void)
{
    const int set = threshold_set.load(std::memory_order_relaxed);
    return set != threshold_unset ? set : config().threshold;
}

extern "C" void logging(int level, const char *format, ...)
{
    level = std::clamp(level, QUARN_LOG_EMERG, QUARN_LOG_DEBUG);
    if (!sink_in_use.load(std::memory_order_relaxed) && level > logging_threshold())
        return;

    const int saved_errno = errno;
    va_list args;
    va_start(args, format);
    try {
        deliver(level, format, args);
    } catch (...) {
        // Out of memory for a long message or its escaped form: the message is lost.
    }
    va_end(args);
    errno = saved_errno;
}

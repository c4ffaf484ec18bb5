// The relay of the library's messages: held as the reason of a failure, or told as the tool's
// own lines, each once, with the count of its repeats.
#ifndef QUARN_IFUTIL_LOG_RELAY_H
#define QUARN_IFUTIL_LOG_RELAY_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::ifutil
{

// The messages that the library and its platform layers log while it lives. A held capture
// keeps the first error as the reason of a failure and prints nothing; it puts the log
// threshold at QUARN_LOG_ERR while it lives, so that it gets every error whatever the
// threshold in force, and no message is formatted for nothing. A relayed one gets what the
// threshold in force (QUARN_LOG_LEVEL, default 4) lets through, as standard error would,
// prints the first occurrence of each message at once as the tool's own line, as shown()
// shows it, and counts the repeats; report() then sums them up.
class log_capture
{
  public:
    enum class mode { hold, relay };
    explicit log_capture(mode m = mode::hold);
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    // The first message logged at QUARN_LOG_ERR or more severe; empty when there was none.
    const std::string &first_error() const { return first_error_; }
    // Prints, for the file 'origin', one line per message that repeated and how many
    // messages were not shown.
    void report(std::string_view origin) const;

  private:
    static void collect(int level, const char *message, void *arg);

    mode mode_;
    int threshold_; // the threshold in force before, which a held capture puts back
    std::string first_error_;
    size_t unshown_ = 0;                                 // messages past the distinct ones kept
    std::vector<std::pair<std::string, size_t>> seen_;   // each distinct message, its repeats
    std::unordered_map<std::string_view, size_t> place_; // where a message stands in seen_
};

} // namespace quarn::ifutil

#endif

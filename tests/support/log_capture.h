// Collects the messages of the logging call for the lifetime of one object.
#ifndef QUARN_TEST_LOG_CAPTURE_H
#define QUARN_TEST_LOG_CAPTURE_H

#include <quarn/log_trace.h>

#include <string>
#include <vector>

struct logged {
    int level;
    std::string message;
    bool operator==(const logged &) const = default;
};

class log_capture
{
  public:
    // Every message, whatever its level: the threshold filters the sink too.
    log_capture() : threshold_(logging_threshold())
    {
        logging_set_threshold(QUARN_LOG_DEBUG);
        logging_set_sink(keep, &messages);
    }
    ~log_capture()
    {
        logging_set_sink(nullptr, nullptr);
        logging_set_threshold(threshold_);
    }
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    std::vector<logged> messages;

  private:
    int threshold_;
    static void keep(int level, const char *message, void *arg)
    {
        static_cast<std::vector<logged> *>(arg)->push_back({level, message});
    }
};

#endif

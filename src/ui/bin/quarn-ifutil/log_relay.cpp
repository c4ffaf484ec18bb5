// The relay of the library's messages to standard error, once each, with their repeats summed up.

#include "log_relay.h"

#include "output.h"

#include <quarn/log_trace.h>

#include <cstdio>

namespace quarn::ifutil
{

namespace
{

// How many messages a relayed capture tells apart; further new ones are only counted.
constexpr size_t distinct_messages_kept = 1000;

} // namespace

log_capture::log_capture(mode m) : mode_(m), threshold_(logging_threshold())
{
    if (mode_ == mode::hold)
        logging_set_threshold(QUARN_LOG_ERR);
    logging_set_sink(collect, this);
}

log_capture::~log_capture()
{
    logging_set_sink(nullptr, nullptr);
    if (mode_ == mode::hold)
        logging_set_threshold(threshold_);
}

void log_capture::collect(int level, const char *message, void *arg)
{
    auto *self = static_cast<log_capture *>(arg);
    if (level <= QUARN_LOG_ERR && self->first_error_.empty())
        self->first_error_ = message;
    if (self->mode_ == mode::hold)
        return;
    if (const auto found = self->place_.find(message); found != self->place_.end()) {
        ++self->seen_[found->second].second;
        return;
    }
    if (self->seen_.size() == distinct_messages_kept) {
        ++self->unshown_;
        return;
    }
    std::fprintf(stderr, "quarn-ifutil: %s\n", shown(message).c_str());
    // seen_ is reserved in full, so that the views of place_ into its strings stay valid.
    if (self->seen_.empty())
        self->seen_.reserve(distinct_messages_kept);
    self->seen_.emplace_back(message, 0);
    self->place_.emplace(self->seen_.back().first, self->seen_.size() - 1);
}

void log_capture::report(std::string_view origin) const
{
    const std::string file = shown(origin);
    for (const auto &[message, repeats] : seen_)
        if (repeats > 0)
            std::fprintf(stderr, "quarn-ifutil: %s: '%s' %zu more times\n", file.c_str(),
                         shown(message).c_str(), repeats);
    if (unshown_ > 0)
        std::fprintf(stderr, "quarn-ifutil: %s: %zu more messages not shown\n", file.c_str(),
                     unshown_);
}

} // namespace quarn::ifutil

// Reader of the platform's small configuration files: lines "key = value", '#' starting a
// comment, blank lines ignored.
#ifndef QUARN_KVFILE_H
#define QUARN_KVFILE_H

#include <quarn/common.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::kvfile
{

struct entry {
    std::string_view key;
    std::string_view value;
    int line;
};

// Called for each entry; returns null to accept it, or the reason it is refused.
using visitor = const char *(*)(const entry &e, void *arg);

// Parses 'text' and hands each entry to 'visit'. A line without '=' or without a key, or an
// entry the visitor refuses, is logged at QUARN_LOG_ERR naming 'origin' and the line, and ends
// the parse with false.
bool parse(std::string_view text, const char *origin, visitor visit, void *arg);

enum class read_status { ok, missing, failed };

// The most a platform file may hold.
inline constexpr std::size_t max_file_size = QUARN_PLATFORM_FILE_MAX;

// Reads the whole file at 'path' into 'out', opening it once, close-on-exec. A file that does
// not exist is 'missing' without a message. Anything but a regular file (a FIFO, a device, a
// directory), a file of more than max_file_size bytes, and any other failure is logged at
// QUARN_LOG_ERR with the path and the reason, and is 'failed', as is running out of memory.
// Errno is left as it was.
read_status read_file(const char *path, std::string &out);

// The decimal integer 'text' if it is one, whole, within [low, high].
std::optional<std::int64_t> to_integer(std::string_view text, std::int64_t low, std::int64_t high);

} // namespace quarn::kvfile

#endif

/*
 * Reads small "key = value" files and converts their values to integers. A caller gets the text
 * with read_file() and passes it to parse(), which hands entries to a visitor that may call
 * to_integer(). Entries are views into the caller's text, so a visitor must copy what it keeps. A
 * refused line stops the parse, but the entries before it have already been visited.
 */
#include "kvfile.h"

#include <quarn/log_trace.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::kvfile
{

namespace
{

// The carriage return counts as blank, so lines ending in CR LF parse like the others.
constexpr std::string_view blanks = " \t\r";

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

bool parse(std::string_view text, const char *origin, visitor visit, void *arg)
{
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline 'end' is npos, and end + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first '=' splits the line: "a = b = c" has key "a" and value "b = c".
        const auto equals = line.find('=');
        const char *refusal = nullptr;
        entry e{trim(line.substr(0, equals)), {}, line_number};
        if (equals == std::string_view::npos || e.key.empty()) {
            refusal = "expected \"key = value\"";
        } else {
            e.value = trim(line.substr(equals + 1));
            refusal = visit(e, arg);
        }
        if (refusal != nullptr) {
            logging(QUARN_LOG_ERR, "%s: line %d: %s", origin, line_number, refusal);
            return false;
        }
    }
    return true;
}

namespace
{

// Reads the open regular file 'fd' of 'path' into 'out', refusing more than max_file_size
// bytes; the file may have grown since it was measured.
read_status read_open_file(int fd, const char *path, std::string &out)
{
    struct stat status;
    // Asks about the open descriptor, not the path, so the file checked is the file read.
    if (fstat(fd, &status) != 0) {
        logging(QUARN_LOG_ERR, "%s: cannot open: %s", path, std::strerror(errno));
        return read_status::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        logging(QUARN_LOG_ERR, "%s: cannot open: not a regular file", path);
        return read_status::failed;
    }
    out.clear();
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logging(QUARN_LOG_ERR, "%s: read error: %s", path, std::strerror(errno));
            return read_status::failed;
        }
        // Checked before appending, so 'out' never exceeds the limit; a file of exactly
        // max_file_size bytes passes.
        if (out.size() + static_cast<std::size_t>(got) > max_file_size) {
            logging(QUARN_LOG_ERR, "%s: larger than %zu bytes", path, max_file_size);
            return read_status::failed;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return read_status::ok;
}

} // namespace

read_status read_file(const char *path, std::string &out)
{
    const int saved_errno = errno;
    // Non-blocking, so that opening a FIFO does not wait for a writer; refused after.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    read_status result = read_status::missing;
    if (fd >= 0) {
        // Caught here so that the descriptor is still closed below.
        try {
            result = read_open_file(fd, path, out);
        } catch (const std::bad_alloc &) {
            logging(QUARN_LOG_ERR, "%s: read error: out of memory", path);
            result = read_status::failed;
        }
        close(fd);
    } else if (errno != ENOENT) {
        logging(QUARN_LOG_ERR, "%s: cannot open: %s", path, std::strerror(errno));
        result = read_status::failed;
    }
    errno = saved_errno;
    return result;
}

std::optional<std::int64_t> to_integer(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const char *last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value);
    // Trailing text as in "12x" leaves ptr short of last, and a number too big for 64 bits sets
    // ec.
    if (text.empty() || ec != std::errc() || ptr != last || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace quarn::kvfile

/*
 * Splits text into key = value entries, handing each to a caller's visitor, and supplies the file
 * reading and integer conversion around that. The parser works on text in memory and stops at the
 * first refused line, so entries before it have already been visited. Failures are logged here,
 * except a missing file and a bad integer, which only the return value reports.
 */
#include "kvfile.h"

#include <quarn/log_trace.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace quarn::kvfile
{

namespace
{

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
        // Without a final newline, end is npos and end + 1 would wrap to 0, removing nothing and
        // looping forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // A # starts a comment even inside a value: "a = b # c" gives b.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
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

read_status read_file(const char *path, std::string &out)
{
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        if (errno == ENOENT)
            return read_status::missing;
        logging(QUARN_LOG_ERR, "%s: cannot open: %s", path, std::strerror(errno));
        return read_status::failed;
    }
    out.clear();
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        out.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        logging(QUARN_LOG_ERR, "%s: read error: %s", path, std::strerror(error));
        return read_status::failed;
    }
    return read_status::ok;
}

std::optional<std::int64_t> to_integer(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const char *last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value);
    // Conversion stops at the first character that is no digit, so "12x" leaves ptr short of last
    // and is refused.
    if (text.empty() || ec != std::errc() || ptr != last || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace quarn::kvfile

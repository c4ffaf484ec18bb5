#include "input_file.h"

#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quarn::ifutil
{

namespace
{

// Standard input is read once per run: a second reader would find it used up.
bool standard_input_taken = false;

int open_input(const std::string &path)
{
    if (!is_standard_input(path)) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw_file_error(path);
        return fd;
    }
    if (standard_input_taken)
        throw usage_error("standard input (-) is named twice");
    standard_input_taken = true;
    return STDIN_FILENO;
}

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

input_file::input_file(const std::string &path)
    : fd_(open_input(path)), path_(path), name_(is_standard_input(path) ? "standard input" : path)
{
    const bool stated = fstat(fd_, &opened_) == 0;
    if (stated && !S_ISDIR(opened_.st_mode))
        return;
    const int error = stated ? EISDIR : errno;
    if (fd_ != STDIN_FILENO)
        close(fd_);
    errno = error;
    throw_file_error(name_);
}

input_file::~input_file()
{
    if (fd_ != STDIN_FILENO)
        close(fd_);
}

void input_file::read_into(std::string &text, size_t limit)
{
    constexpr size_t chunk = size_t{1} << 20;
    const size_t start = text.size();
    // Room for all of a regular file within the limit, and for the last read's chunk.
    if (S_ISREG(opened_.st_mode) && static_cast<uint64_t>(opened_.st_size) <= limit)
        text.reserve(start + static_cast<size_t>(opened_.st_size) + chunk);
    for (;;) {
        if (text.size() - start > limit)
            throw fatal_error(shown(name_) + ": larger than " + std::to_string(limit) + " bytes");
        const size_t used = text.size();
        text.resize(used + chunk);
        const ssize_t got = read(fd_, text.data() + used, chunk);
        const int error = errno;
        text.resize(used + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0) {
            errno = error;
            throw_file_error(name_);
        }
        if (got == 0)
            return;
    }
}

std::string input_file::read_all(size_t limit)
{
    std::string text;
    read_into(text, limit);
    check_unchanged();
    return text;
}

void input_file::check_unchanged() const
{
    if (!S_ISREG(opened_.st_mode))
        return; // a pipe's or a terminal's size and times follow what is written to it
    struct stat now, named;
    const bool same_file = is_standard_input(path_) ||
                           (stat(path_.c_str(), &named) == 0 && named.st_dev == opened_.st_dev &&
                            named.st_ino == opened_.st_ino);
    if (fstat(fd_, &now) != 0 || !same_file || now.st_size != opened_.st_size ||
        !same_time(now.st_mtim, opened_.st_mtim))
        throw fatal_error(shown(name_) + " changed while it was read");
}

} // namespace quarn::ifutil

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

// Throws fatal_error for an input of the type in 'status' that the tool does not read: it
// reads regular files and FIFOs (pipes among them) to their end, and refuses the rest before
// reading, a device above all, which may never end (/dev/zero) or fill memory, and may act on
// being opened. 'fd' is the file's descriptor, or -1 before it is opened.
void refuse_unread_types(const struct stat &status, int fd, const std::string &name)
{
    if (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))
        return;
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        throw_file_error(name);
    }
    const char *type = S_ISBLK(status.st_mode)    ? "a block device"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                       : !S_ISCHR(status.st_mode) ? "not a file"
                       : fd >= 0 && isatty(fd)    ? "a terminal"
                                                  : "a character device";
    throw fatal_error(shown(name) + ": " + type + ", not a regular file, FIFO or pipe");
}

// Opens 'path' for input_file, as 'name', and puts its status in 'status'.
int open_input(const std::string &path, const std::string &name, struct stat &status)
{
    int fd = STDIN_FILENO;
    if (is_standard_input(path)) {
        if (standard_input_taken)
            throw usage_error("standard input (-) is named twice");
        standard_input_taken = true;
    } else {
        // The path's type first: a device is refused without being opened.
        if (stat(path.c_str(), &status) != 0)
            throw_file_error(name);
        refuse_unread_types(status, -1, name);
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            throw_file_error(name);
    }
    // What was opened, which may differ from what the path named a moment before.
    try {
        if (fstat(fd, &status) != 0)
            throw_file_error(name);
        refuse_unread_types(status, fd, name);
    } catch (...) {
        if (fd != STDIN_FILENO)
            close(fd);
        throw;
    }
    return fd;
}

bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

input_file::input_file(const std::string &path)
    : path_(path), name_(is_standard_input(path) ? "standard input" : path),
      fd_(open_input(path_, name_, opened_))
{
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

// The files that quarn-ifutil reads: each opened once, by the tool itself, and checked to be
// the same file, unchanged, once it has been read.
#ifndef QUARN_IFUTIL_INPUT_FILE_H
#define QUARN_IFUTIL_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace quarn::ifutil
{

// One file named on the command line or in the environment; "-" is standard input, which
// one command may name once.
class input_file
{
  public:
    // Opens 'path'; throws fatal_error when it cannot be opened or is neither a regular file
    // nor a FIFO (a pipe): a directory, a device, a terminal, a socket, refused before
    // anything is read. Throws usage_error when standard input is named a second time.
    explicit input_file(const std::string &path);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    int fd() const { return fd_; }
    // The file as messages name it: its path, or "standard input".
    const std::string &name() const { return name_; }
    // The file as the command line names it: its path, or "-".
    const std::string &path() const { return path_; }

    // Appends the rest of the file to 'text'; throws fatal_error on a read error or when the
    // rest holds more than 'limit' bytes.
    void read_into(std::string &text, size_t limit = SIZE_MAX);
    // The whole file, read once, checked unchanged; as read_into() for 'limit'.
    std::string read_all(size_t limit = SIZE_MAX);
    // Throws fatal_error "<name> changed while it was read" when the path now names another
    // file, or the file's size or modification time differ from those at the opening.
    void check_unchanged() const;

  private:
    std::string path_;
    std::string name_;
    struct stat opened_;
    int fd_;
};

// Whether 'path' names standard input.
inline bool is_standard_input(std::string_view path)
{
    return path == "-";
}

} // namespace quarn::ifutil

#endif

// The exit statuses of quarn-ifutil and the errors that end a run.
#ifndef QUARN_IFUTIL_ERRORS_H
#define QUARN_IFUTIL_ERRORS_H

#include <stdexcept>
#include <string_view>

namespace quarn::ifutil
{

// As grep has them: every answer found, some name without one, a usage error or a file that
// cannot be read.
enum exit_status : int { all_found = 0, some_not_found = 1, usage_or_file_error = 2 };

// Ends the run with status 2; main prints "quarn-ifutil: <what()>".
class fatal_error : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// A command line that asks for something the tool cannot do: main adds where its help is.
class usage_error : public fatal_error
{
  public:
    using fatal_error::fatal_error;
};

// "<path>: <the system's text for errno>", for a file that cannot be opened or read.
[[noreturn]] void throw_file_error(std::string_view path);

} // namespace quarn::ifutil

#endif

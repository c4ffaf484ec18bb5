// The file error that ends a run, in the tool's words.

#include "errors.h"

#include "output.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace quarn::ifutil
{

void throw_file_error(std::string_view path)
{
    throw fatal_error(shown(path) + ": " + std::strerror(errno));
}

} // namespace quarn::ifutil

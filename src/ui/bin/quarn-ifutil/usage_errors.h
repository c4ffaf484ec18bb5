// Usage errors in the words of the command line: the parser's complaints reworded with where
// the help is, and the combinations of options that the parser lets pass but the tool refuses.
#ifndef QUARN_IFUTIL_USAGE_ERRORS_H
#define QUARN_IFUTIL_USAGE_ERRORS_H

#include <CLI/CLI.hpp>

#include <string>

namespace quarn::ifutil
{

// Where the help of the chosen subcommand is, or with 'top' that of the tool:
// " (see quarn-ifutil bd make --help)".
std::string help_hint(const CLI::App &app, bool top = false);

// The parser's complaint in the words of the command line, and where the help is.
std::string parse_error_cause(const CLI::App &app, const CLI::ParseError &e);

// Every option but those that gather values may be given once: throws usage_error for one
// given twice.
void refuse_repeated_options(const CLI::App &app);

// --raw is for text output: JSON has escapes of its own. Throws usage_error for both.
void refuse_raw_json(const CLI::App &app, bool raw);

} // namespace quarn::ifutil

#endif

// What every subcommand of quarn-ifutil uses: its errors, its output, the relay of the
// library's messages, its command-line handling and the library's answers in its words; and
// the subcommands, by subject.
#ifndef QUARN_IFUTIL_TOOL_H
#define QUARN_IFUTIL_TOOL_H

#include "command_line.h"
#include "errors.h"
#include "library_words.h"
#include "log_relay.h"
#include "output.h"

namespace quarn::ifutil
{

// The subcommands, by subject.
void add_version_command(CLI::App &app, command_table &table);
void add_catalogue_commands(CLI::App &app, command_table &table);
void add_limits_commands(CLI::App &app, command_table &table);
void add_desc_commands(CLI::App &app, command_table &table);
void add_vlan_commands(CLI::App &app, command_table &table);

} // namespace quarn::ifutil

#endif

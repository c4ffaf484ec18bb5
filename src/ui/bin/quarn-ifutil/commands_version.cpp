// The version subcommand: the library build's banner.
#include "tool.h"

#include <quarn/interface_util.h>

#include <cstdio>

namespace quarn::ifutil
{

void add_version_command(CLI::App &app, command_table &table)
{
    table.add(app, "version", "print the library build's banner", [] {
        std::fputs(quarn_4586ea4f_libquarn_interface_util_sw_version.banner, stdout);
        return all_found;
    });
}

} // namespace quarn::ifutil

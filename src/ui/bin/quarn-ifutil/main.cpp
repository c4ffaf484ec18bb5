// quarn-ifutil: asks libquarn-interface-util questions from a shell.

#include "product_choice.h"
#include "tool.h"

#include <quarn/interface_util.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace quarn::ifutil
{

void add_version_command(CLI::App &app, command_table &table)
{
    table.add(app, "version", "print the library build's banner", [] {
        std::fputs(quarn_4586ea4f_libquarn_interface_util_sw_version.banner, stdout);
        return all_found;
    });
}

namespace
{

void report(const std::string &cause)
{
    std::fprintf(stderr, "quarn-ifutil: %s\n", cause.c_str());
}

// CLI11 says only that a subcommand is required when the first word is none it knows.
std::string parse_error_cause(const CLI::App &app, const CLI::ParseError &e)
{
    const std::vector<std::string> rest = app.remaining();
    if (app.get_subcommands().empty() && !rest.empty() && rest.front().rfind('-', 0) != 0)
        return "unknown subcommand '" + rest.front() + "'";
    return e.what();
}

int run(int argc, char **argv)
{
    CLI::App app("Ask libquarn-interface-util questions from a shell.", "quarn-ifutil");
    app.fallthrough();
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "print the help of every subcommand");
    app.footer("Product options may stand before or after the subcommand.\n"
               "Exit status: 0 when every name had an answer, 1 when some had none, 2 for a "
               "usage error\nor a file that cannot be read. See quarn-ifutil(1).");
    product_choice product;
    product.add_options(app);
    command_table table;
    add_catalogue_commands(app, table);
    add_limits_commands(app, table);
    add_desc_commands(app, table);
    add_vlan_commands(app, table);
    add_version_command(app, table);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        report(parse_error_cause(app, e) + " (see quarn-ifutil --help)");
        return usage_or_file_error;
    }
    const std::function<int()> *command = table.chosen(app);
    if (command == nullptr) {
        report("choose a subcommand (see quarn-ifutil --help)");
        return usage_or_file_error;
    }
    product.apply();
    const int status = (*command)();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report(std::string("standard output: ") + std::strerror(errno));
        return usage_or_file_error;
    }
    return status;
}

} // namespace

} // namespace quarn::ifutil

int main(int argc, char **argv)
{
    using namespace quarn::ifutil;
    try {
        return run(argc, argv);
    } catch (const fatal_error &e) {
        report(e.what());
    } catch (const std::bad_alloc &) {
        report("out of memory");
    } catch (const std::exception &e) {
        report(e.what());
    }
    return usage_or_file_error;
}

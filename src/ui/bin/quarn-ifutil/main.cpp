// quarn-ifutil: asks libquarn-interface-util questions from a shell.

#include "product_choice.h"
#include "tool.h"
#include "usage_errors.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace quarn::ifutil
{

namespace
{

void report(const std::string &cause)
{
    std::fprintf(stderr, "quarn-ifutil: %s\n", cause.c_str());
}

// "--product-info FILE, --model N, ...": the product options of 'app' as its help names them.
std::string product_option_names(const CLI::App &app)
{
    // Read back from the options registered in 'app', so product_choice::add_options() has to run
    // before this is called.
    std::string names;
    for (const CLI::Option *option : app.get_options())
        if (option->get_group() == product_choice::group) {
            names += (names.empty() ? "" : ", ") + option->get_name();
            // A flag expects no value and is named alone: "--virtual", but "--model N".
            if (!option->get_type_name().empty() && option->get_expected_min() > 0)
                names += " " + option->get_type_name();
        }
    return names;
}

// A failed write is not reported here; run() finds it in the stream's error state at its end.
void print(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int run(int argc, char **argv)
{
    CLI::App app("Ask libquarn-interface-util questions from a shell.", "quarn-ifutil");
    // Lets an option that a subcommand does not know reach the app, so that --model or --raw may
    // stand behind the subcommand.
    app.fallthrough();
    // Zero subcommands pass the parser, so that the null from table.chosen() can be refused below
    // in the tool's own words.
    app.require_subcommand(0, 1);
    // A repeated option is refused after the parse, in the tool's own words.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_all_flag("--help-all", "print the help of every subcommand");
    app.set_version_flag("-V,--version", "quarn-ifutil " QUARN_IFUTIL_VERSION,
                         "print the tool's name and version");
    bool raw = false;
    app.add_flag("--raw", raw, "print names and texts as they are, control characters included");
    product_choice product;
    product.add_options(app);
    app.footer("Exit status: 0 when every name had an answer, 1 when some had none, 2 for a "
               "usage error\nor a file that cannot be read. See quarn-ifutil(1).");
    add_help_paragraph(&app, "Every subcommand takes the product options (" +
                                 product_option_names(app) +
                                 "; see quarn-ifutil --help) and --raw, before or after it.");
    command_table table;
    add_catalogue_commands(app, table);
    add_limits_commands(app, table);
    add_desc_commands(app, table);
    add_vlan_commands(app, table);
    add_version_command(app, table);

    int status = all_found;
    bool choosing_product = false; // the product options are told in the tool's own help
    try {
        app.parse(argc, argv);
        refuse_repeated_options(app);
        refuse_raw_json(app, raw);
        // Set before the product files are read, since messages about them go through shown().
        set_raw_output(raw);
        const std::function<int()> *command = table.chosen(app);
        if (command == nullptr)
            throw usage_error("choose a subcommand");
        // Stays true if apply() throws, which is how the usage_error handler below tells a product
        // option's mistake from a command's.
        choosing_product = true;
        product.apply();
        choosing_product = false;
        status = (*command)();
    } catch (const CLI::CallForHelp &) {
        // The help and version exceptions derive from ParseError, so their handlers must stand
        // before its own. They leave 'status' at all_found and go on to the check of standard
        // output.
        print(app.help());
    } catch (const CLI::CallForAllHelp &) {
        print(app.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion &e) {
        print(std::string(e.what()) + "\n");
    } catch (const CLI::ParseError &e) {
        report(parse_error_cause(app, e));
        return usage_or_file_error;
    } catch (const usage_error &e) {
        report(e.what() + help_hint(app, choosing_product));
        return usage_or_file_error;
    }
    // Output is buffered, so a full disk may show only at the flush; ferror() also finds a write
    // that failed earlier. Either replaces the command's status with usage_or_file_error.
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
        // By now run() has unwound, and 'product' has closed its temporary files.
        report(e.what());
    } catch (const std::bad_alloc &) {
        report("out of memory");
    } catch (const std::exception &e) {
        report(e.what());
    }
    return usage_or_file_error;
}

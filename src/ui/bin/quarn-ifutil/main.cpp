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

// The innermost subcommand that the command line chose, or 'app' itself.
const CLI::App &innermost(const CLI::App &app)
{
    const CLI::App *chosen = &app;
    while (!chosen->get_subcommands().empty())
        chosen = chosen->get_subcommands().front();
    return *chosen;
}

// Where the help of the chosen subcommand is, "see quarn-ifutil bd make --help", or with
// 'top' that of the tool.
std::string help_hint(const CLI::App &app, bool top = false)
{
    std::string words;
    for (const CLI::App *at = top ? &app : &innermost(app); at != &app; at = at->get_parent())
        words = at->get_name() + " " + words;
    return " (see quarn-ifutil " + words + "--help)";
}

// The parser's complaint in the words of the command line.
std::string parse_error_cause(const CLI::App &app, const CLI::ParseError &e)
{
    if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) {
        const std::vector<std::string> rest = app.remaining(true);
        const std::string word = rest.empty() ? std::string() : rest.front();
        if (word.size() > 1 && word.front() == '-')
            return "unknown option " + shown(word);
        if (&innermost(app) == &app)
            return "unknown subcommand '" + shown(word) + "'";
        return "unexpected argument '" + shown(word) + "'";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr) {
        const std::string what = e.what();
        return what.substr(0, what.find(':')) + " needs a value";
    }
    if (dynamic_cast<const CLI::ConversionError *>(&e) != nullptr) {
        // "Could not convert: --json = x", as the parser words it for a flag given a value.
        const std::string what = e.what();
        const size_t name = what.find("--");
        const size_t equals = what.find(" = ");
        if (name != std::string::npos && equals != std::string::npos && name < equals)
            return what.substr(name, equals - name) + " takes no value, not '" +
                   shown(std::string_view(what).substr(equals + 3)) + "'";
    }
    return shown(e.what());
}

// Every option but those that gather values may be given once.
void refuse_repeated_options(const CLI::App &app)
{
    for (const CLI::App *at = &innermost(app);; at = at->get_parent()) {
        for (const CLI::Option *option : at->get_options())
            if (option->nonpositional() &&
                option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll &&
                option->count() > 1)
                throw usage_error(option->get_name() + " given twice");
        if (at == &app)
            return;
    }
}

void print(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int run(int argc, char **argv)
{
    CLI::App app("Ask libquarn-interface-util questions from a shell.", "quarn-ifutil");
    app.fallthrough();
    app.require_subcommand(0, 1);
    // A repeated option is refused after the parse, in the tool's own words.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_all_flag("--help-all", "print the help of every subcommand");
    app.set_version_flag("-V,--version", "quarn-ifutil " QUARN_IFUTIL_VERSION,
                         "print the tool's name and version");
    app.footer("Product options and --raw may stand before or after the subcommand.\n"
               "Exit status: 0 when every name had an answer, 1 when some had none, 2 for a "
               "usage error\nor a file that cannot be read. See quarn-ifutil(1).");
    bool raw = false;
    app.add_flag("--raw", raw, "print names and texts as they are, control characters included");
    product_choice product;
    product.add_options(app);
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
        set_raw_output(raw);
        const std::function<int()> *command = table.chosen(app);
        if (command == nullptr)
            throw usage_error("choose a subcommand");
        choosing_product = true;
        product.apply();
        choosing_product = false;
        status = (*command)();
    } catch (const CLI::CallForHelp &) {
        print(app.help());
    } catch (const CLI::CallForAllHelp &) {
        print(app.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion &e) {
        print(std::string(e.what()) + "\n");
    } catch (const CLI::ParseError &e) {
        report(parse_error_cause(app, e) + help_hint(app));
        return usage_or_file_error;
    } catch (const usage_error &e) {
        report(e.what() + help_hint(app, choosing_product));
        return usage_or_file_error;
    }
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

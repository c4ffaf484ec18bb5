// Command-line handling: the subcommand table, the shared options, the list of names, help
// paragraphs and numbers.

#include "command_line.h"

#include "input_file.h"

#include <charconv>
#include <memory>

namespace quarn::ifutil
{

namespace
{

// The width of the help's paragraphs, as the tool's closing lines have it.
constexpr size_t help_width = 90;

// 'text' with each of its lines broken at spaces into lines of at most 'width' characters
// (a longer word stays whole).
std::string wrapped(std::string_view text, size_t width)
{
    // With width 10, "one two three" breaks before "three", as 7 + 1 + 5 is 13. Line breaks
    // already in the text are kept, blank lines included.
    std::string out;
    size_t column = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the space that would join the word to the line. At column 0 nothing is broken,
        // so an overlong word makes no empty line before it.
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        if (end < text.size() && text[end] == '\n') {
            out += '\n';
            column = 0;
        }
        at = end + 1;
    }
    return out;
}

} // namespace

const CLI::App &innermost(const CLI::App &app)
{
    // get_subcommands() without a filter lists the subcommands that were parsed, not all those
    // defined, so each step goes one level down the command line. If several were given at one
    // level, the first is followed.
    const CLI::App *chosen = &app;
    while (!chosen->get_subcommands().empty())
        chosen = chosen->get_subcommands().front();
    return *chosen;
}

CLI::App *command_table::add(CLI::App &parent, const std::string &name,
                             const std::string &description, std::function<int()> run)
{
    CLI::App *command = parent.add_subcommand(name, description);
    // The App pointer is the key that chosen() compares. The parent owns the App, so the table
    // must not be used after the parent is gone.
    commands_.emplace_back(command, std::move(run));
    return command;
}

const std::function<int()> *command_table::chosen(const CLI::App &app) const
{
    const CLI::App *chosen = &innermost(app);
    // The result points into commands_, so a later add() may invalidate it; add all the
    // subcommands before asking.
    for (const auto &[command, run] : commands_)
        if (command == chosen)
            return &run;
    return nullptr;
}

void add_json_flag(CLI::App *command, bool &json, json_shape shape)
{
    command->add_flag("--json", json,
                      shape == json_shape::object
                          ? "print the answer as one JSON object instead of text"
                          : "print the records as one JSON array of objects instead of text "
                            "lines; [] when there are none");
}

void add_names_options(CLI::App *command, names_options &o)
{
    command->add_option("NAME", o.names, "the names to answer for")->type_name("");
    command
        ->add_option("--names-from", o.names_from, "more names, one a line; - for standard input")
        ->type_name("FILE");
}

namespace
{

// Throws fatal_error "<file>:<line>: a line longer than ..." for the first line of 'text'
// longer than max_list_line; 'file' names the file as messages do.
void refuse_long_lines(std::string_view text, const std::string &file)
{
    size_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        // The last line may lack its newline and then ends with the text. The newline itself is
        // not counted, so a line of exactly max_list_line bytes passes.
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > max_list_line)
            throw fatal_error(shown(file) + ":" + std::to_string(number) + ": a line longer than " +
                              std::to_string(max_list_line) + " bytes");
        start = end + 1;
    }
}

} // namespace

// arguments_ is a reference to o.names, not a copy, so the options must outlive the list. The
// file's text is owned by the list.
name_list::name_list(const names_options &o, bool optional) : arguments_(o.names)
{
    if (!o.names_from.empty()) {
        input_file file(o.names_from);
        text_ = file.read_all();
        refuse_long_lines(text_, file.name());
    } else if (arguments_.empty() && !optional) {
        throw usage_error("give NAME... or --names-from FILE");
    }
}

bool name_list::empty() const
{
    if (!arguments_.empty())
        return false;
    // A text of nothing but blank lines holds no names, so the lines are read until one gives a
    // name, by the same splitting as for_each().
    for (size_t start = 0; start < text_.size();) {
        const size_t end = std::min(text_.find('\n', start), text_.size());
        if (!read_name_line(std::string_view(text_).substr(start, end - start)).name.empty())
            return false;
        start = end + 1;
    }
    return true;
}

record parent_record(const given_name &name)
{
    return name.parent ? record(*name.parent) : record(nullptr);
}

CLI::App *add_names_command(CLI::App &app, command_table &table, const std::string &name,
                            const std::string &description,
                            int (*run)(const name_list &, bool json))
{
    // The parser writes into this storage after this function has returned. The action kept in the
    // table shares ownership, so the storage lives as long as the table holds it.
    auto options = std::make_shared<names_options>();
    // The name_list is built when the action runs, not here: only then has parsing filled the
    // options.
    CLI::App *command = table.add(
        app, name, description, [options, run] { return run(name_list(*options), options->json); });
    add_names_options(command, *options);
    add_json_flag(command, options->json);
    return command;
}

void add_help_paragraph(CLI::App *command, const std::string &text)
{
    // The new paragraph goes before the footer as it stands, so of two calls for one command the
    // later paragraph is shown first. Only 'text' is wrapped; the footer keeps its own line
    // breaks.
    command->footer(wrapped(text, help_width) + "\n\n" + command->get_footer());
}

std::optional<unsigned long> whole_number(std::string_view text, unsigned long max)
{
    unsigned long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // For an unsigned type from_chars takes no sign, so "-1" is refused rather than wrapped to a
    // huge number. Leading blanks are refused as well.
    if (text.empty() || error != std::errc() || stop != end || value > max)
        return std::nullopt;
    return value;
}

unsigned long parse_number(std::string_view text, unsigned long max, const std::string &what)
{
    const auto value = whole_number(text, max);
    if (!value)
        throw usage_error(what + ": '" + shown(text) + "' is not a number from 0 to " +
                          std::to_string(max));
    return *value;
}

} // namespace quarn::ifutil

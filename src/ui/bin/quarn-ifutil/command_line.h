// Command-line handling of quarn-ifutil: the table of subcommands and their actions, the
// options that many subcommands share, the list of names to answer for, help paragraphs and
// numbers given as arguments.
#ifndef QUARN_IFUTIL_COMMAND_LINE_H
#define QUARN_IFUTIL_COMMAND_LINE_H

#include "name_line.h"
#include "output.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::ifutil
{

// The innermost subcommand that the command line chose, or 'app' itself.
const CLI::App &innermost(const CLI::App &app);

// What each subcommand runs once the command line is parsed and the product chosen; it
// returns an exit status.
class command_table
{
  public:
    // Adds the subcommand 'name' of 'parent' and remembers 'run' for it; the caller binds
    // the subcommand's options to storage that 'run' reads.
    CLI::App *add(CLI::App &parent, const std::string &name, const std::string &description,
                  std::function<int()> run);
    // The action of the innermost subcommand that the command line chose, or null.
    const std::function<int()> *chosen(const CLI::App &app) const;

  private:
    std::vector<std::pair<const CLI::App *, std::function<int()>>> commands_;
};

// What --json prints: an array of records, or one object for a command with one answer.
enum class json_shape { array, object };

// Adds the --json flag to 'command', bound to 'json', its help saying what it prints.
void add_json_flag(CLI::App *command, bool &json, json_shape shape = json_shape::array);

// The options of a subcommand that answers for each of its NAME arguments.
struct names_options {
    std::vector<std::string> names;
    std::string names_from;
    bool json = false;
};

// Adds NAME... and --names-from FILE to 'command', bound to 'o'.
void add_names_options(CLI::App *command, names_options &o);

// A name to answer for, and the parent that its line of a list named (see name_line.h).
struct given_name {
    std::string name;
    std::optional<std::string> parent;
};

// The longest line that a --names-from list may hold.
constexpr size_t max_list_line = size_t{1} << 20;

// The NAME arguments, then the names of the --names-from file's lines as read_name_line()
// reads them, blank lines skipped: the file read once, its names yielded one at a time, so
// that a list is held as its text only.
class name_list
{
  public:
    // Reads the --names-from file of 'o'; a usage error when there is neither NAME nor file
    // ('optional' allows that), a fatal error for a line longer than max_list_line.
    explicit name_list(const names_options &o, bool optional = false);

    // Whether there are no names at all.
    bool empty() const;

    // Calls 'each' with every name in order; the given_name lives until the next call.
    template <typename Each> void for_each(Each each) const
    {
        given_name given;
        for (const std::string &name : arguments_) {
            given.name = name;
            each(static_cast<const given_name &>(given));
        }
        for (size_t start = 0; start < text_.size();) {
            const size_t end = std::min(text_.find('\n', start), text_.size());
            const name_line line =
                read_name_line(std::string_view(text_).substr(start, end - start));
            start = end + 1;
            if (line.name.empty())
                continue;
            given.name.assign(line.name);
            if (line.has_parent)
                given.parent.emplace(line.parent);
            else
                given.parent.reset();
            each(static_cast<const given_name &>(given));
        }
    }

  private:
    const std::vector<std::string> &arguments_;
    std::string text_;
};

// The parent of 'name' as JSON: null when its line named none.
record parent_record(const given_name &name);

// Adds the subcommand 'name' of 'app', which takes NAME..., --names-from and --json, and
// runs 'run' with the names (at least one) and whether --json was given. Returns the
// subcommand.
CLI::App *add_names_command(CLI::App &app, command_table &table, const std::string &name,
                            const std::string &description,
                            int (*run)(const name_list &, bool json));

// Puts the paragraph 'text' into the help of 'command', before the tool's closing lines.
void add_help_paragraph(CLI::App *command, const std::string &text);

// The decimal number 'text', whole, from 0 to 'max'; nothing when it is not one.
std::optional<unsigned long> whole_number(std::string_view text, unsigned long max);

// The decimal number 'text', whole, from 0 to 'max'; otherwise throws usage_error naming
// 'what'.
unsigned long parse_number(std::string_view text, unsigned long max, const std::string &what);

} // namespace quarn::ifutil

#endif

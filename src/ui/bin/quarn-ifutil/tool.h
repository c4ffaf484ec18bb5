// Shared pieces of quarn-ifutil: the exit statuses, the error that ends a run, the table of
// subcommands and the printer of records as text or JSON.
#ifndef QUARN_IFUTIL_TOOL_H
#define QUARN_IFUTIL_TOOL_H

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// "<path>: <the system's text for errno>", for a file that cannot be opened or read.
[[noreturn]] void throw_file_error(const std::string &path);

// Holds back what the library and its platform layers log while it lives, so that trouble is
// told in the tool's own words: the first error becomes the reason of a failure, and report()
// prints the messages that the log threshold lets through as the tool's own lines.
class log_capture
{
  public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    // The first message logged at QUARN_LOG_ERR or more severe; empty when there was none.
    const std::string &first_error() const { return first_error_; }
    // Prints each held message at or below the threshold as "quarn-ifutil: <message>".
    void report() const;

  private:
    static void collect(int level, const char *message, void *arg);

    std::vector<std::pair<int, std::string>> messages_;
    std::string first_error_;
};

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

using record = nlohmann::ordered_json;

// Prints records one text line each as they come, or with --json as one array at the end.
class record_printer
{
  public:
    explicit record_printer(bool json) : json_(json) {}
    // Adds a record; in text mode prints 'text' and a newline.
    void add(record r, std::string_view text);
    // With --json, prints the array of every record added.
    void finish();

  private:
    bool json_;
    record records_ = record::array();
};

// Prints 'value' as JSON and a newline; text that is not UTF-8 is printed with replacement
// characters instead of failing.
void print_json(const record &value);

// Adds the --json flag to 'command', bound to 'json'.
void add_json_flag(CLI::App *command, bool &json);

// The options of a subcommand that answers for each of its NAME arguments.
struct names_options {
    std::vector<std::string> names;
    bool json = false;
};

// Adds the subcommand 'name' of 'app', which takes one NAME or more and --json, and runs
// 'run' with them.
void add_names_command(CLI::App &app, command_table &table, const std::string &name,
                       const std::string &description, int (*run)(const names_options &));

// The decimal number 'text', whole, from 0 to 'max'; otherwise throws fatal_error naming
// 'what'.
unsigned long parse_number(std::string_view text, unsigned long max, const std::string &what);

// Reports on standard error that 'name' had no answer, as "quarn-ifutil: <name>: <why>".
void report_not_found(std::string_view name, std::string_view why);

// The subcommands, by subject.
void add_version_command(CLI::App &app, command_table &table);
void add_catalogue_commands(CLI::App &app, command_table &table);
void add_limits_commands(CLI::App &app, command_table &table);
void add_desc_commands(CLI::App &app, command_table &table);
void add_vlan_commands(CLI::App &app, command_table &table);

} // namespace quarn::ifutil

#endif

// Shared pieces of quarn-ifutil: the exit statuses, the errors that end a run, the table of
// subcommands, the escaping of text for a terminal and the printer of records as text or JSON.
#ifndef QUARN_IFUTIL_TOOL_H
#define QUARN_IFUTIL_TOOL_H

#include <quarn/interface_util.h>

#include "name_line.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A command line that asks for something the tool cannot do: main adds where its help is.
class usage_error : public fatal_error
{
  public:
    using fatal_error::fatal_error;
};

// "<path>: <the system's text for errno>", for a file that cannot be opened or read.
[[noreturn]] void throw_file_error(std::string_view path);

// With --raw, text is printed as it is; otherwise shown() escapes it.
void set_raw_output(bool raw);

// Appends 'text' to 'out' as the log layer shows text (logging_escape): safe for a terminal,
// whatever --raw says.
void append_escaped(std::string &out, std::string_view text);

// 'text' as the tool's text output shows it: escaped as append_escaped() does, or with --raw
// unchanged.
std::string shown(std::string_view text);

// Appends shown('text') to 'out'.
void append_shown(std::string &out, std::string_view text);

// Standard output in large blocks, for a command that prints many lines while nothing else
// writes there: each block goes out in one unlocked call, the last when the object goes.
class block_output
{
  public:
    block_output() { block_.reserve(2 * block_bytes); }
    ~block_output() { write_block(); }
    block_output(const block_output &) = delete;
    block_output &operator=(const block_output &) = delete;

    // The text of the line being made; end_line() ends it.
    std::string &line() { return block_; }
    void end_line()
    {
        block_.push_back('\n');
        end_piece();
    }
    // Ends a piece of text appended to line() that need not end a line.
    void end_piece()
    {
        if (block_.size() >= block_bytes)
            write_block();
    }

  private:
    static constexpr size_t block_bytes = size_t{1} << 16;
    void write_block();
    std::string block_;
};

// The messages that the library and its platform layers log while it lives. A held capture
// keeps the first error as the reason of a failure and prints nothing; it puts the log
// threshold at QUARN_LOG_ERR while it lives, so that it gets every error whatever the
// threshold in force, and no message is formatted for nothing. A relayed one gets what the
// threshold in force (QUARN_LOG_LEVEL, default 4) lets through, as standard error would,
// prints the first occurrence of each message at once as the tool's own line, as shown()
// shows it, and counts the repeats; report() then sums them up.
class log_capture
{
  public:
    enum class mode { hold, relay };
    explicit log_capture(mode m = mode::hold);
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    // The first message logged at QUARN_LOG_ERR or more severe; empty when there was none.
    const std::string &first_error() const { return first_error_; }
    // Prints, for the file 'origin', one line per message that repeated and how many
    // messages were not shown.
    void report(std::string_view origin) const;

  private:
    static void collect(int level, const char *message, void *arg);

    mode mode_;
    int threshold_; // the threshold in force before, which a held capture puts back
    std::string first_error_;
    size_t unshown_ = 0;                                 // messages past the distinct ones kept
    std::vector<std::pair<std::string, size_t>> seen_;   // each distinct message, its repeats
    std::unordered_map<std::string_view, size_t> place_; // where a message stands in seen_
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

// Prints records as they come: one text line each, or with --json each an object of one
// array, written in the tool's output blocks with the array's brackets and commas, so that
// no more than a block is held. Names without an answer go to standard error as text and
// into the array with "error". An error that ends the run part-way closes the array.
class record_printer
{
  public:
    explicit record_printer(bool json) : json_(json) {}
    ~record_printer() { close(); }
    record_printer(const record_printer &) = delete;
    record_printer &operator=(const record_printer &) = delete;
    // Adds a record; in text mode prints 'text' and a newline.
    void add(record r, std::string_view text);
    // Adds the answer 'r', which 'note' qualifies: in text mode 'text' on standard output
    // and "quarn-ifutil: <name>: <note>" on standard error; in the array 'r' with "note".
    // The run ends with status 1.
    void add_noted(record r, std::string_view text, std::string_view note);
    // Adds that 'name' had no answer, for 'why'; 'fields' go into its record before "error".
    // The run ends with status 1.
    void add_failure(std::string_view name, std::string_view why, record fields = record::object());
    // Marks the run as one with status 1 without a record.
    void set_some_not_found() { status_ = some_not_found; }
    // With --json, ends the array. Returns the exit status.
    int finish();

  private:
    // Writes 'r' as the next object of the array.
    void write_json(const record &r);
    // Ends the array, once: "[]" when it holds nothing.
    void close();

    bool json_;
    bool closed_ = false;
    int status_ = all_found;
    size_t written_ = 0;              // objects of the array
    std::optional<block_output> out_; // for JSON
};

// 'value' as JSON, indented by 'indent' spaces a level (-1: on one line). Text that is not
// UTF-8 is given with replacement characters instead of failing; DEL and the C1 controls are
// escaped as \u00XX.
std::string json_text(const record &value, int indent = 2);

// Prints json_text(value) and a newline.
void print_json(const record &value);

// Reports on standard error that 'name' had no answer, as "quarn-ifutil: <name>: <why>".
void report_not_found(std::string_view name, std::string_view why);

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

// 'name' as the library reads it (up to a zero byte): its form and fields.
quarn_ifname parse_name(const std::string &name);

// The kind of a parsed 'name': its 'kind_length' bytes at 'kind_offset'; empty for the other
// form.
std::string_view kind_of(const std::string &name, const quarn_ifname &parsed);

// The library's name of the code 'code' of the set 'set', as JSON has it, and its plain words.
std::string code_name(int set, unsigned code);
std::string code_text(int set, unsigned code);

// Calls 'each' with every bit set in 'bits', lowest first.
template <typename Each> void for_each_bit(unsigned bits, Each each)
{
    for (; bits != 0; bits &= bits - 1)
        each(bits & (~bits + 1));
}

// The names of the bits set in 'bits' (codes of 'set'), lowest bit first, as a JSON array.
record code_names(int set, unsigned bits);

// The plain words of the bits set in 'bits' (codes of 'set'), lowest bit first, joined by "; ".
std::string code_texts(int set, unsigned bits);

// Where the library's sort key keeps hardware order, in words: "FPC 0-64 ..., and names of at
// most 59 characters".
std::string key_ranges_text();

// "1 device", "2 devices": 'count' and the noun, singular or 'plural'.
std::string counted(unsigned long count, std::string_view singular, std::string_view plural);

// The subcommands, by subject.
void add_version_command(CLI::App &app, command_table &table);
void add_catalogue_commands(CLI::App &app, command_table &table);
void add_limits_commands(CLI::App &app, command_table &table);
void add_desc_commands(CLI::App &app, command_table &table);
void add_vlan_commands(CLI::App &app, command_table &table);

} // namespace quarn::ifutil

#endif

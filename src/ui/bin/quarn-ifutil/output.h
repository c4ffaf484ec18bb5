// What quarn-ifutil prints: text escaped for a terminal (or --raw as it is), standard output
// in large blocks, records as text lines or JSON, and the lines of names without an answer.
#ifndef QUARN_IFUTIL_OUTPUT_H
#define QUARN_IFUTIL_OUTPUT_H

#include "errors.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn::ifutil
{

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
    // A member of a record of strings: its key, and its string or null.
    using string_field = std::pair<std::string_view, const char *>;
    // As add() of a record of these members in their order, which it writes as such a record
    // is written, without the record: for listings of many records.
    void add_strings(std::initializer_list<string_field> fields, std::string_view text);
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
    // Starts the next object of the array in the printer's line, and returns that line.
    std::string &next_object();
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

} // namespace quarn::ifutil

#endif

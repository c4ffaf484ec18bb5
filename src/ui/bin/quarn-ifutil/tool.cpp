/*
 * Common ground for the subcommands of quarn-ifutil: it registers them, reads their names and
 * numbers, and turns the library's answers, codes and log messages into text or JSON. A command is
 * entered in the command table while options are declared, looked up after parsing, and only then
 * builds its name list and runs. Names and messages on their way to the user pass through one
 * escaping step, which a process-wide flag can switch off. JSON records are streamed as pieces of
 * one array, so the printer has to be finished before the output is complete. Log messages arrive
 * through the library's single sink, held by a capture object for its lifetime.
 */
#include "tool.h"

#include "input_file.h"

#include <quarn/interface_util.h>
#include <quarn/log_trace.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarn::ifutil
{

namespace
{

// Read by append_shown() for whatever is shown. It is a plain bool without synchronisation, so it
// has to be set before other threads format text.
bool raw_output = false;

// The width of the help's paragraphs, as the tool's closing lines have it.
constexpr size_t help_width = 90;

// 'text' with each of its lines broken at spaces into lines of at most 'width' characters
// (a longer word stays whole).
std::string wrapped(std::string_view text, size_t width)
{
    std::string out;
    size_t column = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // With width 5, "ab cd ef" becomes "ab cd" and "ef": 2 + 1 + 2 just fits, 5 + 1 + 2 does
        // not. The test for column > 0 keeps a word longer than the width from leaving an empty
        // line before it. Spaces at the start of a line are dropped, since an empty word at column
        // 0 adds nothing.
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

// How many messages a relayed capture tells apart; further new ones are only counted.
constexpr size_t distinct_messages_kept = 1000;

} // namespace

// Reads errno, so call it straight after the call that failed, before anything else can overwrite
// it.
void throw_file_error(std::string_view path)
{
    throw fatal_error(shown(path) + ": " + std::strerror(errno));
}

void set_raw_output(bool raw)
{
    raw_output = raw;
}

void append_escaped(std::string &out, std::string_view text)
{
    // Every escape is longer than what it stands for: a text of its own length is unchanged.
    const size_t length = logging_escape(text.data(), text.size(), nullptr, 0);
    if (length == text.size()) {
        out += text;
        return;
    }
    // 'out' may already hold text, so the escaped form goes behind it. The size passed is one more
    // than the length because the byte past the resized text is the string's own terminator, where
    // nothing but a zero may be written.
    const size_t start = out.size();
    out.resize(start + length);
    logging_escape(text.data(), text.size(), out.data() + start, length + 1);
}

std::string shown(std::string_view text)
{
    std::string out;
    append_shown(out, text);
    return out;
}

void append_shown(std::string &out, std::string_view text)
{
    if (raw_output)
        out += text;
    else
        append_escaped(out, text);
}

void block_output::write_block()
{
    // Takes no lock on stdout, so no other thread may use the stream meanwhile.
    fwrite_unlocked(block_.data(), 1, block_.size(), stdout);
    block_.clear();
}

// The old threshold is saved before it is changed, so that the destructor can put it back. The
// library is given this object's address, so the object must stay in place while it captures.
log_capture::log_capture(mode m) : mode_(m), threshold_(logging_threshold())
{
    if (mode_ == mode::hold)
        logging_set_threshold(QUARN_LOG_ERR);
    logging_set_sink(collect, this);
}

log_capture::~log_capture()
{
    // The sink goes first, so that no message reaches an object being destroyed. It is reset to
    // null and not to an earlier sink, so captures do not nest.
    logging_set_sink(nullptr, nullptr);
    if (mode_ == mode::hold)
        logging_set_threshold(threshold_);
}

void log_capture::collect(int level, const char *message, void *arg)
{
    auto *self = static_cast<log_capture *>(arg);
    // Lower levels are graver. The first error is kept in both modes; holding keeps nothing else.
    if (level <= QUARN_LOG_ERR && self->first_error_.empty())
        self->first_error_ = message;
    if (self->mode_ == mode::hold)
        return;
    // The first occurrence was printed when it came, so the count holds repeats alone: a message
    // logged three times is printed once and reported as 2 more times.
    if (const auto found = self->place_.find(message); found != self->place_.end()) {
        ++self->seen_[found->second].second;
        return;
    }
    // Past the limit a message is not stored, so its own repeats count here again, one by one.
    if (self->seen_.size() == distinct_messages_kept) {
        ++self->unshown_;
        return;
    }
    std::fprintf(stderr, "quarn-ifutil: %s\n", shown(message).c_str());
    // seen_ is reserved in full, so that the views of place_ into its strings stay valid.
    if (self->seen_.empty())
        self->seen_.reserve(distinct_messages_kept);
    self->seen_.emplace_back(message, 0);
    // The key views the stored string, not 'message', which belongs to the caller.
    self->place_.emplace(self->seen_.back().first, self->seen_.size() - 1);
}

void log_capture::report(std::string_view origin) const
{
    const std::string file = shown(origin);
    for (const auto &[message, repeats] : seen_)
        if (repeats > 0)
            std::fprintf(stderr, "quarn-ifutil: %s: '%s' %zu more times\n", file.c_str(),
                         shown(message).c_str(), repeats);
    if (unshown_ > 0)
        std::fprintf(stderr, "quarn-ifutil: %s: %zu more messages not shown\n", file.c_str(),
                     unshown_);
}

CLI::App *command_table::add(CLI::App &parent, const std::string &name,
                             const std::string &description, std::function<int()> run)
{
    CLI::App *command = parent.add_subcommand(name, description);
    commands_.emplace_back(command, std::move(run));
    return command;
}

// Call it after parsing: get_subcommands() gives the subcommands that were parsed. The result is
// null when the innermost one was not added here, as for a bare group command, and otherwise
// points into the table.
const std::function<int()> *command_table::chosen(const CLI::App &app) const
{
    const CLI::App *innermost = &app;
    while (!innermost->get_subcommands().empty())
        innermost = innermost->get_subcommands().front();
    for (const auto &[command, run] : commands_)
        if (command == innermost)
            return &run;
    return nullptr;
}

void record_printer::write_json(const record &r)
{
    if (!out_)
        out_.emplace();
    std::string &line = out_->line();
    // The comma goes before each record but the first, so that no record needs to know whether it
    // is the last.
    line += written_++ == 0 ? "[\n  " : ",\n  ";
    // The object one level into the array: each of its lines indented by two spaces more.
    // Its strings hold no newline: JSON escapes it.
    const std::string text = json_text(r);
    for (size_t at = 0; at < text.size();) {
        // The last line has no newline: find() then gives npos, and 'end' becomes the last
        // character, which is still appended.
        const size_t end = std::min(text.find('\n', at), text.size() - 1);
        line.append(text, at, end + 1 - at);
        if (text[end] == '\n')
            line += "  ";
        at = end + 1;
    }
    out_->end_piece();
}

// Ends the array once, however often it is called; without records it prints "[]". Records have to
// be added before it.
void record_printer::close()
{
    if (!json_ || closed_)
        return;
    closed_ = true;
    if (!out_)
        out_.emplace();
    out_->line() += written_ == 0 ? "[]" : "\n]";
    out_->end_line();
    out_.reset();
}

void record_printer::add(record r, std::string_view text)
{
    if (json_) {
        write_json(r);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void record_printer::add_noted(record r, std::string_view text, std::string_view note)
{
    status_ = some_not_found;
    if (json_) {
        r["note"] = note;
        write_json(r);
        return;
    }
    // Copied out before the record is moved away. In text mode the record must hold a string
    // "name", or at() or get() throws.
    const std::string name = r.at("name").get<std::string>();
    add(std::move(r), text);
    report_not_found(name, note);
}

// 'fields' must be a JSON object, and reaches JSON output only. "error" is set last, so it wins
// over a field of that name.
void record_printer::add_failure(std::string_view name, std::string_view why, record fields)
{
    status_ = some_not_found;
    if (!json_) {
        report_not_found(name, why);
        return;
    }
    record r = {{"name", name}};
    r.update(fields);
    r["error"] = why;
    write_json(r);
}

int record_printer::finish()
{
    close();
    return status_;
}

std::string json_text(const record &value, int indent)
{
    // Invalid UTF-8 becomes U+FFFD instead of making dump() throw.
    std::string text = value.dump(indent, ' ', false, record::error_handler_t::replace);
    // The dump escapes the C0 controls itself. It is UTF-8 in which only strings hold DEL or
    // a C1 control (C2 80 to C2 9F, U+0080 to U+009F): each is written as its code point.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\x7f' || c == '\xc2'; }))
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool c1 = byte == 0xc2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        if (byte != 0x7f && !c1) {
            out += text[at];
            continue;
        }
        char escaped[7];
        std::snprintf(escaped, sizeof escaped, "\\u%04x",
                      c1 ? static_cast<unsigned char>(text[++at]) : byte);
        out += escaped;
    }
    return out;
}

void print_json(const record &value)
{
    const std::string text = json_text(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// CLI11 keeps a reference to 'json', which must live until parsing is done. The shape changes only
// the help text.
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
    // Counted from 1 for the message; a line's length leaves out its newline.
    size_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > max_list_line)
            throw fatal_error(shown(file) + ":" + std::to_string(number) + ": a line longer than " +
                              std::to_string(max_list_line) + " bytes");
        start = end + 1;
    }
}

} // namespace

// Arguments and a file may be given together. Long lines are refused here, before any name is
// answered.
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

// An argument counts even if it is an empty string, but a file of lines that hold no name counts
// as empty.
bool name_list::empty() const
{
    if (!arguments_.empty())
        return false;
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
    // Parsing fills the options after this function has returned, through references that own
    // nothing. The function stored in the table keeps them alive, so the table must last through
    // parsing.
    auto options = std::make_shared<names_options>();
    CLI::App *command = table.add(
        app, name, description, [options, run] { return run(name_list(*options), options->json); });
    add_names_options(command, *options);
    add_json_flag(command, options->json);
    return command;
}

// The new paragraph goes before the present footer, so the one added last is shown first. Only the
// new text is wrapped.
void add_help_paragraph(CLI::App *command, const std::string &text)
{
    command->footer(wrapped(text, help_width) + "\n\n" + command->get_footer());
}

// from_chars takes no leading space or sign, and reports overflow. With a maximum of 255, "007"
// gives 7, while "", "+5", "12x" and "256" give nothing.
std::optional<unsigned long> whole_number(std::string_view text, unsigned long max)
{
    unsigned long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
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

quarn_ifname parse_name(const std::string &name)
{
    quarn_ifname parsed{};
    parsed.size = sizeof parsed;
    quarn_ifname_parse(name.c_str(), &parsed); // fails only for a null name or a wrong size
    return parsed;
}

// 'parsed' must come from this same name, as its offsets index into it. The view points into
// 'name', so do not pass a temporary and keep the result.
std::string_view kind_of(const std::string &name, const quarn_ifname &parsed)
{
    return std::string_view(name).substr(parsed.kind_offset, parsed.kind_length);
}

namespace
{

// The library has a name and words for every code it gives; null is for codes it does not.
std::string code_string(const char *text)
{
    if (text == nullptr)
        throw std::logic_error("a code without a name");
    return text;
}

} // namespace

std::string code_name(int set, unsigned code)
{
    return code_string(quarn_code_name(set, code));
}

std::string code_text(int set, unsigned code)
{
    return code_string(quarn_code_text(set, code));
}

record code_names(int set, unsigned bits)
{
    // Made an array at once, so that no bits give [] and not null.
    record names = record::array();
    for_each_bit(bits, [&](unsigned bit) { names.push_back(code_name(set, bit)); });
    return names;
}

std::string code_texts(int set, unsigned bits)
{
    std::string text;
    for_each_bit(bits,
                 [&](unsigned bit) { text += (text.empty() ? "" : "; ") + code_text(set, bit); });
    return text;
}

std::string key_ranges_text()
{
    const auto range = [](unsigned long highest) { return "0-" + std::to_string(highest); };
    return "the key keeps hardware order for FPC " + range(DESC_KEY_ORDERED_FPC_MAX) +
           " (beyond, positional names sort among device names), PIC " + range(DESC_KEY_PIC_MAX) +
           " written as one digit, port " + range(DESC_KEY_PORT_MAX) + ", channels " +
           range(DESC_KEY_CHANNEL_MAX) + ", units " + range(DESC_KEY_UNIT_MAX) +
           ", device numbers and the units of device names without one (irb.100) " +
           range(DESC_KEY_DEVICE_MAX) + ", and names of at most " + std::to_string(DESC_NAME_MAX) +
           " characters";
}

// Zero takes the plural.
std::string counted(unsigned long count, std::string_view singular, std::string_view plural)
{
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

void report_not_found(std::string_view name, std::string_view why)
{
    // 'name' is escaped but 'why' is printed as it stands, with its length given because a view
    // need not end in a zero byte.
    std::fprintf(stderr, "quarn-ifutil: %s: %.*s\n", shown(name).c_str(),
                 static_cast<int>(why.size()), why.data());
}

} // namespace quarn::ifutil

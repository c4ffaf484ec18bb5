// sortkey, sort, desc: interface sort keys and description files.
#include "desc_check.h"
#include "description_tree.h"
#include "input_file.h"
#include "ordered_blocks.h"
#include "sort_lines.h"
#include "tool.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace quarn::ifutil
{

namespace
{

// The key of 'name' as text: the FPC byte, which the key of a positional name begins with
// (a '/' behind it; an FPC whose byte would be zero has none), as \xHH, and the rest as the
// log layer shows text, whatever --raw says.
std::string key_display(const std::string &name, const char *key)
{
    const std::string_view bytes(key);
    const bool has_fpc_byte =
        parse_name(name).form == QUARN_IFNAME_POSITIONAL && bytes.size() > 1 && bytes[1] == '/';
    std::string text;
    if (has_fpc_byte) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[0]));
        text = escaped;
    }
    append_escaped(text, bytes.substr(has_fpc_byte ? 1 : 0));
    return text;
}

std::string key_hex(const char *key)
{
    std::string hex;
    for (size_t i = 0; key[i] != '\0'; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(key[i]));
        hex += pair;
    }
    return hex;
}

int run_sortkey(const name_list &names, bool json)
{
    record_printer out(json);
    names.for_each([&](const given_name &given) {
        const std::string &name = given.name;
        const auto key = sort_key(name);
        const std::string display = key_display(name, key.data());
        out.add({{"name", name}, {"key", display}, {"hex", key_hex(key.data())}},
                shown(name) + " " + display);
    });
    return out.finish();
}

// The files' lines one after the other, standard input when there is none; a last line
// without a newline gets one.
std::string read_inputs(const std::vector<std::string> &files)
{
    std::string text;
    const std::vector<std::string> paths = files.empty() ? std::vector<std::string>{"-"} : files;
    for (const std::string &path : paths) {
        input_file file(path);
        const size_t start = text.size();
        file.read_into(text);
        file.check_unchanged();
        if (text.size() > start && text.back() != '\n')
            text.push_back('\n');
    }
    return text;
}

// The text that sort reads: one regular file read on several threads, or the inputs read in
// turn as read_inputs() reads them (which also reports the error of a read that failed).
class sort_input
{
  public:
    explicit sort_input(const std::vector<std::string> &files)
    {
        if (files.size() == 1 && !is_standard_input(files[0])) {
            input_file file(files[0]);
            struct stat status;
            // A file of no size may still hold something, as those of /proc do.
            if (fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
                size_ = static_cast<size_t>(status.st_size);
                whole_ = read_on_threads(file.fd(), size_);
            }
            if (whole_ != nullptr) {
                file.check_unchanged();
                if (size_ > 0 && whole_[size_ - 1] != '\n')
                    whole_[size_++] = '\n';
                return;
            }
        }
        read_ = read_inputs(files);
    }

    std::string_view text() const
    {
        return whole_ != nullptr ? std::string_view(whole_.get(), size_) : read_;
    }

  private:
    large_array<char> whole_;
    size_t size_ = 0;
    std::string read_;
};

struct sort_options {
    std::vector<std::string> files;
    sort_order order;
};

int run_sort(const sort_options &o)
{
    const sort_input input(o.files);
    const std::string_view text = input.text();
    std::optional<sorted_lines> sorted;
    try {
        sorted.emplace(text, o.order);
    } catch (const std::length_error &e) {
        throw fatal_error(std::string("sort: ") + e.what());
    }
    sorted->write(stdout);
    return all_found;
}

// How many lines of each verdict but accepted a load gave.
struct verdict_counts {
    size_t refused = 0, noted = 0, skipped = 0;

    void count(const quarn_desc_line &line)
    {
        switch (line.verdict) {
        case QUARN_DESC_REFUSED:
            ++refused;
            break;
        case QUARN_DESC_NOTED:
            ++noted;
            break;
        case QUARN_DESC_SKIPPED:
            ++skipped;
            break;
        default:
            break;
        }
    }

    size_t total() const { return refused + noted + skipped; }

    // "3 lines refused, 1 noted": each count but zero, the first with its noun.
    std::string text() const
    {
        std::string words;
        for (const auto &[n, verdict] : {std::pair{refused, QUARN_DESC_REFUSED},
                                         {noted, QUARN_DESC_NOTED},
                                         {skipped, QUARN_DESC_SKIPPED}}) {
            if (n == 0)
                continue;
            const std::string name = code_name(QUARN_CODES_VERDICT, verdict);
            words += words.empty() ? counted(n, "line", "lines") + " " + name
                                   : ", " + std::to_string(n) + " " + name;
        }
        return words;
    }
};

struct desc_options {
    bool metadata = false;
    bool check = false;
    const CLI::Option *at_given = nullptr;
    std::string at;
    std::string file;
    names_options names;
};

// The place of --at, or null for the whole tree; a malformed place is a usage error.
const char *checked_place(const desc_options &o)
{
    if (o.at_given->count() == 0)
        return nullptr;
    const quarn_desc_visit_fn nothing = [](const desc_entry *, void *) { return 0; };
    // The library reads "" as the whole tree; given to --at, it is a place left out.
    if (o.at.empty() || quarn_desc_walk(nullptr, o.at.c_str(), nothing, nullptr) != 0)
        throw usage_error("--at: '" + shown(o.at) +
                          "' is not FPC, FPC/PIC or FPC/PIC/PORT (FPC 0-" +
                          std::to_string(DESC_KEY_FPC_MAX) + ", PIC 0-65535, PORT 0-" +
                          std::to_string(DESC_KEY_PORT_MAX) + ")");
    return o.at.c_str();
}

record description_record(const char *name, const char *text)
{
    return {{"name", name}, {"text", text != nullptr ? record(text) : record(nullptr)}};
}

// A record's line, "NAME -- TEXT", appended to 'out'.
void append_description_text(std::string &out, const char *name, const char *text)
{
    append_shown(out, name);
    out += " -- ";
    append_shown(out, text != nullptr ? text : "");
}

std::string description_text(const char *name, const char *text)
{
    std::string line;
    append_description_text(line, name, text);
    return line;
}

// The records of a tree, or of its part at a place, in key order as text lines: blocks of
// them made on threads and written in order.
// More threads than this make a listing no faster: the walk that finds each block's start
// runs on one at a time.
constexpr size_t max_listing_threads = 4;

class listing_blocks final : public block_source
{
  public:
    listing_blocks(const quarn_desc_tree *tree, const char *place) : tree_(tree), place_(place) {}

    bool claim(size_t b, const void *&start) override
    {
        const desc_entry *first = b == 0 ? next(nullptr) : past(last_start_);
        start = last_start_ = first;
        return first != nullptr;
    }

    size_t make(size_t, const void *start, std::string &text) const override
    {
        text.clear();
        const auto *entry = static_cast<const desc_entry *>(start);
        for (size_t n = 0; n < block_records && entry != nullptr; ++n) {
            // The records lie anywhere in memory: the next one's text is asked for while this
            // one is made.
            const desc_entry *after = next(entry);
            if (after != nullptr)
                __builtin_prefetch(desc_getifdesc(after));
            append_description_text(text, desc_getifname(entry), desc_getifdesc(entry));
            text.push_back('\n');
            entry = after;
        }
        return text.size();
    }

  private:
    static constexpr size_t block_records = 1024;

    const desc_entry *next(const desc_entry *entry) const
    {
        return quarn_desc_tree_next(tree_, place_, entry);
    }

    // The first record of the block behind the one that 'start' begins.
    const desc_entry *past(const desc_entry *start) const
    {
        for (size_t n = 0; n < block_records && start != nullptr; ++n)
            start = next(start);
        return start;
    }

    const quarn_desc_tree *tree_;
    const char *place_;
    const desc_entry *last_start_ = nullptr; // of the block claimed last
};

// The records of the tree, or of its part at --at, in key order: with --json as records, as
// text in blocks made on threads otherwise. A place without records is told as "no records
// at PLACE", as grep tells nothing found, with status 1.
void list_descriptions(const description_tree &tree, const desc_options &o, record_printer &out)
{
    const char *place = checked_place(o);
    const auto next = [&tree, place](const desc_entry *entry) {
        return quarn_desc_tree_next(tree.tree(), place, entry);
    };
    if (place != nullptr && next(nullptr) == nullptr) {
        std::fprintf(stderr, "quarn-ifutil: no records at %s\n", shown(place).c_str());
        out.set_some_not_found();
        return;
    }
    if (!o.names.json) {
        listing_blocks blocks(tree.tree(), place);
        write_blocks(stdout, blocks, std::min(usable_threads(), max_listing_threads));
        return;
    }
    for (const desc_entry *entry = next(nullptr); entry != nullptr;) {
        const desc_entry *after = next(entry);
        if (after != nullptr)
            __builtin_prefetch(desc_getifdesc(after));
        out.add_strings({{"name", desc_getifname(entry)}, {"text", desc_getifdesc(entry)}}, {});
        entry = after;
    }
}

// 'path' as a word of a shell command: as it is when it holds only letters, digits and
// "%+,-./:=@_", else in single quotes.
std::string shell_word(const std::string &path)
{
    const bool plain =
        !path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789%+,-./:=@_") == std::string::npos;
    if (plain)
        return path;
    std::string word = "'";
    for (char c : path) {
        // A quote ends the quoting, stands in double quotes and quoting goes on: no
        // backslash, which text output would double.
        word += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    }
    return word + "'";
}

// Whether the operator asked for the library's own messages by setting QUARN_LOG_LEVEL.
bool log_level_asked()
{
    const char *level = std::getenv("QUARN_LOG_LEVEL");
    return level != nullptr && *level != '\0';
}

// Loads 'file' into 'tree'; a closing line counts the lines that desc --check lists in the
// words of the loader's verdicts, with the command that lists them. The loader's own messages
// are told as the tool's lines only when QUARN_LOG_LEVEL asks for them. Returns whether there
// were any such lines.
bool load_descriptions(description_tree &tree, const input_file &file, bool metadata)
{
    verdict_counts counts;
    const log_capture log(log_level_asked() ? log_capture::mode::relay : log_capture::mode::hold);
    tree.load(file, metadata, [&counts](const quarn_desc_line &line) { counts.count(line); });
    log.report(file.name());
    if (counts.total() == 0)
        return false;
    std::fprintf(stderr, "quarn-ifutil: %s: %s; quarn-ifutil desc --check%s %s lists %s\n",
                 shown(file.name()).c_str(), counts.text().c_str(), metadata ? " --metadata" : "",
                 shown(shell_word(file.path())).c_str(), counts.total() == 1 ? "it" : "them");
    return true;
}

// The record of 'name' itself; a record that has its key under another name is no answer.
void answer_name(const description_tree &tree, const input_file &file, const std::string &name,
                 bool metadata, record_printer &out)
{
    if (const desc_entry *entry =
            quarn_desc_tree_lookup(tree.tree(), name.c_str(), QUARN_DESC_EXACT)) {
        const char *text = desc_getifdesc(entry);
        out.add(description_record(name.c_str(), text), description_text(name.c_str(), text));
    } else if (const desc_entry *holder = quarn_desc_tree_lookup(tree.tree(), name.c_str(), 0)) {
        const char *holder_name = desc_getifname(holder);
        out.add_failure(
            name, "not in " + shown(file.name()) + " (" + shown(holder_name) + " has its key)",
            {{"same_key_name", holder_name}});
    } else {
        out.add_failure(name, metadata ? "no metadata" : "no description");
    }
}

int run_desc(const desc_options &o)
{
    if (o.file.empty())
        throw usage_error(o.check ? "desc --check takes FILE..." : "desc takes a FILE");
    if (o.check && o.at_given->count() > 0)
        throw usage_error("--check goes without --at: it lists lines of whole files");
    if (o.check && !o.names.names_from.empty())
        throw usage_error("--check goes without --names-from: its arguments are FILE...");
    if (o.check) {
        std::vector<std::string> files = o.names.names;
        files.insert(files.begin(), o.file);
        return check_description_files(files, o.metadata, o.names.json);
    }
    if (o.at_given->count() > 0) {
        if (!o.names.names.empty() || !o.names.names_from.empty())
            throw usage_error("--at goes without names");
        checked_place(o); // a malformed place is a usage error before any file is read
    }
    input_file file(o.file);
    const name_list names(o.names, true);
    description_tree tree;
    record_printer out(o.names.json);
    if (load_descriptions(tree, file, o.metadata))
        out.set_some_not_found();
    if (names.empty() && o.names.names_from.empty())
        list_descriptions(tree, o, out);
    names.for_each(
        [&](const given_name &given) { answer_name(tree, file, given.name, o.metadata, out); });
    return out.finish();
}

} // namespace

void add_desc_commands(CLI::App &app, command_table &table)
{
    add_names_command(app, table, "sortkey", "the sort key of each interface name", run_sortkey);

    auto sort = std::make_shared<sort_options>();
    CLI::App *command = table.add(
        app, "sort", "print interface names, one a line, in hardware order or the sort key's",
        [sort] { return run_sort(*sort); });
    add_help_paragraph(
        command, "Hardware order, the default: first the names numbered by place, by FPC, PIC, "
                 "port, channels and unit, then kind and -rx/-tx; then the device names, by "
                 "letters, device number and unit; then every other line, by its bytes. Every "
                 "number counts by its value.\nThe sort key's order, with --key-order, is the "
                 "order in which desc lists a description file: " +
                     key_ranges_text() + ".");
    command->add_flag("--key-order", sort->order.key_order,
                      "in the sort key's order instead, the order of desc");
    command->add_flag("-u,--unique", sort->order.unique,
                      "print only the first of equal lines: the same name, or with --key-order "
                      "the same key");
    command->add_flag("-r,--reverse", sort->order.reverse, "print the last in order first");
    command->add_option("FILE", sort->files, "files of names; none or - for standard input")
        ->type_name("");

    auto desc = std::make_shared<desc_options>();
    command = table.add(app, "desc", "the descriptions of a description file",
                        [desc] { return run_desc(*desc); });
    command->add_flag("--metadata", desc->metadata, "the metadata lines instead");
    command->add_flag("--check", desc->check,
                      "list the lines of FILE... that the loader refuses, skips or notes, and why");
    add_help_paragraph(
        command,
        "The loader refuses a line (no record: no name, no text, or the key of an earlier line), "
        "skips it (no record, for a fault in the line's start) or notes it (a record, likely "
        "not what the line meant). desc --check lists those lines; desc counts them on "
        "standard error and ends with status 1. A NAME answers only for itself: another "
        "spelling of its key (ge-00/0/0 for ge-0/0/0) is not it.");
    command->add_option("FILE", desc->file, "the description file; - for standard input")
        ->type_name("");
    add_names_options(command, desc->names);
    desc->at_given = command->add_option("--at", desc->at, "only FPC, FPC/PIC or FPC/PIC/PORT")
                         ->type_name("PLACE");
    add_json_flag(command, desc->names.json);
}

} // namespace quarn::ifutil

// sortkey, sort, desc: interface sort keys and description files.
#include "sort_lines.h"
#include "tool.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::ifutil
{

namespace
{

// The key as text: the FPC byte (which a positional name's key begins with, a '/' behind it)
// and every byte that is not printable ASCII or is a backslash, as \xHH.
std::string key_display(std::string_view name, const char *key)
{
    const std::string_view reach = name.substr(0, DESC_NAME_MAX);
    const size_t dash = reach.find('-');
    const bool has_fpc_byte = dash != std::string_view::npos &&
                              reach.find('/', dash) != std::string_view::npos && key[0] != '\0' &&
                              key[1] == '/';
    std::string text;
    for (size_t i = 0; key[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if ((i == 0 && has_fpc_byte) || byte < 0x20 || byte >= 0x7f || byte == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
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

int run_sortkey(const names_options &o)
{
    record_printer out(o.json);
    for (const std::string &name : o.names) {
        const auto key = sort_key(name);
        const std::string shown = key_display(name, key.data());
        out.add({{"name", name}, {"key", shown}, {"hex", key_hex(key.data())}}, name + " " + shown);
    }
    out.finish();
    return all_found;
}

// Appends the whole of the open file 'fd' ('path' names it in messages) to 'text', with a
// newline at the end if its last line lacks one.
void append_file(int fd, const std::string &path, std::string &text)
{
    const size_t start = text.size();
    constexpr size_t chunk = size_t{1} << 20;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) // room for it all, and the last read's chunk
        text.reserve(start + static_cast<size_t>(st.st_size) + chunk);
    for (;;) {
        const size_t used = text.size();
        text.resize(used + chunk);
        const ssize_t got = read(fd, text.data() + used, chunk);
        if (got < 0 && errno == EINTR) {
            text.resize(used);
            continue;
        }
        text.resize(used + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0)
            throw_file_error(path);
        if (got == 0)
            break;
    }
    if (text.size() > start && text.back() != '\n')
        text.push_back('\n');
}

std::string read_inputs(const std::vector<std::string> &files)
{
    std::string text;
    if (files.empty()) {
        append_file(STDIN_FILENO, "standard input", text);
        return text;
    }
    for (const std::string &path : files) {
        if (path == "-") {
            append_file(STDIN_FILENO, "standard input", text);
            continue;
        }
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            throw_file_error(path);
        try {
            append_file(fd, path, text);
        } catch (...) {
            close(fd);
            throw;
        }
        close(fd);
    }
    return text;
}

struct sort_options {
    std::vector<std::string> files;
    sort_order order;
};

int run_sort(const sort_options &o)
{
    const std::string text = read_inputs(o.files);
    std::vector<std::string_view> sorted;
    try {
        sorted = sort_lines(text, o.order);
    } catch (const std::length_error &e) {
        throw fatal_error(std::string("sort: ") + e.what());
    }
    // This thread alone writes: the unlocked calls spare a lock per line.
    for (std::string_view line : sorted) {
        fwrite_unlocked(line.data(), 1, line.size(), stdout);
        putc_unlocked('\n', stdout);
    }
    return all_found;
}

// A description tree for the life of one run: the records go with desc_clean, the root with
// patricia_root_delete.
class description_tree
{
  public:
    description_tree() : root_(patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0))
    {
        if (root_ == nullptr)
            throw std::bad_alloc();
    }
    ~description_tree()
    {
        desc_clean(root_);
        patricia_root_delete(root_);
    }
    description_tree(const description_tree &) = delete;
    description_tree &operator=(const description_tree &) = delete;

    void load(const std::string &path, bool metadata)
    {
        // Opened here first for the reason of a failure to open: the loader gives only -1.
        std::FILE *probe = std::fopen(path.c_str(), "r");
        if (probe == nullptr)
            throw_file_error(path);
        std::fclose(probe);
        const log_capture log;
        const int loaded =
            metadata ? desc_ifmdata_load(path.c_str(), &root_) : desc_load(path.c_str(), &root_);
        if (loaded != 0 || root_ == nullptr)
            throw fatal_error(log.first_error().empty() ? path + ": cannot be loaded"
                                                        : log.first_error());
        log.report();
    }

    patricia_root *root() const { return root_; }

  private:
    patricia_root *root_;
};

struct desc_options {
    bool metadata = false;
    const CLI::Option *at_given = nullptr;
    std::string at;
    std::string file;
    std::vector<std::string> names;
    bool json = false;
};

// The key prefix shared by every positional name at 'place' ("F", "F/P" or "F/P/N"), made by
// the library from a name at that place: the FPC byte and its '/', then the PIC as written
// and its '/', then the port up to the unit piece.
std::string place_prefix(const std::string &place)
{
    constexpr unsigned long limits[] = {223, 65535, 983}; // FPC, PIC, port
    constexpr const char *fill[] = {"/0/0", "/0", ""};
    size_t depth = 0;
    for (size_t start = 0;; ++depth) {
        const size_t slash = place.find('/', start);
        if (depth == 3)
            throw fatal_error("--at: '" + place + "' is not FPC, FPC/PIC or FPC/PIC/PORT");
        parse_number(std::string_view(place).substr(start, slash - start), limits[depth], "--at");
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const auto key = sort_key("x-" + place + fill[depth]);
    const std::string_view k(key.data());
    switch (depth) {
    case 0:
        return std::string(k.substr(0, 2));
    case 1:
        return std::string(k.substr(0, k.rfind('/') + 1));
    default:
        return std::string(k.substr(0, k.find('.')));
    }
}

// Whether 'name' is numbered by place, kind-FPC/...: only such names have an FPC byte, which
// a device name's key may begin with by chance.
bool is_positional(const char *name)
{
    const char *dash = std::strchr(name, '-');
    return dash != nullptr && std::strchr(dash, '/') != nullptr;
}

int list_descriptions(const description_tree &tree, const desc_options &o)
{
    const bool at_place = o.at_given->count() > 0;
    if (!at_place && !o.json) {
        desc_list(tree.root());
        return all_found;
    }
    record_printer out(o.json);
    patricia_node *node = nullptr;
    std::string prefix;
    if (!at_place) {
        node = patricia_find_next(tree.root(), nullptr);
    } else {
        prefix = place_prefix(o.at);
        char low[DESC_KEY_SIZE] = {};
        std::memcpy(low, prefix.data(), prefix.size());
        node = patricia_find_geq(tree.root(), low);
    }
    for (; node != nullptr; node = patricia_find_next(tree.root(), node)) {
        const auto *entry = reinterpret_cast<const desc_entry *>(node);
        if (at_place && std::strncmp(entry->ifkey, prefix.c_str(), prefix.size()) != 0)
            break;
        const char *name = desc_getifname(entry);
        if (at_place && !is_positional(name))
            continue;
        const char *text = desc_getifdesc(entry);
        out.add({{"name", name}, {"text", text != nullptr ? record(text) : record(nullptr)}},
                std::string(name) + " -- " + (text != nullptr ? text : ""));
    }
    out.finish();
    return all_found;
}

int run_desc(const desc_options &o)
{
    if (o.at_given->count() > 0)
        place_prefix(o.at); // a malformed place is a usage error before any file is read
    description_tree tree;
    tree.load(o.file, o.metadata);
    if (o.names.empty())
        return list_descriptions(tree, o);
    record_printer out(o.json);
    int status = all_found;
    for (const std::string &name : o.names) {
        const char *text = desc_if(name.c_str(), tree.root());
        if (text == nullptr) {
            report_not_found(name, o.metadata ? "no metadata" : "no description");
            status = some_not_found;
            continue;
        }
        out.add({{"name", name}, {"text", text}}, name + " -- " + text);
    }
    out.finish();
    return status;
}

} // namespace

void add_desc_commands(CLI::App &app, command_table &table)
{
    add_names_command(app, table, "sortkey", "the sort key of each interface name", run_sortkey);

    auto sort = std::make_shared<sort_options>();
    CLI::App *command =
        table.add(app, "sort", "print interface names, one a line, in hardware order",
                  [sort] { return run_sort(*sort); });
    command->add_flag("-u,--unique", sort->order.unique,
                      "print only the first of lines with equal keys");
    command->add_flag("-r,--reverse", sort->order.reverse, "print the highest key first");
    command->add_option("FILE", sort->files, "files of names; none or - for standard input");

    auto desc = std::make_shared<desc_options>();
    command = table.add(app, "desc", "the descriptions of a description file",
                        [desc] { return run_desc(*desc); });
    command->add_flag("--metadata", desc->metadata, "the metadata lines instead");
    command->add_option("FILE", desc->file, "the description file")->required();
    CLI::Option *names =
        command->add_option("NAME", desc->names, "print the text of these names only");
    desc->at_given = command->add_option("--at", desc->at, "only FPC, FPC/PIC or FPC/PIC/PORT")
                         ->type_name("PLACE")
                         ->excludes(names);
    add_json_flag(command, desc->json);
}

} // namespace quarn::ifutil

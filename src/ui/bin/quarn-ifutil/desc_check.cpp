#include "desc_check.h"

#include "input_file.h"
#include "interface_name.h"
#include "sort_lines.h"
#include "tool.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include <unistd.h>

namespace quarn::ifutil
{

namespace
{

// The loader reads a line into a buffer of this many characters and its terminator; what a
// longer line holds behind them it skips.
constexpr size_t longest_line = 1024;

// One line as the loader sees it: its first characters, and whether it had more.
struct file_line {
    std::string_view text;
    bool too_long;
};

// Calls 'visit' with each line of 'file', cut as the loader cuts it; memory stays bounded
// however long the lines and the file are.
template <typename Visit> void for_each_line(input_file &file, Visit visit)
{
    std::string chunk(size_t{1} << 20, '\0');
    std::string line;
    bool too_long = false;
    bool pending = false; // a line has begun and not ended
    for (;;) {
        const ssize_t got = read(file.fd(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw_file_error(file.name());
        if (got == 0)
            break;
        for (std::string_view rest(chunk.data(), static_cast<size_t>(got)); !rest.empty();) {
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            const size_t room = longest_line - line.size();
            line.append(piece.substr(0, room));
            too_long = too_long || piece.size() > room;
            pending = true;
            if (end == std::string_view::npos)
                break;
            visit(file_line{line, too_long});
            line.clear();
            too_long = pending = false;
            rest.remove_prefix(end + 1);
        }
    }
    if (pending)
        visit(file_line{line, too_long});
    file.check_unchanged();
}

// Where a key was first seen.
struct first_line {
    int line;
    std::string name;
};

// The problems of the lines of one kind ("description" or "metadata") of one file or more.
class line_checker
{
  public:
    line_checker(std::string_view keyword, bool json) : keyword_(keyword), json_(json) {}

    // Each file is loaded into a tree of its own: its keys are compared among themselves.
    void begin_file() { first_.clear(); }

    void check(const std::string &file_name, int number, const file_line &line)
    {
        std::vector<std::string> problems;
        std::string_view text = line.text;
        if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
            problems.emplace_back("a NUL byte, where the line ends for the loader");
            text = text.substr(0, nul);
        }
        const size_t keyword_end = text.find(' ');
        if (text.substr(0, keyword_end) != keyword_)
            return; // not a line of this kind: the loader skips it without a word
        if (line.too_long)
            problems.push_back("a line over " + std::to_string(longest_line) + " characters");
        if (!text.empty() && text.back() == '\r')
            problems.emplace_back("a carriage return at the line's end");
        std::optional<std::string_view> name;
        if (keyword_end == std::string_view::npos) {
            problems.emplace_back("missing name");
        } else {
            const size_t name_end = text.find(' ', keyword_end + 1);
            name = text.substr(keyword_end + 1, name_end - keyword_end - 1);
            if (name_end == std::string_view::npos)
                problems.emplace_back("missing text");
            else
                check_name(*name, number, problems);
        }
        if (!problems.empty())
            report(file_name, number, name, problems);
    }

    // Ends the JSON array, once: after the last file, or before an error ends the run, so
    // that what was printed is one well-formed array of the problems found until then.
    void close()
    {
        if (json_ && !closed_)
            std::fputs(reported_ == 0 ? "[]\n" : "\n]\n", stdout);
        closed_ = true;
    }

    // Returns the exit status.
    int finish()
    {
        close();
        return reported_ == 0 ? all_found : some_not_found;
    }

  private:
    void check_name(std::string_view name, int number, std::vector<std::string> &problems)
    {
        if (name.size() > DESC_NAME_MAX)
            problems.push_back("name cut to " + std::to_string(DESC_NAME_MAX) + " characters");
        for (const key_order_fault &f : key_order_faults(name.substr(0, DESC_NAME_MAX)))
            problems.push_back(std::string(f.field) + " " + std::string(f.digits) + " is above " +
                               std::to_string(f.highest) +
                               ", beyond the numbers whose order the key keeps");
        const auto key = sort_key(name);
        const auto [first, added] =
            first_.try_emplace(std::string(key.data()), first_line{number, std::string(name)});
        if (!added)
            problems.push_back("the same key as line " + std::to_string(first->second.line) + " (" +
                               shown(first->second.name) + ")");
    }

    void report(const std::string &file_name, int number, std::optional<std::string_view> name,
                const std::vector<std::string> &problems)
    {
        ++reported_;
        if (json_) {
            const record r = {{"file", file_name},
                              {"line", number},
                              {"name", name ? record(*name) : record(nullptr)},
                              {"problems", problems}};
            std::fputs(reported_ == 1 ? "[\n  " : ",\n  ", stdout);
            std::fputs(json_text(r, -1).c_str(), stdout);
            return;
        }
        std::string text = shown(file_name) + ":" + std::to_string(number) + ": ";
        if (name)
            text += shown(*name) + ": ";
        for (size_t i = 0; i < problems.size(); ++i)
            text += (i == 0 ? "" : "; ") + problems[i];
        std::puts(text.c_str());
    }

    std::string_view keyword_;
    bool json_;
    bool closed_ = false;
    size_t reported_ = 0;
    std::unordered_map<std::string, first_line> first_; // by the key of each name
};

} // namespace

int check_description_files(const std::vector<std::string> &files, bool metadata, bool json)
{
    line_checker checker(metadata ? "metadata" : "description", json);
    try {
        for (const std::string &path : files) {
            input_file file(path);
            checker.begin_file();
            int number = 0;
            for_each_line(
                file, [&](const file_line &line) { checker.check(file.name(), ++number, line); });
        }
    } catch (...) {
        checker.close();
        throw;
    }
    return checker.finish();
}

} // namespace quarn::ifutil

// Usage errors in the words of the command line: the parser's complaints reworded, the word a
// mistyped one may have meant, where the help is, and the combinations the parser lets pass.
#include "usage_errors.h"

#include "command_line.h"
#include "errors.h"
#include "output.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quarn::ifutil
{

namespace
{

// Where the help of 'command' is, " (see quarn-ifutil bd make --help)".
std::string help_hint_of(const CLI::App &app, const CLI::App &command)
{
    std::string words;
    for (const CLI::App *at = &command; at != &app; at = at->get_parent())
        words = at->get_name() + " " + words;
    return " (see quarn-ifutil " + words + "--help)";
}

// The number of edits (a byte inserted, dropped, changed, or two neighbours swapped) that
// turn 'a' into 'b', as far as 'most' + 1.
size_t edit_distance(std::string_view a, std::string_view b, size_t most)
{
    if (std::max(a.size(), b.size()) - std::min(a.size(), b.size()) > most)
        return most + 1;
    // Three rows of the table: for a's first i - 2, i - 1 and i bytes.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], most + 1);
}

// A name that a mistyped word may have meant: the closest of 'names' within two edits.
struct near_name {
    std::string name;
    const CLI::App *owner = nullptr; // the command whose help lists it
    size_t distance = 3;
};

void consider(near_name &best, std::string_view word, const std::string &name,
              const CLI::App *owner)
{
    const size_t distance = edit_distance(word, name, 2);
    if (distance < best.distance)
        best = {name, owner, distance};
}

// The options of 'command' and of the commands above it, which it takes as well, nearest to
// the option 'word' ("--modle" or "--modle=5").
near_name near_option(const CLI::App &app, const CLI::App &command, std::string_view word)
{
    word = word.substr(0, word.find('='));
    near_name best;
    for (const CLI::App *at = &command;; at = at->get_parent()) {
        for (const CLI::Option *option : at->get_options())
            for (const std::string &name : option->get_lnames())
                consider(best, word, "--" + name, at);
        if (at == &app)
            return best;
    }
}

// Every subcommand of 'command', chosen or not.
std::vector<const CLI::App *> all_subcommands(const CLI::App &command)
{
    return command.get_subcommands([](const CLI::App *) { return true; });
}

near_name near_subcommand(const CLI::App &command, std::string_view word)
{
    near_name best;
    for (const CLI::App *sub : all_subcommands(command))
        consider(best, word, sub->get_name(), &command);
    return best;
}

// "; did you mean --model? (see quarn-ifutil --help)", or the help of 'command' when nothing
// is near.
std::string suggestion(const CLI::App &app, const CLI::App &command, const near_name &near)
{
    if (near.owner == nullptr)
        return help_hint_of(app, command);
    return "; did you mean " + near.name + "?" + help_hint_of(app, *near.owner);
}

// The parser's other complaints in the words of the command line.
std::string parse_error_text(const CLI::ParseError &e)
{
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

} // namespace

std::string parse_error_cause(const CLI::App &app, const CLI::ParseError &e)
{
    const CLI::App &command = innermost(app);
    if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) {
        const std::vector<std::string> rest = app.remaining(true);
        const std::string word = rest.empty() ? std::string() : rest.front();
        if (word.size() > 1 && word.front() == '-')
            return "unknown option " + shown(word) +
                   suggestion(app, command, near_option(app, command, word));
        if (&command == &app || !all_subcommands(command).empty())
            return "unknown subcommand '" + shown(word) + "'" +
                   suggestion(app, command, near_subcommand(command, word));
        return "unexpected argument '" + shown(word) + "'" + help_hint_of(app, command);
    }
    return parse_error_text(e) + help_hint_of(app, command);
}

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

std::string help_hint(const CLI::App &app, bool top)
{
    return help_hint_of(app, top ? app : innermost(app));
}

void refuse_raw_json(const CLI::App &app, bool raw)
{
    const CLI::Option *json = innermost(app).get_option_no_throw("--json");
    if (raw && json != nullptr && json->count() > 0)
        throw usage_error("--raw goes without --json: JSON escapes what it must itself");
}

} // namespace quarn::ifutil

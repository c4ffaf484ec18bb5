// kinds, kind: the catalogue as the product sees it.
#include "tool.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <memory>

namespace quarn::ifutil
{

namespace
{

// The numbers of the set bits in ascending order: class_bits 0x5 gives {0, 2}.
std::vector<unsigned> class_bits_of(const interface_info &row)
{
    std::vector<unsigned> bits;
    for (unsigned bit = 0; bit < 64; ++bit)
        if ((row.class_bits >> bit) & 1u)
            bits.push_back(bit);
    return bits;
}

record row_record(const interface_info &row)
{
    const int32_t index = interface_info_index(&row);
    return {{"index", index},
            {"kind", row.name},
            {"long_name", row.long_name != nullptr ? record(row.long_name) : record(nullptr)},
            {"picslots", row.max_picslots},
            {"builtin_picslots", get_virtual_fpc_picslots(index)},
            {"portslots", row.max_portslots},
            {"mtu", row.max_mtu},
            {"class_bits", class_bits_of(row)}};
}

// The row as one line of text, as the library writes it.
std::string row_text(const interface_info &row)
{
    // The first call has no buffer and only yields the length. The second is told one byte more,
    // for the terminator, which lands on the string's own.
    std::string line(static_cast<size_t>(quarn_interface_info_row_text(&row, nullptr, 0)), '\0');
    quarn_interface_info_row_text(&row, line.data(), line.size() + 1);
    return line;
}

struct kinds_options {
    std::vector<std::string> classes; // one bit or a comma list of bits each
    bool json = false;
};

constexpr unsigned long highest_class_bit = 63;

// Joins all the lists into one word with a bit set per number: "1,3" gives 0xA. Repeated numbers
// change nothing.
uint64_t class_word_of(const std::vector<std::string> &classes)
{
    uint64_t class_word = 0;
    for (const std::string &list : classes)
        for (size_t start = 0;;) {
            const size_t comma = list.find(',', start);
            // For the last piece 'comma' is npos and the count is larger than what remains, which
            // substr cuts to the end of the list.
            const std::string_view bit = std::string_view(list).substr(start, comma - start);
            // The limit of 63 keeps the shift within the 64-bit word. An empty piece, as in
            // "1,,2", is a usage error.
            class_word |= uint64_t{1} << parse_number(bit, highest_class_bit, "--class");
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    return class_word;
}

int run_kinds(const kinds_options &o)
{
    intf_mask selected;
    intf_init(&selected);
    interface_info_mask_from_class(&selected, class_word_of(o.classes));

    record_printer out(o.json);
    // The catalogue has no count; a row with a null name ends it.
    for (const interface_info *row = interface_info_data(); row->name != nullptr; ++row) {
        const auto index = static_cast<uint32_t>(interface_info_index(row));
        // Without --class the mask is not consulted and every row is printed. Otherwise row 70,
        // for example, is looked up as bit 6 of word 1.
        if (!o.classes.empty() && ((selected.words[index / 64] >> (index % 64)) & 1u) == 0)
            continue;
        out.add(row_record(*row), row_text(*row));
    }
    return out.finish();
}

int run_kind(const name_list &names, bool json)
{
    record_printer out(json);
    size_t width = 0; // the names stand in one column
    // A first pass over the names finds the widest. It must measure shown(name), the form printed
    // below, or the subtraction for the padding could wrap.
    names.for_each(
        [&width](const given_name &given) { width = std::max(width, shown(given.name).size()); });
    names.for_each([&](const given_name &given) {
        const std::string &name = given.name;
        const char *match = "exact";
        // The exact name is tried first, so a prefix match is reported only when there is no exact
        // one.
        const interface_info *row = interface_info_byname(name.c_str(), 0);
        if (row == nullptr) {
            match = "prefix";
            row = interface_info_by_pfx_match(name.c_str(), 0);
        }
        if (row == nullptr) {
            // An unknown name is recorded and the loop goes on to the remaining names.
            out.add_failure(name, "no such interface kind", {{"kind", nullptr}});
            return;
        }
        record r = {{"name", name}, {"match", match}};
        r.update(row_record(*row));
        const std::string name_text = shown(name);
        out.add(std::move(r),
                name_text + ": " + std::string(width - name_text.size(), ' ') + row_text(*row));
    });
    return out.finish();
}

} // namespace

void add_catalogue_commands(CLI::App &app, command_table &table)
{
    // Shared with the action, because the parser fills it after this function has returned.
    auto kinds = std::make_shared<kinds_options>();
    CLI::App *command = table.add(app, "kinds", "list the interface kinds of the catalogue",
                                  [kinds] { return run_kinds(*kinds); });
    // Each --class takes a single value, so an argument after it is not swallowed, and repeats are
    // gathered: "--class 1 --class 2,3" gives {"1", "2,3"}.
    command
        ->add_option("--class", kinds->classes,
                     "only the kinds that carry one of these class bits (0 to 63); repeatable")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("BIT[,BIT...]");
    add_json_flag(command, kinds->json);

    add_names_command(app, table, "kind", "the catalogue row of each interface or kind name",
                      run_kind);
}

} // namespace quarn::ifutil

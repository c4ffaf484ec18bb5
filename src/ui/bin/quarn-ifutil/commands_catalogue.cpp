// kinds, kind, limits, check, ae-reserved: the catalogue and the product's limits.
#include "tool.h"

#include "interface_util.h"
#include "product_info.h"

#include <cctype>
#include <memory>

namespace quarn::ifutil
{

namespace
{

// The reserved aggregated-Ethernet range holds this many device numbers from its start.
constexpr int32_t reserved_ae_count = 16;

std::string long_name_text(const interface_info &row)
{
    return row.long_name != nullptr ? row.long_name : "-";
}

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
            {"name", row.name},
            {"long_name", row.long_name != nullptr ? record(row.long_name) : record(nullptr)},
            {"picslots", row.max_picslots},
            {"builtin_picslots", get_virtual_fpc_picslots(index)},
            {"portslots", row.max_portslots},
            {"mtu", row.max_mtu},
            {"class_bits", class_bits_of(row)}};
}

// "  3  ge        gigether   4 (built-in 8)  64  9192  2,3,5": index, name, long name, PIC
// slots or devices, ports per PIC, MTU and class bits.
std::string row_text(const interface_info &row)
{
    const int32_t index = interface_info_index(&row);
    std::string slots = std::to_string(row.max_picslots);
    const auto builtin = static_cast<uint32_t>(get_virtual_fpc_picslots(index));
    if (builtin != row.max_picslots)
        slots += " (built-in " + std::to_string(builtin) + ")";
    std::string bits;
    for (unsigned bit : class_bits_of(row))
        bits += (bits.empty() ? "" : ",") + std::to_string(bit);
    char line[256];
    std::snprintf(line, sizeof line, "%3d  %-8s  %-35s  %-18s  %5u  %5u  %s", index, row.name,
                  long_name_text(row).c_str(), slots.c_str(), row.max_portslots, row.max_mtu,
                  bits.empty() ? "-" : bits.c_str());
    return line;
}

struct kinds_options {
    std::vector<unsigned> classes;
    bool json = false;
};

int run_kinds(const kinds_options &o)
{
    intf_mask selected;
    intf_init(&selected);
    uint64_t class_word = 0;
    for (unsigned bit : o.classes)
        class_word |= uint64_t{1} << bit;
    interface_info_mask_from_class(&selected, class_word);

    record_printer out(o.json);
    for (const interface_info *row = interface_info_data(); row->name != nullptr; ++row) {
        const auto index = static_cast<uint32_t>(interface_info_index(row));
        if (!o.classes.empty() && ((selected.words[index / 64] >> (index % 64)) & 1u) == 0)
            continue;
        out.add(row_record(*row), row_text(*row));
    }
    out.finish();
    return all_found;
}

struct names_options {
    std::vector<std::string> names;
    bool json = false;
};

int run_kind(const names_options &o)
{
    record_printer out(o.json);
    int status = all_found;
    for (const std::string &name : o.names) {
        const char *match = "exact";
        const interface_info *row = interface_info_byname(name.c_str(), 0);
        if (row == nullptr) {
            match = "prefix";
            row = interface_info_by_pfx_match(name.c_str(), 0);
        }
        if (row == nullptr) {
            report_not_found(name, "no such interface kind");
            status = some_not_found;
            continue;
        }
        record r = {{"query", name}, {"match", match}};
        r.update(row_record(*row));
        out.add(std::move(r), name + ": " + row_text(*row));
    }
    out.finish();
    return status;
}

struct json_options {
    bool json = false;
};

int run_limits(const json_options &o)
{
    const product_info *product = product_info_data();
    const int32_t reserved_start = interface_info_get_max_ae_namespace();
    const bool has_reserved =
        interface_is_dcp_ae(("ae" + std::to_string(reserved_start)).c_str()) == 1;
    const std::string reserved_range = std::to_string(reserved_start) + "-" +
                                       std::to_string(reserved_start + reserved_ae_count - 1);

    record limits = {
        {"model", product != nullptr ? record(product->model) : record(nullptr)},
        {"virtual", is_prod_virtual() != 0},
        {"simulation", router_is_brova_simulation()},
        {"switching_sub_model", zel_sub_model_is_switching()},
        {"product_max_picslots", product_max_picslots()},
        {"product_max_portslots", product_max_portslots()},
        {"product_max_et_portslots", product_max_et_portslots()},
        {"product_max_xle_portslots", product_max_xle_portslots()},
        {"product_max_fte_portslots", product_max_fte_portslots()},
        {"product_max_tunnel_portslots", product_max_tunnel_portslots()},
        {"product_max_em_devs", product_max_em_devs()},
        {"product_max_ae_devs", product_max_ae_devs(0)},
        {"product_max_ae_devs_alt", product_max_ae_devs(1)},
        {"ae_devices", interface_info_get_max_ae_devices()},
        {"ae_reserved", has_reserved ? record(reserved_range) : record(nullptr)},
    };
    if (o.json) {
        print_json(limits);
        return all_found;
    }
    for (const auto &[key, value] : limits.items()) {
        std::string text = value.dump();
        if (key == "model" && value.is_null())
            text = "none (no product record)";
        else if (key == "ae_reserved")
            text = has_reserved ? reserved_range : "none on this product";
        std::printf("%-30s %s\n", key.c_str(), text.c_str());
    }
    return all_found;
}

// The decimal number at 'at' in 'text', advancing 'at' past it; nothing when no digit is
// there. Numbers too large for 32 bits are held at that bound: they are out of every range.
std::optional<uint64_t> read_number(std::string_view text, size_t &at)
{
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    uint64_t n = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(text[at] - '0'), UINT32_MAX);
    return n;
}

// Whether the rest of an interface name, from 'at', is channels (":N" each) and a unit
// (".N"), as the name's numbering allows.
bool only_channels_and_unit(std::string_view text, size_t at)
{
    while (at < text.size() && text[at] == ':')
        if (!read_number(text, ++at))
            return false;
    if (at < text.size() && text[at] == '.' && !read_number(text, ++at))
        return false;
    return at == text.size();
}

void check_limit(std::vector<std::string> &problems, const char *what, uint64_t value,
                 uint32_t limit, const interface_info &row, const char *unit)
{
    if (limit != 0 && value >= limit)
        problems.push_back(std::string(what) + " " + std::to_string(value) + " out of range: " +
                           row.name + " has " + std::to_string(limit) + " " + unit);
}

struct check_result {
    bool fits = false;
    bool reserved = false;
    std::string message;
};

// Checks a kind-FPC/PIC/PORT name against the row's PIC slots and ports per PIC.
check_result check_positional(std::string_view name, size_t dash, const interface_info &row)
{
    size_t at = dash + 1;
    std::optional<uint64_t> fpc = read_number(name, at), pic, port;
    if (fpc && at < name.size() && name[at] == '/')
        pic = read_number(name, ++at);
    if (pic && at < name.size() && name[at] == '/')
        port = read_number(name, ++at);
    if (!port || !only_channels_and_unit(name, at))
        return {false, false,
                "not a name of the form " + std::string(row.name) +
                    "-FPC/PIC/PORT[:CHANNEL...][.UNIT]"};
    std::vector<std::string> problems;
    check_limit(problems, "PIC", *pic, row.max_picslots, row, "PIC slots");
    check_limit(problems, "port", *port, row.max_portslots, row, "ports per PIC");
    if (problems.empty())
        return {true, false,
                "fits: PIC " + std::to_string(*pic) + " of " + std::to_string(row.max_picslots) +
                    " slots, port " + std::to_string(*port) + " of " +
                    std::to_string(row.max_portslots) + " ports"};
    std::string joined;
    for (const std::string &p : problems)
        joined += (joined.empty() ? "" : "; ") + p;
    return {false, false, joined};
}

// Checks a kindN name against the row's device count and the reserved range.
check_result check_device(std::string_view name, const interface_info &row)
{
    size_t at = std::strlen(row.name);
    const std::optional<uint64_t> device = read_number(name, at);
    if (!only_channels_and_unit(name, at))
        return {false, false, "not a name of the form " + std::string(row.name) + "N[.UNIT]"};
    if (interface_is_dcp_ae(std::string(name).c_str()) == 1) {
        const int32_t start = interface_info_get_max_ae_namespace();
        return {true, true,
                "in the reserved aggregated-Ethernet range " + std::to_string(start) + "-" +
                    std::to_string(start + reserved_ae_count - 1)};
    }
    if (!device)
        return {true, false, "fits: a kind without device numbers"};
    std::vector<std::string> problems;
    check_limit(problems, "device", *device, row.max_picslots, row, "devices");
    if (!problems.empty())
        return {false, false, problems.front()};
    return {true, false,
            "fits: device " + std::to_string(*device) + " of " + std::to_string(row.max_picslots)};
}

int run_check(const names_options &o)
{
    record_printer out(o.json);
    int status = all_found;
    for (const std::string &name : o.names) {
        const interface_info *row = interface_info_by_pfx_match(name.c_str(), 0);
        check_result result;
        const size_t dash = name.find('-');
        if (row == nullptr)
            result = {false, false, "unknown interface kind"};
        else if (dash != std::string::npos)
            result = check_positional(name, dash, *row);
        else
            result = check_device(name, *row);
        if (!result.fits)
            status = some_not_found;
        out.add({{"name", name},
                 {"kind", row != nullptr ? record(row->name) : record(nullptr)},
                 {"fits", result.fits},
                 {"reserved", result.reserved},
                 {"message", result.message}},
                name + ": " + result.message);
    }
    out.finish();
    return status;
}

int run_ae_reserved(const names_options &o)
{
    record_printer out(o.json);
    int status = all_found;
    for (const std::string &name : o.names) {
        const bool reserved = interface_is_dcp_ae(name.c_str()) == 1;
        if (!reserved)
            status = some_not_found;
        out.add({{"name", name}, {"reserved", reserved}},
                name + (reserved ? ": reserved" : ": not reserved"));
    }
    out.finish();
    return status;
}

// Adds the subcommand 'name' that takes NAME... and --json.
void add_names_command(CLI::App &app, command_table &table, const std::string &name,
                       const std::string &description, int (*run)(const names_options &))
{
    auto o = std::make_shared<names_options>();
    CLI::App *command = table.add(app, name, description, [o, run] { return run(*o); });
    command->add_option("NAME", o->names, "interface or kind names")->required();
    add_json_flag(command, o->json);
}

} // namespace

void add_catalogue_commands(CLI::App &app, command_table &table)
{
    auto kinds = std::make_shared<kinds_options>();
    CLI::App *command = table.add(app, "kinds", "list the interface kinds of the catalogue",
                                  [kinds] { return run_kinds(*kinds); });
    command
        ->add_option("--class", kinds->classes, "only the kinds that carry one of these class bits")
        ->delimiter(',')
        ->check(CLI::Range(0, 63))
        ->type_name("BIT[,BIT...]");
    add_json_flag(command, kinds->json);

    add_names_command(app, table, "kind", "the catalogue row of each interface or kind name",
                      run_kind);

    auto limits = std::make_shared<json_options>();
    command = table.add(app, "limits", "the product's model code and interface limits",
                        [limits] { return run_limits(*limits); });
    add_json_flag(command, limits->json);

    add_names_command(app, table, "check", "whether each interface name fits the product",
                      run_check);
    add_names_command(app, table, "ae-reserved",
                      "whether each name is in the reserved aggregated-Ethernet range",
                      run_ae_reserved);
}

} // namespace quarn::ifutil

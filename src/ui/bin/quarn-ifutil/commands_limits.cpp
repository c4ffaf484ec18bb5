// limits, check, ae-reserved: the product's limits and the interface names that fit them.
#include "tool.h"

#include <quarn/interface_util.h>
#include <quarn/product_info.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

namespace quarn::ifutil
{

namespace
{

// The reserved aggregated-Ethernet range holds this many device numbers from its start.
constexpr int32_t reserved_ae_count = 16;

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

} // namespace

void add_limits_commands(CLI::App &app, command_table &table)
{
    auto limits = std::make_shared<json_options>();
    CLI::App *command = table.add(app, "limits", "the product's model code and interface limits",
                                  [limits] { return run_limits(*limits); });
    add_json_flag(command, limits->json);

    add_names_command(app, table, "check", "whether each interface name fits the product",
                      run_check);
    add_names_command(app, table, "ae-reserved",
                      "whether each name is in the reserved aggregated-Ethernet range",
                      run_ae_reserved);
}

} // namespace quarn::ifutil

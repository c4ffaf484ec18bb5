// limits, check, ae-reserved: the product's limits and the interface names that fit them.
#include "interface_name.h"
#include "tool.h"

#include <quarn/interface_util.h>
#include <quarn/product_info.h>

#include <cstring>
#include <memory>

namespace quarn::ifutil
{

namespace
{

// The reserved aggregated-Ethernet range holds this many device numbers from its start.
constexpr int32_t reserved_ae_count = 16;

std::string reserved_range_text()
{
    const int32_t start = interface_info_get_max_ae_namespace();
    return std::to_string(start) + "-" + std::to_string(start + reserved_ae_count - 1);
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
        {"ae_reserved",
         has_reserved ? record::array({reserved_start, reserved_start + reserved_ae_count - 1})
                      : record(nullptr)},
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
            text = has_reserved ? reserved_range_text() : "none on this product";
        std::printf("%-30s %s\n", key.c_str(), text.c_str());
    }
    return all_found;
}

record number_record(const std::optional<written_number> &n)
{
    return n && n->value ? record(*n->value) : record(nullptr);
}

// How a limit of the catalogue is named: its record field, and the nouns of "PIC 1 of 8
// slots" and of "ge has 8 PIC slots".
struct limit_words {
    const char *field;
    std::string_view of_one, of_many;
    std::string_view has_one, has_many;
};

constexpr limit_words pic_slots{"picslots", "slot", "slots", "PIC slot", "PIC slots"};
constexpr limit_words ports_per_pic{"portslots", "port", "ports", "port per PIC", "ports per PIC"};
constexpr limit_words devices{"devices", "", "", "device", "devices"};

// What check found for one name: whether it fits, the sentence that says so or why not, the
// limits it compared with (null where it made no comparison), and why it sorts out of order.
struct check_result {
    bool reserved = false;
    std::vector<std::string> compared;     // "PIC 1 of 8 slots"
    std::vector<std::string> problems;     // "port 64 out of range: xe has 64 ports per PIC"
    std::vector<std::string> out_of_order; // "unit 90000 is above 83614"
    record limits = {{"picslots", nullptr}, {"portslots", nullptr}, {"devices", nullptr}};

    // Compares the number 'n', which 'what' names, with the catalogue's 'limit' for 'kind'
    // (0: the catalogue gives none).
    void compare(const char *what, const written_number &n, uint32_t limit, const char *kind,
                 const limit_words &words)
    {
        const std::string number = std::string(what) + " " + std::string(n.digits);
        if (!n.value) {
            problems.push_back(number + " too large");
            return;
        }
        if (limit == 0) {
            compared.push_back(number + " (the catalogue gives " + kind + " no limit of " +
                               std::string(words.has_many) + ")");
            return;
        }
        limits[words.field] = limit;
        if (*n.value >= limit)
            problems.push_back(number + " out of range: " + kind + " has " +
                               counted(limit, words.has_one, words.has_many));
        else if (words.of_one.empty())
            compared.push_back(number + " of " + std::to_string(limit));
        else
            compared.push_back(number + " of " + counted(limit, words.of_one, words.of_many));
    }

    // Takes in the numbers of 'name' that the sort key cannot keep in order: an FPC so
    // read shares its key with a lower one and does not fit; a channel or unit beyond 32 bits
    // does not fit either (a port or device beyond 32 bits compare() has refused); the others
    // fit but sort out of numeric order.
    void take_key_order(std::string_view name)
    {
        for (const key_order_fault &f : key_order_faults(name)) {
            const std::string number = std::string(f.field) + " " + std::string(f.digits);
            const bool compared_before =
                std::string_view(f.field) == "port" || std::string_view(f.field) == "device";
            if (std::string_view(f.field) == "FPC")
                problems.push_back(number + (f.too_large ? " too large"
                                                         : " out of range: the FPC is from 0 to " +
                                                               std::to_string(f.highest)));
            else if (f.too_large && !compared_before)
                problems.push_back(number + " too large");
            else if (!f.too_large)
                out_of_order.push_back(number + " is above " + std::to_string(f.highest));
        }
    }

    std::string message() const
    {
        std::string text;
        const auto &parts = problems.empty() ? compared : problems;
        for (const std::string &part : parts)
            text += (text.empty() ? "" : problems.empty() ? ", " : "; ") + part;
        if (problems.empty()) {
            text = reserved ? "in the reserved aggregated-Ethernet range " + reserved_range_text()
                   : parts.empty() ? "fits: written without a device number"
                                   : "fits: " + text;
            if (!out_of_order.empty()) {
                text += "; it sorts out of numeric order:";
                for (size_t i = 0; i < out_of_order.size(); ++i)
                    text += (i == 0 ? " " : ", ") + out_of_order[i];
            }
        }
        return text;
    }
};

check_result check_positional(const std::string &name, const interface_name &n,
                              const interface_info &row)
{
    check_result r;
    r.take_key_order(name);
    r.compare("PIC", *n.pic, row.max_picslots, row.name, pic_slots);
    r.compare("port", *n.port, row.max_portslots, row.name, ports_per_pic);
    return r;
}

check_result check_device(const std::string &name, const interface_name &n,
                          const interface_info &row)
{
    check_result r;
    if (interface_is_dcp_ae(name.c_str()) == 1) {
        r.reserved = true;
    } else if (n.device) {
        r.compare("device", *n.device, row.max_picslots, row.name, devices);
    }
    r.take_key_order(name);
    return r;
}

// The message for a name whose kind is known but which is no name of that kind.
std::string form_error(const interface_info &row, bool positional)
{
    if (!positional && row.max_portslots != 0)
        return std::string(row.name) + " is numbered by slot: not a name of the form " + row.name +
               "-FPC/PIC/PORT[:CHANNEL...][.UNIT]";
    return "not a name of the form " + std::string(row.name) +
           (positional ? "-FPC/PIC/PORT[:CHANNEL...][.UNIT]" : "[N][:CHANNEL...][.UNIT]");
}

record check_record(const std::string &name, const interface_name &n, const interface_info &row,
                    const check_result &r)
{
    record channels = record::array();
    for (const written_number &channel : n.channels)
        channels.push_back(number_record(channel));
    record out = {{"name", name},
                  {"kind", row.name},
                  {"fits", r.problems.empty()},
                  {"reserved", r.reserved},
                  {"fpc", number_record(n.fpc)},
                  {"pic", number_record(n.pic)},
                  {"port", number_record(n.port)},
                  {"channels", channels},
                  {"unit", number_record(n.unit)},
                  {"device", number_record(n.device)}};
    out.update(r.limits);
    out["in_key_order"] = r.out_of_order.empty();
    out["message"] = r.message();
    return out;
}

int run_check(const std::vector<std::string> &names, bool json)
{
    record_printer out(json);
    for (const std::string &name : names) {
        const interface_info *row = interface_info_by_pfx_match(name.c_str(), 0);
        if (row == nullptr) {
            out.add_failure(name, "unknown interface kind", {{"kind", nullptr}});
            continue;
        }
        const bool positional = name.find('-') != std::string::npos;
        const std::optional<interface_name> parsed =
            positional ? parse_positional(name) : parse_device(name, std::strlen(row->name));
        if (!parsed || (!positional && row->max_portslots != 0)) {
            out.add_failure(name, form_error(*row, positional), {{"kind", row->name}});
            continue;
        }
        const check_result r =
            positional ? check_positional(name, *parsed, *row) : check_device(name, *parsed, *row);
        if (!r.problems.empty())
            out.set_some_not_found();
        out.add(check_record(name, *parsed, *row, r), shown(name) + ": " + r.message());
    }
    return out.finish();
}

constexpr size_t ae_prefix_length = 2; // "ae"

int run_ae_reserved(const std::vector<std::string> &names, bool json)
{
    record_printer out(json);
    for (const std::string &name : names) {
        const bool reserved = interface_is_dcp_ae(name.c_str()) == 1;
        if (!reserved)
            out.set_some_not_found();
        const bool well_formed =
            name.compare(0, ae_prefix_length, "ae") == 0 &&
            parse_device(name, ae_prefix_length).value_or(interface_name{}).device.has_value();
        record r = {{"name", name}, {"reserved", reserved}, {"well_formed", well_formed}};
        const std::string text = shown(name) + (reserved ? ": reserved" : ": not reserved");
        if (well_formed)
            out.add(std::move(r), text);
        else
            out.add_noted(std::move(r), text,
                          "not a well-formed aggregated-Ethernet name aeN[:CHANNEL...][.UNIT]");
    }
    return out.finish();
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

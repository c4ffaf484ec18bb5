// limits, check, ae-reserved: the product's limits and the interface names that fit them.
#include "tool.h"

#include <quarn/interface_util.h>

#include <cstring>
#include <memory>

namespace quarn::ifutil
{

namespace
{

std::string reserved_range_text()
{
    const int32_t start = interface_info_get_max_ae_namespace();
    return std::to_string(start) + "-" + std::to_string(start + QUARN_RESERVED_AE_COUNT - 1);
}

struct json_options {
    bool json = false;
};

int run_limits(const json_options &o)
{
    quarn_product product{};
    quarn_product_get(&product);
    const int32_t reserved_start = interface_info_get_max_ae_namespace();
    const bool has_reserved =
        interface_is_dcp_ae(("ae" + std::to_string(reserved_start)).c_str()) == 1;

    record limits = {
        {"model", product.model >= 0 ? record(product.model) : record(nullptr)},
        {"virtual", product.is_virtual != 0},
        {"simulation", product.is_simulation != 0},
        {"switching_sub_model", product.is_switching_sub_model != 0},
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
        {"ps_devices", interface_info_get_max_ps_devices()},
        {"ae_reserved", has_reserved ? record::array({reserved_start,
                                                      reserved_start + QUARN_RESERVED_AE_COUNT - 1})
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

// The fields whose number the parser found beyond 32 bits, in words.
constexpr std::pair<uint32_t, const char *> too_large_fields[] = {
    {QUARN_IFNAME_FPC, "FPC beyond 32 bits"},
    {QUARN_IFNAME_PIC, "PIC beyond 32 bits"},
    {QUARN_IFNAME_PORT, "port beyond 32 bits"},
    {QUARN_IFNAME_CHANNELS, "a channel beyond 32 bits, or more channels than the parser keeps"},
    {QUARN_IFNAME_UNIT, "unit beyond 32 bits"},
    {QUARN_IFNAME_DEVICE_NUMBER, "device number beyond 32 bits"},
};

// What check found for one name: whether it fits, the sentence that says so or why not, and
// the limits it compared with (null where it made no comparison).
struct check_result {
    bool reserved = false;
    // The row whose limits the answer compared with, null when it compared with none.
    const char *row_compared = nullptr;
    bool row_problem = false;          // whether a problem is a number beyond the row's limit
    std::vector<std::string> compared; // "PIC 1 of 8 slots"
    std::vector<std::string> problems; // "port 64 out of range: xe has 64 ports per PIC"
    record limits = {{"picslots", nullptr}, {"portslots", nullptr}, {"devices", nullptr}};

    // Takes every number of 'n' beyond 32 bits as a problem.
    explicit check_result(const quarn_ifname &n)
    {
        for (const auto &[bit, words] : too_large_fields)
            if ((n.too_large & bit) != 0)
                problems.emplace_back(words);
    }

    // Compares 'value', the number that 'what' names ('bit' of too_large), with the
    // catalogue's 'limit' for 'kind' (0: the catalogue gives none).
    void compare(const quarn_ifname &n, const char *what, uint32_t bit, uint32_t value,
                 uint32_t limit, const char *kind, const limit_words &words)
    {
        if ((n.too_large & bit) != 0)
            return; // a problem already
        const std::string number = std::string(what) + " " + std::to_string(value);
        if (limit == 0) {
            compared.push_back(number + " (the catalogue gives " + kind + " no limit of " +
                               std::string(words.has_many) + ")");
            return;
        }
        limits[words.field] = limit;
        row_compared = kind;
        if (value >= limit) {
            row_problem = true;
            problems.push_back(number + " out of range: " + kind + " has " +
                               counted(limit, words.has_one, words.has_many));
        } else if (words.of_one.empty()) {
            compared.push_back(number + " of " + std::to_string(limit));
        } else {
            compared.push_back(number + " of " + counted(limit, words.of_one, words.of_many));
        }
    }

    // Where the answer's limits come from, as JSON: "catalogue_row", "reserved_range" or null.
    record limit_source() const
    {
        return reserved                  ? record("reserved_range")
               : row_compared != nullptr ? record("catalogue_row")
                                         : record(nullptr);
    }

    // The sentence, with why the sort key orders the name otherwise than hardware order
    // ('key_order') behind it.
    std::string message(uint32_t key_order) const
    {
        std::string text;
        const auto &parts = problems.empty() ? compared : problems;
        for (const std::string &part : parts)
            text += (text.empty() ? "" : problems.empty() ? ", " : "; ") + part;
        if (problems.empty())
            text = reserved ? "in the reserved aggregated-Ethernet range " + reserved_range_text()
                   : parts.empty() ? "fits: written without a device number"
                                   : "fits: " + text;
        if (row_compared != nullptr && (problems.empty() || row_problem))
            text += " (the catalogue's " + std::string(row_compared) + " row)";
        if (key_order != 0)
            text += "; its sort key departs from hardware order: " +
                    code_texts(QUARN_CODES_KEY_ORDER, key_order);
        return text;
    }
};

check_result check_positional(const quarn_ifname &n, const interface_info &row)
{
    check_result r(n);
    r.compare(n, "PIC", QUARN_IFNAME_PIC, n.pic, row.max_picslots, row.name, pic_slots);
    r.compare(n, "port", QUARN_IFNAME_PORT, n.port, row.max_portslots, row.name, ports_per_pic);
    return r;
}

check_result check_device(const std::string &name, const quarn_ifname &n, const interface_info &row)
{
    check_result r(n);
    if (interface_is_dcp_ae(name.c_str()) == 1)
        r.reserved = true;
    else if (n.has_device != 0)
        r.compare(n, "device", QUARN_IFNAME_DEVICE_NUMBER, n.device, row.max_picslots, row.name,
                  devices);
    return r;
}

// The message for a name whose kind is known but which is of no form of that kind's names:
// numbered by place for a kind with ports per PIC, else as a device.
std::string form_error(const interface_info &row)
{
    const unsigned form = row.max_portslots != 0 ? QUARN_IFNAME_POSITIONAL : QUARN_IFNAME_DEVICE;
    return "not a name of the form of " + std::string(row.name) + ", " +
           code_text(QUARN_CODES_FORM, form);
}

// The kind of the parsed 'name' as the name writes it, null for the other form; the catalogue's
// kind, the row's short name, may differ from it.
record kind_text(const std::string &name, const quarn_ifname &n)
{
    return n.form == QUARN_IFNAME_OTHER ? record(nullptr) : record(kind_of(name, n));
}

// A number of the name: null where its form has none or it is beyond 32 bits.
record number_record(bool present, uint32_t value)
{
    return present ? record(value) : record(nullptr);
}

record check_record(const given_name &given, const quarn_ifname &n, const interface_info &row,
                    const check_result &r)
{
    const bool positional = n.form == QUARN_IFNAME_POSITIONAL;
    const auto number = [&n, positional](uint32_t bit, uint32_t value) {
        return number_record(positional && (n.too_large & bit) == 0, value);
    };
    record channels = record::array();
    for (uint32_t i = 0; i < std::min<uint32_t>(n.channel_count, QUARN_IFNAME_CHANNEL_MAX); ++i)
        channels.push_back(n.channels[i]);
    record out = {
        {"name", given.name},
        {"parent", parent_record(given)},
        {"kind", row.name},
        {"kind_text", kind_text(given.name, n)},
        {"form", code_name(QUARN_CODES_FORM, n.form)},
        {"fits", r.problems.empty()},
        {"reserved", r.reserved},
        {"fpc", number(QUARN_IFNAME_FPC, n.fpc)},
        {"pic", number(QUARN_IFNAME_PIC, n.pic)},
        {"port", number(QUARN_IFNAME_PORT, n.port)},
        {"channels", channels},
        {"unit", number_record(n.has_unit != 0 && (n.too_large & QUARN_IFNAME_UNIT) == 0, n.unit)},
        {"device",
         number_record(n.has_device != 0 && (n.too_large & QUARN_IFNAME_DEVICE_NUMBER) == 0,
                       n.device)},
        {"suffix", code_name(QUARN_CODES_SUFFIX, n.suffix)}};
    out.update(r.limits);
    out["limit_source"] = r.limit_source();
    out["key_order"] = code_names(QUARN_CODES_KEY_ORDER, n.key_order);
    out["in_key_order"] = n.key_order == 0;
    out["message"] = r.message(n.key_order);
    return out;
}

int run_check(const name_list &names, bool json)
{
    record_printer out(json);
    names.for_each([&](const given_name &given) {
        const std::string &name = given.name;
        const quarn_ifname n = parse_name(name);
        const interface_info *row = interface_info_by_pfx_match(name.c_str(), 0);
        // A name without an answer still has the fields that do not need one.
        const auto failure_fields = [&](record kind) {
            return record{{"parent", parent_record(given)},
                          {"kind", std::move(kind)},
                          {"kind_text", kind_text(name, n)},
                          {"form", code_name(QUARN_CODES_FORM, n.form)},
                          {"key_order", code_names(QUARN_CODES_KEY_ORDER, n.key_order)},
                          {"in_key_order", n.key_order == 0}};
        };
        if (row == nullptr) {
            out.add_failure(name, "unknown interface kind", failure_fields(nullptr));
            return;
        }
        if (n.form == QUARN_IFNAME_OTHER ||
            (n.form == QUARN_IFNAME_DEVICE && row->max_portslots != 0)) {
            out.add_failure(name, form_error(*row), failure_fields(row->name));
            return;
        }
        const check_result r = n.form == QUARN_IFNAME_POSITIONAL ? check_positional(n, *row)
                                                                 : check_device(name, n, *row);
        if (!r.problems.empty())
            out.set_some_not_found();
        out.add(check_record(given, n, *row, r), shown(name) + ": " + r.message(n.key_order));
    });
    return out.finish();
}

// Whether 'n', the parsed 'name', is an aggregated-Ethernet name: a device name of the letters
// "ae" and a device number.
bool is_ae_name(const std::string &name, const quarn_ifname &n)
{
    return n.form == QUARN_IFNAME_DEVICE && kind_of(name, n) == "ae" && n.has_device != 0;
}

int run_ae_reserved(const name_list &names, bool json)
{
    record_printer out(json);
    names.for_each([&](const given_name &given) {
        const std::string &name = given.name;
        const bool reserved = interface_is_dcp_ae(name.c_str()) == 1;
        if (!reserved)
            out.set_some_not_found();
        const bool well_formed = is_ae_name(name, parse_name(name));
        record r = {{"name", name}, {"reserved", reserved}, {"well_formed", well_formed}};
        const std::string text = shown(name) + (reserved ? ": reserved" : ": not reserved");
        if (well_formed)
            out.add(std::move(r), text);
        else
            out.add_noted(std::move(r), text,
                          "not a well-formed aggregated-Ethernet name: ae and a device number, " +
                              code_text(QUARN_CODES_FORM, QUARN_IFNAME_DEVICE));
    });
    return out.finish();
}

} // namespace

void add_limits_commands(CLI::App &app, command_table &table)
{
    auto limits = std::make_shared<json_options>();
    CLI::App *command = table.add(app, "limits", "the product's model code and interface limits",
                                  [limits] { return run_limits(*limits); });
    add_json_flag(command, limits->json, json_shape::object);

    command = add_names_command(app, table, "check", "whether each interface name fits the product",
                                run_check);
    add_help_paragraph(command,
                       "A name is " + code_text(QUARN_CODES_FORM, QUARN_IFNAME_POSITIONAL) +
                           ", or " + code_text(QUARN_CODES_FORM, QUARN_IFNAME_DEVICE) +
                           ". The message and key_order say where the sort key orders a name "
                           "otherwise than hardware order: " +
                           key_ranges_text() + ".");
    add_names_command(app, table, "ae-reserved",
                      "whether each name is in the reserved aggregated-Ethernet range",
                      run_ae_reserved);
}

} // namespace quarn::ifutil

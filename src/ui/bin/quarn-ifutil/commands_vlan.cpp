// vlan, bd make, bd split: tag maps and bridge-domain names.
#include "tool.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <arpa/inet.h>

namespace quarn::ifutil
{

namespace
{

// Ceiling handed to parse_number and whole_number; the casts to uint16_t below rely on no larger
// value coming back.
constexpr unsigned long max_u16 = 65535;

// "count[/outer[/inner]]", absent tags VLAN_ID_NONE.
vlan_tags parse_tags(std::string_view text)
{
    // The outer and inner tags keep VLAN_ID_NONE when the text stops early: "2/100" gives 2, 100
    // and VLAN_ID_NONE. The count's 0 is always overwritten, as the first round stores a piece or
    // throws.
    uint16_t fields[3] = {0, VLAN_ID_NONE, VLAN_ID_NONE};
    size_t field = 0;
    for (size_t start = 0;; ++field) {
        const size_t slash = text.find('/', start);
        // Tested before the store below, so a fourth piece ends in an error instead of a write
        // past the array: "2/100/200/5" comes here with field at 3.
        if (field == 3)
            throw usage_error("vlan: '" + shown(text) + "' has more than count/outer/inner");
        // For the last piece slash is npos, and npos - start is still at least the length that
        // remains, so substr stops at the end of the text.
        const std::string_view piece = text.substr(start, slash - start);
        fields[field] = static_cast<uint16_t>(parse_number(piece, max_u16, "vlan tags"));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // The fields are kept in network byte order, which tags_text and tags_record turn back. The
    // count is taken as written and not compared with how many tags follow it.
    vlan_tags tags{};
    tags.tag_count = htons(fields[0]);
    tags.outer_tag = htons(fields[1]);
    tags.inner_tag = htons(fields[2]);
    return tags;
}

// "none", "pop", "push[:tag]" or "swap[:tag]"; a tag sets VLAN_TAG_MAP_TAG_VALID.
vlan_tag_map parse_map(std::string_view text)
{
    constexpr std::pair<std::string_view, uint8_t> ops[] = {{"none", VLAN_TAG_OP_NONE},
                                                            {"push", VLAN_TAG_OP_PUSH},
                                                            {"swap", VLAN_TAG_OP_SWAP},
                                                            {"pop", VLAN_TAG_OP_POP}};
    // Without a colon this is npos, and the operation is then the whole text.
    const size_t colon = text.find(':');
    const std::string_view op = text.substr(0, colon);
    vlan_tag_map map{};
    const auto *known = std::find_if(std::begin(ops), std::end(ops),
                                     [op](const auto &entry) { return entry.first == op; });
    const bool takes_tag = op == "push" || op == "swap";
    // A tag is refused where the operation has no use for one, as in "pop:5", while a plain "push"
    // or "swap" passes and leaves the map's flags and tag at zero.
    if (known == std::end(ops) || (colon != std::string_view::npos && !takes_tag))
        throw usage_error("vlan: '" + shown(text) +
                          "' is not a map (none, pop, push[:tag], swap[:tag])");
    map.op = known->second;
    if (colon != std::string_view::npos) {
        // The flag tells a tag that was given from one left out, even when the given tag is 0:
        // "push:100" sets the flag and stores 100 in network byte order.
        map.map_flags = VLAN_TAG_MAP_TAG_VALID;
        map.new_tag =
            htons(static_cast<uint16_t>(parse_number(text.substr(colon + 1), max_u16, "vlan tag")));
    }
    return map;
}

// Writes the form that parse_tags reads, but with all three numbers every time, so an absent tag
// shows as the number of VLAN_ID_NONE.
std::string tags_text(const vlan_tags &tags)
{
    return std::to_string(ntohs(tags.tag_count)) + "/" + std::to_string(ntohs(tags.outer_tag)) +
           "/" + std::to_string(ntohs(tags.inner_tag));
}

record tags_record(const vlan_tags &tags)
{
    return {{"count", ntohs(tags.tag_count)},
            {"outer", ntohs(tags.outer_tag)},
            {"inner", ntohs(tags.inner_tag)}};
}

// Filled by the command-line parser through references, so the object has to stay at one address
// until run_vlan has read it.
struct vlan_options {
    std::string tags, first_map, second_map;
    const CLI::Option *second_given = nullptr;
    bool remove_dummy = false;
    bool json = false;
};

int run_vlan(const vlan_options &o)
{
    // MAP2 is the last positional, so when it was given, TAGS and MAP were too; this one test
    // covers all three.
    if (o.second_given->count() == 0)
        throw usage_error("vlan takes TAGS, MAP and MAP2");
    const vlan_tags in = parse_tags(o.tags);
    const vlan_tag_map first = parse_map(o.first_map);
    const vlan_tag_map second = parse_map(o.second_map);
    vlan_tags out = in;
    record r = {
        {"tags", tags_record(in)}, {"first_map", o.first_map}, {"second_map", o.second_map}};
    // Both maps go to the library in one call. When it refuses them, no tags are printed: the JSON
    // record carries a null result and the reason, the text form reports the reason alone, and the
    // status is 1 either way.
    if (vlan_tag_apply_map(&in, &first, &second, &out) != 0) {
        const std::string why = "the maps " + o.first_map + " " + o.second_map + " do not apply";
        r["result"] = nullptr;
        r["error"] = why;
        if (o.json)
            print_json(r);
        else
            report_not_found(o.tags, why);
        return some_not_found;
    }
    // Applied to the result after both maps, so the "tags" entry recorded above still shows the
    // input as it was given.
    if (o.remove_dummy)
        vlan_tag_remove_dummy_vlan_id(&out);
    r["result"] = tags_record(out);
    if (o.json)
        print_json(r);
    else
        std::printf("%s\n", tags_text(out).c_str());
    return all_found;
}

struct bd_make_options {
    std::vector<std::string> words;
    bool no_base = false;
    bool json = false;
};

int run_bd_make(const bd_make_options &o)
{
    // The expected number of words depends on --no-base, so it is checked here and not by the
    // parser. Once it holds, the VLAN is the last word in both forms, and the first word is the
    // base name only when there are two.
    if (o.words.size() != (o.no_base ? 1u : 2u))
        throw usage_error(o.no_base ? "bd make --no-base takes VLAN alone"
                                    : "bd make takes BASE and VLAN");
    // Null stands for no base name, which differs from an empty one. The pointer borrows from
    // o.words, which outlives its use here.
    const char *base = o.no_base ? nullptr : o.words.front().c_str();
    const auto vlan = static_cast<uint16_t>(parse_number(o.words.back(), max_u16, "bd make"));
    record r = {{"base", base != nullptr ? record(base) : record(nullptr)}, {"vlan", vlan}};
    char name[BD_NAME_BUF_SIZE] = "";
    if (make_bd_name(base, vlan, name) != 0) {
        // The library's status is only tested for failure, so the reason is worked out here: a
        // base name over BD_BASE_NAME_MAX bytes, or else nothing to build a name from.
        const std::string why =
            base != nullptr && std::strlen(base) > BD_BASE_NAME_MAX
                ? "base name longer than " + std::to_string(BD_BASE_NAME_MAX) + " bytes"
                : std::string("neither a base name nor a VLAN");
        r["name"] = nullptr;
        r["error"] = why;
        if (o.json)
            print_json(r);
        else
            report_not_found(base != nullptr ? base : "(no base name)", why);
        return some_not_found;
    }
    r["name"] = name;
    // bd split reads a name up to its first '+': a base that holds one does not come back.
    const bool splits_back = base == nullptr || std::strchr(base, '+') == nullptr;
    // Such a name is still composed and printed, but with this note and status 1. With base "a+b",
    // a split at the first '+' would give "a" and leave "b" at the start of what should be the
    // VLAN.
    const char *note = "the base name holds '+': bd split would not give it back";
    if (!splits_back)
        r["note"] = note;
    if (o.json)
        print_json(r);
    else
        std::printf("%s\n", shown(name).c_str());
    if (splits_back)
        return all_found;
    // The JSON record already carries the note, so only the text form reports it separately, after
    // the name itself.
    if (!o.json)
        report_not_found(name, note);
    return some_not_found;
}

// Why 'name' is not a well-formed bridge-domain name (a base name of at most 127 bytes, then
// "+" and a VLAN from 0 to 65535, or either alone), or nothing when it is one.
std::optional<std::string> bd_name_fault(std::string_view name)
{
    // npos is the largest size_t, so without a '+' the minimum below is the length of the whole
    // name. The base may fill at most BD_NAME_OUT_SIZE - 1 bytes, which leaves room for the
    // terminator in the buffer of run_bd_split.
    const size_t plus = name.find('+');
    if (std::min(plus, name.size()) >= BD_NAME_OUT_SIZE)
        return "a base name longer than " + std::to_string(BD_NAME_OUT_SIZE - 1) + " bytes";
    // Everything after the first '+' has to be one number: "br+10" passes, while "br+70000" is
    // over the limit and "a+b+5" leaves "b+5".
    if (plus != std::string_view::npos && !whole_number(name.substr(plus + 1), max_u16))
        return "'" + shown(name.substr(plus + 1)) + "' after '+' is not a VLAN from 0 to 65535";
    return std::nullopt;
}

int run_bd_split(const name_list &names, bool json)
{
    record_printer out(json);
    names.for_each([&](const given_name &given) {
        const std::string &name = given.name;
        char base[BD_NAME_OUT_SIZE];
        uint16_t vlan = 0;
        bd_get_name(name.c_str(), base, &vlan);
        // The library's split is shown even for a malformed name; the fault only decides whether
        // the entry is added with a note and what "well_formed" says.
        const std::optional<std::string> fault = bd_name_fault(name);
        record r = {{"name", name}, {"base", base}, {"vlan", vlan}, {"well_formed", !fault}};
        const std::string text =
            shown(name) + ": base \"" + shown(base) + "\" vlan " + std::to_string(vlan);
        if (fault)
            out.add_noted(std::move(r), text, "not a well-formed bridge-domain name: " + *fault);
        else
            out.add(std::move(r), text);
    });
    return out.finish();
}

} // namespace

void add_vlan_commands(CLI::App &app, command_table &table)
{
    // The callback holds a copy of this shared pointer, so the options that the parser fills later
    // are still there when the command runs, long after this function has returned.
    auto vlan = std::make_shared<vlan_options>();
    CLI::App *command = table.add(app, "vlan", "apply a pair of VLAN tag maps to a tag record",
                                  [vlan] { return run_vlan(*vlan); });
    command->add_option("TAGS", vlan->tags, "count[/outer[/inner]], absent tags 4095")
        ->type_name("");
    command->add_option("MAP", vlan->first_map, "none, pop, push[:tag] or swap[:tag]")
        ->type_name("");
    // Kept so that run_vlan can ask, after parsing, whether MAP2 was on the command line.
    vlan->second_given =
        command->add_option("MAP2", vlan->second_map, "the second map, as the first")
            ->type_name("");
    command->add_flag("--remove-dummy", vlan->remove_dummy,
                      "then turn dummy VLAN IDs (above 4095) into absent tags");
    add_json_flag(command, vlan->json, json_shape::object);

    CLI::App *bd = app.add_subcommand("bd", "bridge-domain names: base name, '+', VLAN");
    // At most one of make and split per run; the parser itself also accepts a bare "bd".
    bd->require_subcommand(0, 1);
    auto make = std::make_shared<bd_make_options>();
    command = table.add(*bd, "make", "compose a bridge-domain name",
                        [make] { return run_bd_make(*make); });
    // A single list takes both words, since BASE is missing with --no-base; run_bd_make tells them
    // apart by position.
    command->add_option("BASE VLAN", make->words, "the base name and the VLAN (0 to 65535)")
        ->type_name("");
    command->add_flag("--no-base", make->no_base, "compose a name without base name from VLAN");
    add_json_flag(command, make->json, json_shape::object);

    add_names_command(*bd, table, "split", "split bridge-domain names into base name and VLAN",
                      run_bd_split);
}

} // namespace quarn::ifutil

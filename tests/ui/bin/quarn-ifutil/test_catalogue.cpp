// kinds, kind, limits, check and ae-reserved as a user calls them, on chosen products.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace quarn::ifutil::test
{
namespace
{

using nlohmann::json;

// Runs the tool and parses its standard output. A wrong status is recorded without stopping, so
// the parse is still tried; output that is not JSON makes it throw, which fails the calling test.
json run_json(const std::vector<std::string> &args, int expected_status = 0)
{
    const tool_result r = run_tool(args);
    EXPECT_EQ(r.status, expected_status) << r.err;
    return json::parse(r.out);
}

// The records of check --json for the names of 'cases' (a range of records with 'name'),
// some of which do not fit.
template <typename Cases> json check_json(const Cases &cases)
{
    std::vector<std::string> args = {"check", "--json"};
    for (const auto &c : cases)
        args.push_back(c.name);
    // Status 1 is demanded, so a list of cases in which each name fits would fail here; at least
    // one has to be refused or out of range.
    return run_json(args, 1);
}

// Checks the text and JSON listings against each other's rows on model 243, where the first "et"
// row drops from 8 built-in PIC slots to 4.
TEST(QuarnIfutilCatalogue, KindsListsEveryRowWithItsAdjustedLimits)
{
    const tool_result r = run_tool({"--model", "243", "kinds"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    // One line per row and no heading, so lines[n] is row n. The assertion stops the test before
    // the fixed indexes below could run past the end.
    ASSERT_EQ(lines.size(), 166u);
    EXPECT_EQ(lines[3].substr(0, 13), "  3  ge      ");
    EXPECT_NE(lines[102].find("C-gigether"), std::string::npos);
    EXPECT_NE(lines[102].find("4 (built-in 8)"), std::string::npos) << lines[102];

    const json kinds = run_json({"--model", "243", "kinds", "--json"});
    ASSERT_EQ(kinds.size(), 166u);
    const json &et = kinds.at(102);
    EXPECT_EQ(et.at("kind"), "et");
    EXPECT_EQ(et.at("portslots"), 130);
    EXPECT_EQ(et.at("picslots"), 4);
    EXPECT_EQ(et.at("builtin_picslots"), 8);
    EXPECT_EQ(kinds.at(139).at("portslots"), 64); // the second "et" row keeps its limits
    EXPECT_EQ(kinds.at(4).at("long_name"), "loopback");
    // A row without a long name still has the field, as null; at() would throw if it were left
    // out.
    EXPECT_TRUE(kinds.at(6).at("long_name").is_null());
}

// The comma list selects the union of its classes, in table order. Class 40 has no rows and is
// still a success with an empty array, while 64 is refused with status 2.
TEST(QuarnIfutilCatalogue, KindsByClass)
{
    struct {
        const char *classes;
        std::vector<int> indexes;
    } const cases[] = {
        {"27", {130}}, {"0", {76}}, {"18", {63, 64, 65}}, {"0,27", {76, 130}}, {"40", {}},
    };
    for (const auto &c : cases) {
        std::vector<int> indexes;
        // The loop runs over the temporary array that run_json returns, which the range-based for
        // keeps alive until it ends.
        for (const json &row : run_json({"kinds", "--class", c.classes, "--json"}))
            indexes.push_back(row.at("index"));
        EXPECT_EQ(indexes, c.indexes) << c.classes;
    }
    EXPECT_EQ(run_tool({"kinds", "--class", "64"}).status, 2);
}

// A long name counts as exact just as the short name does. "eth0br" has a digit inside and is
// still matched whole, whereas "ae12" is no row's name and falls back to the row of its letters,
// 28.
TEST(QuarnIfutilCatalogue, KindByExactNameLongNameOrPrefix)
{
    struct {
        const char *query;
        int index;
        const char *match;
    } const cases[] = {
        {"ge", 3, "exact"},        {"gigether", 3, "exact"},       {"pseudo ipip", 121, "exact"},
        {"eth0br", 152, "exact"},  {"xe-0/1/2", 74, "prefix"},     {"ae12", 28, "prefix"},
        {"irb.100", 73, "prefix"}, {"cstm16-1/0/0", 54, "prefix"},
    };
    for (const auto &c : cases) {
        const json rows = run_json({"kind", "--json", c.query});
        // Asserted before rows[0] is read, as an unanswered name could leave the array empty.
        ASSERT_EQ(rows.size(), 1u) << c.query;
        EXPECT_EQ(rows[0].at("index"), c.index) << c.query;
        EXPECT_EQ(rows[0].at("match"), c.match) << c.query;
    }
}

// Two of the five names are answered on standard output and three are reported on standard error;
// one miss is enough for status 1. "GE" is among the misses because case counts.
TEST(QuarnIfutilCatalogue, KindWithoutAnswerForSomeNames)
{
    const tool_result r = run_tool({"kind", "ge-0/0/0", "GE", "coc48x", "x", "lo0"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    // rfind with position 0 can match only at the start, so this tests that the line begins with
    // the text. The padding after the shorter "lo0:" is part of what is checked.
    EXPECT_EQ(out[0].rfind("ge-0/0/0:   3  ge", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("lo0:        4  lo", 0), 0u) << out[1]; // names in one column
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0], "quarn-ifutil: GE: no such interface kind");
}

// Reads the same limits for no product, for model 243 and for a simulated virtual model 0, to show
// which of them the product moves: ae_devices, for one, goes from 128 to 1000.
TEST(QuarnIfutilCatalogue, LimitsFollowTheProduct)
{
    const json none = run_json({"limits", "--json"});
    // A missing product record shows as a null model, with the field present; the limits below are
    // then the defaults.
    EXPECT_TRUE(none.at("model").is_null());
    EXPECT_EQ(none.at("product_max_picslots"), 4);
    EXPECT_EQ(none.at("product_max_portslots"), 64);
    EXPECT_EQ(none.at("product_max_ae_devs"), 128);
    EXPECT_EQ(none.at("ae_devices"), 128);
    EXPECT_EQ(none.at("ae_reserved"), json::array({4092, 4107}));
    // The devices of "ps" are the catalogue's, as for every kind numbered as devices.
    EXPECT_EQ(none.at("ps_devices"), run_json({"kind", "ps", "--json"}).at(0).at("picslots"));

    const json m243 = run_json({"--model", "243", "limits", "--json"});
    EXPECT_EQ(m243.at("model"), 243);
    EXPECT_EQ(m243.at("product_max_et_portslots"), 130);
    EXPECT_EQ(m243.at("product_max_xle_portslots"), 24);
    EXPECT_EQ(m243.at("ae_devices"), 1000);
    // Null means that this model reserves no range, which agrees with the check table below, where
    // ae4095 is out of range on model 243.
    EXPECT_TRUE(m243.at("ae_reserved").is_null());

    const json simulated =
        run_json({"--model", "0", "--simulation", "--virtual", "limits", "--json"});
    EXPECT_EQ(simulated.at("product_max_ae_devs"), 480);
    EXPECT_EQ(simulated.at("product_max_em_devs"), 256);
}

// On model 169 the limits come from the platform file: its 12 PICs and 96 devices must show in the
// limits and, for "xe", in the catalogue row too.
TEST(QuarnIfutilCatalogue, PlatformVariablesOfModel169)
{
    const scratch_dir dir;
    const std::string pvidb =
        dir.write("pvidb", "chasd.max_pics_per_fpc = 12\nglobal.max_ae_devs = 96\n");
    const json limits = run_json({"--model", "169", "--pvidb", pvidb, "limits", "--json"});
    EXPECT_EQ(limits.at("product_max_picslots"), 12);
    EXPECT_EQ(limits.at("ae_devices"), 96);
    const json xe = run_json({"--model", "169", "--pvidb", pvidb, "kind", "xe", "--json"});
    EXPECT_EQ(xe.at(0).at("picslots"), 12);

    // The sub-model is given through a product file here. With it set to 1, model 169 does not
    // reserve ae4092, and a name that is not reserved gives status 1.
    const std::string product = dir.write("product", "model = 169\nswitching-sub-model = 1\n");
    const tool_result reserved = run_tool({"--product-info", product, "ae-reserved", "ae4092"});
    EXPECT_EQ(reserved.status, 1);
    EXPECT_EQ(reserved.out, "ae4092: not reserved\n");
}

// A pipe can be read once: what the tool checks must still reach the platform layers.
json limits_through_pipe(const std::string &text, const std::string &options)
{
    const scratch_dir dir;
    const std::string out = dir.path() + "/out";
    // The text goes inside single quotes as printf's format, so callers write \\n for the shell to
    // pass on as \n and must avoid quotes and percent signs. The result goes to a file because
    // std::system returns no output.
    const std::string command =
        "printf '" + text + "' | " + QUARN_IFUTIL_PATH + " " + options + " limits --json >" + out;
    // A pipeline's status is that of its last command, so this checks the tool and not printf.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    return json::parse(in);
}

TEST(QuarnIfutilCatalogue, ProductAndPlatformFilesFromAPipe)
{
    // If the tool consumed the pipe in checking the file and the platform layer then opened
    // /dev/stdin again, it would find nothing and the model would not be 243. The second call
    // tests the same for the platform file.
    EXPECT_EQ(limits_through_pipe("model = 243\\n", "--product-info /dev/stdin").at("model"), 243);
    EXPECT_EQ(limits_through_pipe("chasd.max_pics_per_fpc = 6\\n", "--model 169 --pvidb /dev/stdin")
                  .at("product_max_picslots"),
              6);
}

// The searched texts include the padding and the line end, so they fix the column where values
// start and keep 48 from matching a longer number that begins with it.
TEST(QuarnIfutilCatalogue, TextLimitsNameEveryValue)
{
    const tool_result r = run_tool({"limits"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("model                          none (no product record)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("product_max_tunnel_portslots   48\n"), std::string::npos);
    EXPECT_NE(r.out.find("ae_reserved                    4092-4107\n"), std::string::npos);
}

// check: the sentence of each name that has an answer, the reason of each that has none, and
// a status of 1 for every name that does not fit or is no interface.
const std::string place_form =
    ", numbered by place, KIND-FPC/PIC/PORT[:CHANNEL...][.UNIT][-rx|-tx]";
// These strings are built at start-up in the order they are defined, so place_form has to stay
// above this one, and all of them above check_cases, which copies their contents.
const std::string not_ge = "not a name of the form of ge" + place_form;
// Follows the verdict and does not change it: a name can fit, with status 0, and still carry this
// note, as ae4095 does on model 0.
const std::string key_note = "; its sort key departs from hardware order: ";
const std::string device_1000 = "device number 1000 or more, beyond the key's three digits";
// The catalogue's row whose limits an answer compared with.
std::string row_of(const std::string &kind)
{
    return " (the catalogue's " + kind + " row)";
}
// Answers are compared as whole text, with verdicts in the last string but one and complaints in
// the last. Numbers count from 0, so with 128 devices ae127 fits and ae128 does not. When several
// numbers are out of range, as in xe-0/4/64, the sentence names each, joined by a semicolon. Some
// names appear under two models because the limits move: ae4095 is reserved on model 0 and out of
// range on 243.
const tool_case check_cases[] = {
    {{"--model", "0", "check", "ge-0/1/2"},
     "",
     0,
     "ge-0/1/2: fits: PIC 1 of 8 slots, port 2 of 64 ports" + row_of("ge") + "\n",
     ""},
    {{"--model", "0", "check", "ge-0/1/2:3.100"},
     "",
     0,
     "ge-0/1/2:3.100: fits: PIC 1 of 8 slots, port 2 of 64 ports" + row_of("ge") + "\n",
     ""},
    {{"--model", "0", "check", "ge-0/8/0"},
     "",
     1,
     "ge-0/8/0: PIC 8 out of range: ge has 8 PIC slots" + row_of("ge") + "\n",
     ""},
    {{"--model", "0", "check", "xe-0/4/64"},
     "",
     1,
     "xe-0/4/64: PIC 4 out of range: xe has 4 PIC slots; port 64 out of range: xe has 64 ports "
     "per PIC" +
         row_of("xe") + "\n",
     ""},
    {{"--model", "243", "check", "xe-0/3/127"},
     "",
     0,
     "xe-0/3/127: fits: PIC 3 of 4 slots, port 127 of 128 ports" + row_of("xe") + "\n",
     ""},
    {{"--model", "0", "check", "ge-0/x/0", "ge-0/0/0."},
     "",
     1,
     "",
     "quarn-ifutil: ge-0/x/0: " + not_ge + "\nquarn-ifutil: ge-0/0/0.: " + not_ge + "\n"},
    {{"--model", "0", "check", "ae127"},
     "",
     0,
     "ae127: fits: device 127 of 128" + row_of("ae") + "\n",
     ""},
    {{"--model", "0", "check", "ae128"},
     "",
     1,
     "ae128: device 128 out of range: ae has 128 devices" + row_of("ae") + "\n",
     ""},
    {{"--model", "0", "check", "lo1"},
     "",
     1,
     "lo1: device 1 out of range: lo has 1 device" + row_of("lo") + "\n",
     ""},
    {{"--model", "0", "check", "ae4095"},
     "",
     0,
     "ae4095: in the reserved aggregated-Ethernet range 4092-4107" + key_note + device_1000 + "\n",
     ""},
    {{"--model", "243", "check", "ae4095"},
     "",
     1,
     "ae4095: device 4095 out of range: ae has 1000 devices" + row_of("ae") + key_note +
         device_1000 + "\n",
     ""},
    {{"--model", "0", "check", "irb.100"},
     "",
     0,
     "irb.100: fits: written without a device number\n",
     ""},
    {{"--model", "0", "check", "foo-0/0/0"},
     "",
     1,
     "",
     "quarn-ifutil: foo-0/0/0: unknown interface kind\n"},
    // A kind with ports per PIC is numbered by place: bare or with a device number it is no
    // interface; a kind without is numbered as a device.
    {{"check", "xe", "ge5", "ae1:1"},
     "",
     1,
     "",
     "quarn-ifutil: xe: not a name of the form of xe" + place_form +
         "\nquarn-ifutil: ge5: " + not_ge +
         "\nquarn-ifutil: ae1:1: not a name of the form of ae, numbered as a device, "
         "letters[NUMBER][.UNIT]\n"},
    // Where the catalogue gives no limit, check says so instead of comparing.
    {{"--model", "243", "check", "ae-0/0/0", "cstm16-1/0/0"},
     "",
     0,
     "ae-0/0/0: fits: PIC 0 of 1000 slots, port 0 (the catalogue gives ae no limit of ports per "
     "PIC)" +
         row_of("ae") +
         "\n"
         "cstm16-1/0/0: fits: PIC 0 of 8 slots, port 0 (the catalogue gives cstm16 no limit of "
         "ports per PIC)" +
         row_of("cstm16") + "\n",
     ""},
    // Numbers beyond the key's ranges fit where the limits allow them, with why the key orders
    // the name otherwise than hardware order.
    {{"check", "ge-64/0/0", "ge-256/0/0", "xe-0/0/0:872.83615", "et-0/0/0-tx"},
     "",
     0,
     "ge-64/0/0: fits: PIC 0 of 8 slots, port 0 of 64 ports" + row_of("ge") +
         "\n"
         "ge-256/0/0: fits: PIC 0 of 8 slots, port 0 of 64 ports" +
         row_of("ge") + key_note +
         "FPC 224 or more, whose key byte a lower FPC has\n"
         "xe-0/0/0:872.83615: fits: PIC 0 of 4 slots, port 0 of 64 ports" +
         row_of("xe") + key_note +
         "a channel 872 or more, beyond the key's three digits; unit 83615 or more, beyond the "
         "key's five digits\n"
         "et-0/0/0-tx: fits: PIC 0 of 4 slots, port 0 of 64 ports" +
         row_of("et") + "\n",
     ""},
    {{"check", "cstm16-0/0/1000"},
     "",
     0,
     "cstm16-0/0/1000: fits: PIC 0 of 8 slots, port 1000 (the catalogue gives cstm16 no limit of "
     "ports per PIC)" +
         row_of("cstm16") + key_note + "port 984 or more, beyond the key's three digits\n",
     ""},
    // A number beyond 32 bits does not fit.
    {{"check", "ae99999999999", "ge-0/0/0.004294967296"},
     "",
     1,
     "ae99999999999: device number beyond 32 bits" + key_note + device_1000 +
         "; a number beyond 32 bits, which the key holds at its bound\n"
         "ge-0/0/0.004294967296: unit beyond 32 bits" +
         key_note +
         "unit 83615 or more, beyond the key's five digits; a number beyond 32 bits, which the "
         "key holds at its bound\n",
     ""},
};

TEST(QuarnIfutilCatalogue, CheckSaysWhatFitsAndWhy)
{
    for (const tool_case &c : check_cases)
        expect_run(c);
}

// The device limit and the key's three digits are separate bounds. With 1152 devices, ae1100 fits
// and ae1152 is one past the end, yet both carry the note, since both numbers are above 999.
TEST(QuarnIfutilCatalogue, CheckDeviceBeyondTheKeysOrderOnALargeProduct)
{
    const scratch_dir dir;
    const std::string pvidb = dir.write("pvidb", "global.max_ae_devs = 1152\n");
    expect_run({{"--model", "169", "--pvidb", pvidb, "check", "ae1100", "ae1152"},
                "",
                1,
                "ae1100: fits: device 1100 of 1152" + row_of("ae") + key_note + device_1000 +
                    "\n"
                    "ae1152: device 1152 out of range: ae has 1152 devices" +
                    row_of("ae") + key_note + device_1000 + "\n",
                ""});
}

TEST(QuarnIfutilCatalogue, CheckRecordsHoldTheNumbersAndLimits)
{
    // Records come in the order of the arguments, which the indexes below rely on. Status 1 comes
    // from "ge" and "foo0", which are refused but still get a record.
    const json checked = run_json(
        {"check", "--json", "ae4092", "lo0", "xe-1/2/3:4:5.6", "ge-0/0/0.90000", "ge", "foo0"}, 1);
    ASSERT_EQ(checked.size(), 6u);
    EXPECT_EQ(checked.at(0).at("reserved"), true);
    EXPECT_EQ(checked.at(1).at("kind"), "lo");
    EXPECT_EQ(checked.at(1).at("device"), 0);
    EXPECT_EQ(checked.at(1).at("devices"), 1);
    const json &xe = checked.at(2);
    EXPECT_EQ(xe.at("fits"), true);
    EXPECT_EQ(xe.at("fpc"), 1);
    EXPECT_EQ(xe.at("pic"), 2);
    EXPECT_EQ(xe.at("port"), 3);
    EXPECT_EQ(xe.at("channels"), json::array({4, 5}));
    EXPECT_EQ(xe.at("unit"), 6);
    EXPECT_EQ(xe.at("picslots"), 4);
    EXPECT_EQ(xe.at("portslots"), 64);
    // Parts that a name's form does not have are null: a positional name has no device, and the
    // device name lo0 has no FPC.
    EXPECT_TRUE(xe.at("device").is_null());
    EXPECT_EQ(xe.at("form"), "positional");
    EXPECT_EQ(xe.at("suffix"), "");
    EXPECT_EQ(xe.at("key_order"), json::array());
    EXPECT_EQ(xe.at("in_key_order"), true);
    EXPECT_EQ(checked.at(1).at("form"), "device");
    EXPECT_TRUE(checked.at(1).at("fpc").is_null());
    // Unit 90000 is past the 83614 that the key's five digits can take, so this name departs from
    // hardware order.
    EXPECT_EQ(checked.at(3).at("in_key_order"), false);
    EXPECT_EQ(checked.at(4).at("name"), "ge");
    // The kind is recognised although the bare name is refused, so the record holds both a kind
    // and an error; for "foo0" the kind itself is null.
    EXPECT_EQ(checked.at(4).at("kind"), "ge");
    EXPECT_TRUE(checked.at(4).contains("error"));
    EXPECT_TRUE(checked.at(5).at("kind").is_null());
    EXPECT_EQ(checked.at(5).at("error"), "unknown interface kind");
}

// "kind" is the catalogue's kind, as in every subcommand; "kind_text" the kind as the name
// writes it, which an unknown kind still has and the other form has not.
TEST(QuarnIfutilCatalogue, CheckRecordsTellTheKindFromItsText)
{
    // A default-constructed json is null, so it compares equal to a field that the tool wrote as
    // null.
    const json null;
    // The two fields fail independently. "ge-0/0/x" has a catalogue kind but does not parse, so
    // its text is null; "zz-0/0/0" parses but its kind is unknown, so it is the other way round.
    // "0/0/0" has neither.
    const struct {
        std::string name;
        json kind, kind_text;
    } cases[] = {
        {"xe-1/2/3", "xe", "xe"}, {"ae5.0", "ae", "ae"},    {"ge-0/0/x", "ge", null},
        {"eth0br0", "eth", null}, {"zz-0/0/0", null, "zz"}, {"foo0", null, "foo"},
        {"0/0/0", null, null},
    };
    const json checked = check_json(cases);
    // One record per name, in order, is what lets the loop pair record i with case i.
    ASSERT_EQ(checked.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(checked.at(i).at("kind"), cases[i].kind) << cases[i].name;
        EXPECT_EQ(checked.at(i).at("kind_text"), cases[i].kind_text) << cases[i].name;
    }
}

// Builds names with long channel lists; the piece is appended 'times' times, and 0 gives an empty
// string.
std::string repeated(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Why the sort key orders a name otherwise than hardware order, by the library's names.
TEST(QuarnIfutilCatalogue, CheckNamesWhyTheKeyDepartsFromHardwareOrder)
{
    // "ge-64/9/983:871.83614" holds the highest number of each part that still sorts in hardware
    // order, and later cases go one beyond. For channels, 871 becomes 999 with the 128 the key
    // adds, while 872 would need a fourth digit. Thirteen ":1" make a name of only 34 characters,
    // but each takes four in the key, 52 for the channels alone, so the key is cut and the name is
    // not.
    const struct {
        std::string name;
        std::vector<std::string> key_order;
    } cases[] = {
        {"ge-0/0/0", {}},
        {"et-0/0/0-rx", {}},
        {"ge-64/9/983:871.83614", {}},
        {"ae999.999", {}},
        {"irb.999", {}},
        {"xe-0/10/0", {"pic_10_or_more"}},
        {"ge-0/01/0", {"pic_leading_zero"}},
        {"ge-65/0/0", {"fpc_65_or_more"}},
        {"ge-224/0/0", {"fpc_224_or_more"}},
        {"cstm16-0/0/984", {"port_984_or_more"}},
        {"xe-0/0/0:0:872", {"channel_872_or_more"}},
        {"ge-0/0/0.83615", {"unit_83615_or_more"}},
        {"ae1000", {"device_1000_or_more"}},
        {"irb.1000", {"unit_as_device_1000_or_more"}},
        {"xe-0/0/0" + repeated(":0", 26), {"name_cut", "key_cut"}}, // 60 characters
        {"ge-0/0/4294967296", {"port_984_or_more", "number_too_large"}},
        {"xe-0/0/0" + repeated(":1", 13), {"key_cut"}}, // each :1 is :129 in the key
        {"ge-0/0/x", {"other_form"}}, // refused, with the parser's answer all the same
        {"foo0", {}},                 // of no kind
    };
    const json checked = check_json(cases);
    ASSERT_EQ(checked.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The whole array is compared, so an extra reason fails as well: FPC 224 must give its own
        // reason without the one for 65 or more.
        EXPECT_EQ(checked.at(i).at("key_order"), json(cases[i].key_order)) << cases[i].name;
        // The flag has to be true exactly when no reason is listed, which includes "foo0", a name
        // of no kind.
        EXPECT_EQ(checked.at(i).at("in_key_order"), cases[i].key_order.empty()) << cases[i].name;
    }
}

// The range includes both ends, 4092 and 4107, and 4108 is outside. Leading zeros do not change
// the number, and a channel after it, as in ae4100:1, does not prevent the match. One name that is
// not reserved gives status 1, and on model 96 even ae4092 is not.
TEST(QuarnIfutilCatalogue, AeReservedByNameAndModel)
{
    const tool_result r = run_tool({"ae-reserved", "ae4092", "ae4107", "ae0004092"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ae4092: reserved\nae4107: reserved\nae0004092: reserved\n");
    const tool_result mixed = run_tool({"ae-reserved", "ae4108", "ae4100:1"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "ae4108: not reserved\nae4100:1: reserved\n");
    EXPECT_EQ(run_tool({"--model", "96", "ae-reserved", "ae4092"}).status, 1);
}

// The library's answer, and that the name is no aggregated-Ethernet name of the form aeN.
TEST(QuarnIfutilCatalogue, AeReservedSaysWhenANameIsMalformed)
{
    // The note goes to standard error and leaves the answer on standard output as it is, so
    // ae4092x is called reserved and malformed at once.
    const std::string note =
        ": not a well-formed aggregated-Ethernet name: ae and a device number, "
        "numbered as a device, letters[NUMBER][.UNIT]\n";
    expect_run({{"ae-reserved", "ae4092x", "AE4092", "ae4092"},
                "",
                1,
                "ae4092x: reserved\nAE4092: not reserved\nae4092: reserved\n",
                "quarn-ifutil: ae4092x" + note + "quarn-ifutil: AE4092" + note});
    // This name is reserved and nothing else is asked, so the status of 1 comes from its being
    // malformed.
    const json records = run_json({"ae-reserved", "--json", "ae4092x"}, 1);
    EXPECT_EQ(records.at(0).at("reserved"), true);
    EXPECT_EQ(records.at(0).at("well_formed"), false);
    EXPECT_TRUE(records.at(0).contains("note"));
}

} // namespace
} // namespace quarn::ifutil::test

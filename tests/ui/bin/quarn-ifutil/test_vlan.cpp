// vlan, bd make and bd split as a user calls them.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quarn::ifutil::test
{
namespace
{

// The arguments leave out the program's own path, which run_tool() puts in front.
struct answer_case {
    std::vector<std::string> args;
    int status;
    const char *out;
};

// Each case: the command line, its exit status, and its standard output exactly. A case
// without an answer (status 1) or with a usage error (status 2) prints nothing on standard
// output and one line on standard error.
constexpr int found = 0, not_found = 1, usage = 2;
// A tag stack is written count/outer/inner, and the first operation word is for the outer side:
// "0" with push:10 push:20 gives 2/10/20, not 2/20/10. For bd make, 4095 leaves the base bare
// while 16383 is written out as a suffix. An empty base is not the same as --no-base: with VLAN 0
// the empty base is found and prints an empty line.
const answer_case answer_cases[] = {
    {{"vlan", "2/100/200", "pop", "push:20"}, found, "2/20/200\n"},
    {{"vlan", "0", "push:10", "push:20"}, found, "2/10/20\n"},
    {{"vlan", "1/100", "push", "none"}, found, "2/100/100\n"},
    {{"vlan", "2/100/200", "swap:10", "swap:20"}, found, "2/10/20\n"},
    {{"vlan", "2/100/5000", "none", "none", "--remove-dummy"}, found, "1/100/4095\n"},
    {{"vlan", "2/100/200", "push:10", "none"}, not_found, ""},
    {{"vlan", "3/1/2", "none", "none"}, not_found, ""},
    {{"vlan", "1/100", "swap:10", "swap:20"}, not_found, ""},
    {{"vlan", "1/100/200/300", "none", "none"}, usage, ""},
    {{"vlan", "1/70000", "none", "none"}, usage, ""},
    {{"vlan", "1/100", "pop:5", "none"}, usage, ""},
    {{"vlan", "1/100", "push:", "none"}, usage, ""},
    {{"vlan", "1/100", "drop", "none"}, usage, ""},
    {{"vlan", "1/100", "none"}, usage, ""},
    {{"bd", "make", "bd1", "100"}, found, "bd1+100\n"},
    {{"bd", "make", "bd1", "4095"}, found, "bd1\n"},
    {{"bd", "make", "bd1", "16383"}, found, "bd1+16383\n"},
    {{"bd", "make", "", "0"}, found, "\n"},
    {{"bd", "make", "--no-base", "100"}, found, "+100\n"},
    {{"bd", "make", "--no-base", "8191"}, not_found, ""},
    {{"bd", "make", std::string(124, 'b'), "1"}, not_found, ""},
    {{"bd", "make", "bd1", "65536"}, usage, ""},
    {{"bd", "make", "bd1"}, usage, ""},
    {{"bd", "make", "--no-base", "bd1", "1"}, usage, ""},
    {{"bd", "split", "bd1+100", "+5", "bd1"},
     found,
     "bd1+100: base \"bd1\" vlan 100\n+5: base \"\" vlan 5\nbd1: base \"bd1\" vlan 0\n"},
    {{"bd"}, usage, ""},
};

TEST(QuarnIfutilVlan, AnswersAndStatuses)
{
    // The checks are EXPECT, not ASSERT, so one failing case does not hide the cases after it, and
    // each message carries the command line because all cases share this one test.
    for (const answer_case &c : answer_cases) {
        const tool_result r = run_tool(c.args);
        const std::string command = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << command << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << command;
        // Only the number of error lines is checked here; the tests that go through expect_run()
        // compare exact wording.
        EXPECT_EQ(lines_of(r.err).size(), c.status == found ? 0u : 1u) << command << r.err;
    }
}

// bd make prints a name whose base holds '+', and says that bd split would not give the base
// back.
TEST(QuarnIfutilVlan, MakeNotesABaseThatWillNotSplitBack)
{
    // Unlike the status 1 rows of the table, this run prints its answer as well as a note. The
    // base is lost because splitting stops at the first '+': "a+b+5" gives "a", not "a+b".
    expect_run({{"bd", "make", "a+b", "5"},
                "",
                1,
                "a+b+5\n",
                "quarn-ifutil: a+b+5: the base name holds '+': bd split would not give it back\n"});
}

// bd split gives the library's answer and says when a name is no bridge-domain name.
TEST(QuarnIfutilVlan, SplitSaysWhenANameIsMalformed)
{
    // The status is 1 although all five names get an answer line, and a malformed name does not
    // stop the run: "bd1+7" comes last and is still split. The VLAN shown is the number cut to 16
    // bits, so 70000 becomes 70000 - 65536 = 4464 and 65536 becomes 0. In "a+b+5" the text after
    // the first '+' is "b+5", which starts with no digit and gives 0.
    const std::string why = ": not a well-formed bridge-domain name: ";
    expect_run({{"bd", "split", "bd1+abc", "bd1+65536", "a+b+5", "bd1+70000", "bd1+7"},
                "",
                1,
                "bd1+abc: base \"bd1\" vlan 0\nbd1+65536: base \"bd1\" vlan 0\n"
                "a+b+5: base \"a\" vlan 0\nbd1+70000: base \"bd1\" vlan 4464\n"
                "bd1+7: base \"bd1\" vlan 7\n",
                "quarn-ifutil: bd1+abc" + why + "'abc' after '+' is not a VLAN from 0 to 65535\n" +
                    "quarn-ifutil: bd1+65536" + why +
                    "'65536' after '+' is not a VLAN from 0 to 65535\n" + "quarn-ifutil: a+b+5" +
                    why + "'b+5' after '+' is not a VLAN from 0 to 65535\n" +
                    "quarn-ifutil: bd1+70000" + why +
                    "'70000' after '+' is not a VLAN from 0 to 65535\n"});
    // One byte over the limit: 128 bytes go in, 127 come back as the base, and the VLAN is 0
    // because there is no '+'.
    const std::string long_base(128, 'b');
    expect_run({{"bd", "split", long_base},
                "",
                1,
                long_base + ": base \"" + long_base.substr(0, 127) + "\" vlan 0\n",
                "quarn-ifutil: " + long_base + why + "a base name longer than 127 bytes\n"});
}

TEST(QuarnIfutilVlan, JsonRecords)
{
    // The status checks in this test are ASSERT because after a failed run there may be no JSON to
    // read, and parse() would throw instead of showing the tool's error text.
    const tool_result tags = run_tool({"vlan", "--json", "1/100", "push:10", "none"});
    ASSERT_EQ(tags.status, 0) << tags.err;
    // The value is copied out with auto, since at() returns a reference into the temporary
    // document, which is gone after this statement.
    const auto result = nlohmann::json::parse(tags.out).at("result");
    EXPECT_EQ(result, nlohmann::json({{"count", 2}, {"outer", 10}, {"inner", 100}}));

    // Two names come back as one array in the order of the arguments.
    const tool_result split = run_tool({"bd", "split", "--json", "+7", "bd2+8"});
    ASSERT_EQ(split.status, 0) << split.err;
    // Comparing parsed values rather than text leaves the tool free to choose spacing and key
    // order; the order of the array still counts.
    EXPECT_EQ(nlohmann::json::parse(split.out),
              nlohmann::json::parse(R"([{"name": "+7", "base": "", "vlan": 7, "well_formed": true},
                                        {"name": "bd2+8", "base": "bd2", "vlan": 8,
                                         "well_formed": true}])"));

    // A single made name is an object, not an array, and --no-base shows as a null base, where
    // splitting "+7" gives an empty string.
    const tool_result make = run_tool({"bd", "make", "--json", "--no-base", "9"});
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(nlohmann::json::parse(make.out),
              nlohmann::json({{"base", nullptr}, {"vlan", 9}, {"name", "+9"}}));
}

} // namespace
} // namespace quarn::ifutil::test

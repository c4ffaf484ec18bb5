// The command line as a whole: the banner, help, usage errors and the product choice.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/wait.h>

namespace quarn::ifutil::test
{
namespace
{

// A failure that the user caused: status 2, nothing on standard output, and one line on
// standard error that names the program and says what is wrong.
void expect_usage_error(const tool_result &r, const std::string &cause)
{
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("quarn-ifutil: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
}

TEST(QuarnIfutil, VersionPrintsTheLibraryBanner)
{
    const tool_result r = run_tool({"version"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("LIBQUARN-INTERFACE-UTIL release ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Built by ", 0), 0u);
    EXPECT_EQ(r.err, "");
}

struct usage_case {
    const char *name;
    std::vector<std::string> args;
    const char *cause;
};

void PrintTo(const usage_case &c, std::ostream *os)
{
    *os << c.name;
}

class UsageErrors : public testing::TestWithParam<usage_case>
{
};

TEST_P(UsageErrors, EndWithStatusTwoAndOneLine)
{
    expect_usage_error(run_tool(GetParam().args), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    QuarnIfutil, UsageErrors,
    testing::Values(usage_case{"NoSubcommand", {}, "subcommand"},
                    usage_case{"UnknownSubcommand", {"frobnicate"}, "frobnicate"},
                    usage_case{
                        "UnknownOption", {"version", "--no-such-option"}, "--no-such-option"},
                    usage_case{"ModelTooLarge", {"--model", "65536", "version"}, "--model"},
                    usage_case{"ModelNotANumber", {"--model", "ge", "version"}, "--model"},
                    usage_case{"VirtualWithoutModel", {"--virtual", "version"}, "--model"},
                    usage_case{"ModelAndFile",
                               {"--model", "1", "--product-info", "/etc/hosts", "version"},
                               "--product-info"},
                    usage_case{"MissingProductFile",
                               {"--product-info", "/nonexistent/pi", "version"},
                               "/nonexistent/pi: No such file or directory"},
                    usage_case{"MissingPvidbFile",
                               {"--pvidb", "/nonexistent/pvidb", "version"},
                               "/nonexistent/pvidb: No such file or directory"}),
    [](const testing::TestParamInfo<usage_case> &info) { return info.param.name; });

TEST(QuarnIfutil, MalformedProductFileIsNamedWithItsLine)
{
    const scratch_dir dir;
    const std::string path = dir.write("product-info", "model = 243\nvirtual = 7\n");
    expect_usage_error(run_tool({"--product-info", path, "version"}), path + ": line 2");
}

TEST(QuarnIfutil, ModelLeavesNoTemporaryFileBehind)
{
    const scratch_dir tmp;
    const tool_result r =
        run_tool({"--model", "243", "--virtual", "version"}, {}, {"TMPDIR=" + tmp.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(tmp.list().empty());
}

TEST(QuarnIfutil, OutputThatCannotBeWrittenIsAFailure)
{
    const std::string command = std::string(QUARN_IFUTIL_PATH) + " kinds >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(QuarnIfutil, JsonOfTextThatIsNotUtf8)
{
    const scratch_dir dir;
    const std::string file = dir.write("desc", "description ge-0/0/0 caf\xe9\n");
    const tool_result r = run_tool({"desc", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out).at(0).at("text"), "caf\xef\xbf\xbd");
    const tool_result names = run_tool({"sortkey", "--json", "\xc3", "ge-0/0/0"});
    ASSERT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(nlohmann::json::parse(names.out).size(), 2u);
}

TEST(QuarnIfutil, HelpOfEverySubcommand)
{
    const std::vector<std::vector<std::string>> commands = {
        {"kinds"}, {"kind"}, {"limits"}, {"check"},      {"ae-reserved"}, {"sortkey"},
        {"sort"},  {"desc"}, {"vlan"},   {"bd", "make"}, {"bd", "split"}, {"version"}};
    for (const auto &command : commands) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const tool_result r = run_tool(args);
        std::string usage = "Usage: quarn-ifutil";
        for (const std::string &word : command)
            usage += " " + word;
        EXPECT_EQ(r.status, 0) << usage;
        EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
    }
}

} // namespace
} // namespace quarn::ifutil::test

// The command line as a whole: the banner, help, usage errors and the product choice.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <quarn/interface_util_version.h>

#include <cstdlib>
#include <sys/wait.h>

namespace quarn::ifutil::test
{
namespace
{

// The version the tool says it is: the project's, as the headers write it.
const std::string project_version = std::to_string(QUARN_INTERFACE_UTIL_VERSION_MAJOR) + "." +
                                    std::to_string(QUARN_INTERFACE_UTIL_VERSION_MINOR) + "." +
                                    std::to_string(QUARN_INTERFACE_UTIL_VERSION_PATCH);

// A failure that the user caused: status 2, nothing on standard output, and one line on
// standard error that names the program and says what is wrong.
void expect_usage_error(const tool_result &r, const std::string &cause)
{
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The output is appended to each check so that a failure shows what the tool really wrote, not
    // only a count or an offset.
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    // rfind() with position 0 can match only at the very start, so 0 means that the text begins
    // with the program's name and any other result means that it does not.
    EXPECT_EQ(r.err.rfind("quarn-ifutil: ", 0), 0u) << r.err;
    // Only a fragment is looked for, so a caller passes the part of the message that identifies
    // the fault and the rest of the wording may change.
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
}

TEST(QuarnIfutil, VersionPrintsTheLibraryBanner)
{
    const tool_result r = run_tool({"version"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    // This has to be an ASSERT: the next checks index lines[0] and lines[1], which would read past
    // the end of a shorter vector.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // Only the openings of the first two lines are compared, so the test does not depend on the
    // release number or on who built the library.
    EXPECT_EQ(lines[0].rfind("LIBQUARN-INTERFACE-UTIL release ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Built by ", 0), 0u);
    EXPECT_EQ(r.err, "");
}

// One command line that must be refused. The name becomes part of the test's name, so GoogleTest
// needs it to be unique in the table and made of letters, digits and underscores.
struct usage_case {
    const char *name;
    std::vector<std::string> args;
    // A fragment that the error line must contain, usually the offending option, word or path.
    const char *cause;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of usage_case. Without it a failing case would be printed as the raw bytes of the struct,
// pointers included.
void PrintTo(const usage_case &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture adds nothing of its own; it ties the parameter type to the suite name that TEST_P
// and INSTANTIATE_TEST_SUITE_P below must share.
class UsageErrors : public testing::TestWithParam<usage_case>
{
};

TEST_P(UsageErrors, EndWithStatusTwoAndOneLine)
{
    expect_usage_error(run_tool(GetParam().args), GetParam().cause);
}

// Each case becomes a test of its own, such as
// QuarnIfutil/UsageErrors.EndWithStatusTwoAndOneLine/ModelTooLarge. The cases about options and
// files use the version subcommand, which succeeds when it stands alone, so that the failure can
// only come from what precedes or follows it. 65536 is the first value above the range that
// --model takes.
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

// The parser's complaints in the tool's words, each pointing to the help that applies.
const tool_case plain_word_cases[] = {
    {{"--bogus"}, "", 2, "", "quarn-ifutil: unknown option --bogus (see quarn-ifutil --help)\n"},
    {{"kinds", "--bogus"},
     "",
     2,
     "",
     "quarn-ifutil: unknown option --bogus (see quarn-ifutil kinds --help)\n"},
    {{"bogus"}, "", 2, "", "quarn-ifutil: unknown subcommand 'bogus' (see quarn-ifutil --help)\n"},
    {{"kinds", "extra"},
     "",
     2,
     "",
     "quarn-ifutil: unexpected argument 'extra' (see quarn-ifutil kinds --help)\n"},
    {{"--model", "65536", "limits"},
     "",
     2,
     "",
     "quarn-ifutil: --model needs a model code from 0 to 65535 (see quarn-ifutil --help)\n"},
    {{"--model", "-1", "limits"},
     "",
     2,
     "",
     "quarn-ifutil: --model needs a model code from 0 to 65535 (see quarn-ifutil --help)\n"},
    {{"--model", "1", "--model", "2", "limits"},
     "",
     2,
     "",
     "quarn-ifutil: --model given twice (see quarn-ifutil limits --help)\n"},
    {{"kinds", "--json", "--json"},
     "",
     2,
     "",
     "quarn-ifutil: --json given twice (see quarn-ifutil kinds --help)\n"},
    {{"limits", "--model"},
     "",
     2,
     "",
     "quarn-ifutil: --model needs a value (see quarn-ifutil limits --help)\n"},
    {{"--virtual", "limits"},
     "",
     2,
     "",
     "quarn-ifutil: --virtual goes with --model (see quarn-ifutil --help)\n"},
    {{"check"},
     "",
     2,
     "",
     "quarn-ifutil: give NAME... or --names-from FILE (see quarn-ifutil check --help)\n"},
    {{"bd"}, "", 2, "", "quarn-ifutil: choose a subcommand (see quarn-ifutil bd --help)\n"},
    {{"desc", "--check"},
     "",
     2,
     "",
     "quarn-ifutil: desc --check takes FILE... (see quarn-ifutil desc --help)\n"},
    {{"kinds", "--class", "64"},
     "",
     2,
     "",
     "quarn-ifutil: --class: '64' is not a number from 0 to 63 (see quarn-ifutil kinds --help)\n"},
    // One class bit per option, or a comma list.
    {{"kinds", "--class", "0", "27"},
     "",
     2,
     "",
     "quarn-ifutil: unexpected argument '27' (see quarn-ifutil kinds --help)\n"},
    // A flag given a value, and control characters in what the user typed, shown escaped.
    {{"check", "--json=x", "ge-0/0/0"},
     "",
     2,
     "",
     "quarn-ifutil: --json takes no value, not 'x' (see quarn-ifutil check --help)\n"},
    {{"check", "--json=\x1b[2J", "ge-0/0/0"},
     "",
     2,
     "",
     "quarn-ifutil: --json takes no value, not '\\x1B[2J' (see quarn-ifutil check --help)\n"},
    {{"vlan", "1", "pu\x1b]0;x\ash", "pop"},
     "",
     2,
     "",
     "quarn-ifutil: vlan: 'pu\\x1B]0;x\\x07sh' is not a map (none, pop, push[:tag], swap[:tag]) "
     "(see quarn-ifutil vlan --help)\n"},
    {{"vlan", "1/2/3/\x1b[2J", "pop", "pop"},
     "",
     2,
     "",
     "quarn-ifutil: vlan: '1/2/3/\\x1B[2J' has more than count/outer/inner (see quarn-ifutil vlan "
     "--help)\n"},
    {{"--version"}, "", 0, "quarn-ifutil " + project_version + "\n", ""},
    {{"-V"}, "", 0, "quarn-ifutil " + project_version + "\n", ""},
    // A word within two edits of a known one, and the help that lists it.
    {{"check", "--modle", "0", "ae0"},
     "",
     2,
     "",
     "quarn-ifutil: unknown option --modle; did you mean --model? (see quarn-ifutil --help)\n"},
    {{"desc", "--jsno=1", "f"},
     "",
     2,
     "",
     "quarn-ifutil: unknown option --jsno=1; did you mean --json? (see quarn-ifutil desc "
     "--help)\n"},
    {{"chek", "ae0"},
     "",
     2,
     "",
     "quarn-ifutil: unknown subcommand 'chek'; did you mean check? (see quarn-ifutil --help)\n"},
    {{"bd", "mkae"},
     "",
     2,
     "",
     "quarn-ifutil: unknown subcommand 'mkae'; did you mean make? (see quarn-ifutil bd --help)\n"},
    // Options that do not go together.
    {{"desc", "--check", "--at", "1", "f"},
     "",
     2,
     "",
     "quarn-ifutil: --check goes without --at: it lists lines of whole files (see quarn-ifutil "
     "desc --help)\n"},
    {{"desc", "--check", "f", "--names-from", "g"},
     "",
     2,
     "",
     "quarn-ifutil: --check goes without --names-from: its arguments are FILE... (see "
     "quarn-ifutil desc --help)\n"},
    {{"--raw", "check", "--json", "ae0"},
     "",
     2,
     "",
     "quarn-ifutil: --raw goes without --json: JSON escapes what it must itself (see "
     "quarn-ifutil check --help)\n"},
};

// Where UsageErrors looks for a fragment, this table spells out the whole error line, including
// which help it points to. A change of wording in the tool therefore has to be made here too. The
// table also holds the two spellings of the version option, which succeed and print to standard
// output.
TEST(QuarnIfutil, ErrorsInPlainWords)
{
    for (const tool_case &c : plain_word_cases)
        expect_run(c);
    // Unlike --model and --json, which the table shows refused when given twice, --class adds up:
    // one bit from the first option and two from the comma list of the second make three classes.
    const tool_result classes = run_tool({"kinds", "--class", "0", "--class", "27,18", "--json"});
    EXPECT_EQ(classes.status, 0) << classes.err;
    // Five is the number of kinds that the three classes select together, so it changes when a
    // kind joins or leaves one of them.
    EXPECT_EQ(nlohmann::json::parse(classes.out).size(), 5u);
}

// Help counts as ordinary output in two ways: a failure to write it is an error, and its text is
// in the tool's own words rather than those of the option parser.
TEST(QuarnIfutil, HelpIsOutput)
{
    // A shell runs the tool here because its output must go to /dev/full, a Linux device on which
    // each write fails as if the disk were full. The error message is discarded, since only the
    // status is examined.
    const std::string command =
        std::string(QUARN_IFUTIL_PATH) + " check --help >/dev/full 2>/dev/null";
    // std::system() returns a wait status, not the exit code. WIFEXITED has to be checked first,
    // because WEXITSTATUS means something only for a process that ended by itself; the check also
    // catches a return of -1, when no shell could be started.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The search is case sensitive, so a help text may still say "needs" in a sentence of its own;
    // only the capitalised "Needs" is refused.
    for (const char *parser_words : {"Excludes", "Needs", "INT in", "At Most", "REQUIRED", "TEXT"})
        EXPECT_EQ(run_tool({"--help-all"}).out.find(parser_words), std::string::npos)
            << parser_words;
}

// Product and platform files are checked as the layers read them, whether an option or the
// environment names them.
TEST(QuarnIfutil, ProductAndPlatformFilesAreChecked)
{
    // The files are named by what is wrong with them. The cases write {dir} for this directory,
    // whose path goes to expect_run() with each case.
    const scratch_dir dir;
    dir.write("empty", "");
    dir.write("malformed", "model = 243\nvirtual = 7\n");
    // A file with other settings but no model must give the same message as an empty one.
    dir.write("no-model", "virtual = 1\n");
    dir.write("negative", "global.max_ae_devs = -5\n");
    dir.write("words", "chasd.max_pics_per_fpc = lots\n");
    // This value does not fit in 32 bits, so it must be refused rather than wrapped into the
    // permitted range.
    dir.write("huge", "global.max_ae_devs = 99999999999\n");
    // The three one-line platform files, with a negative number, a word and a number too large,
    // share this ending. The upper bound is the largest 32-bit signed integer.
    const std::string whole = ": line 1: value must be a whole number from 0 to 2147483647\n";
    const tool_case cases[] = {
        {{"--product-info", "{dir}/empty", "limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/empty: no model line\n"},
        {{"limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/empty: no model line\n",
         {"QUARN_PRODUCT_INFO={dir}/empty"}},
        {{"limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/no-model: no model line\n",
         {"QUARN_PRODUCT_INFO={dir}/no-model"}},
        {{"limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/malformed: line 2: value must be 0 or 1\n",
         {"QUARN_PRODUCT_INFO={dir}/malformed"}},
        {{"limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}: Is a directory\n",
         {"QUARN_PRODUCT_INFO={dir}"}},
        // The reason comes from the layer's message, which a threshold below errors drops
        // from standard error but not from the tool.
        {{"limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/malformed: line 2: value must be 0 or 1\n",
         {"QUARN_PRODUCT_INFO={dir}/malformed", "QUARN_LOG_LEVEL=0"}},
        // No more than the layers would read: the rest of a longer input is not read.
        {{"--model", "169", "--pvidb", "-", "limits"},
         std::string(1048577, '#'),
         2,
         "",
         "quarn-ifutil: standard input: larger than 1048576 bytes\n"},
        {{"--model", "169", "--pvidb", "{dir}/negative", "limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/negative" + whole},
        {{"--model", "169", "check", "ae5"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/negative" + whole,
         {"QUARN_PVIDB={dir}/negative"}},
        {{"--model", "169", "--pvidb", "{dir}/words", "limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/words" + whole},
        {{"--model", "169", "--pvidb", "{dir}/huge", "limits"},
         "",
         2,
         "",
         "quarn-ifutil: {dir}/huge" + whole},
        {{"ae-reserved", "ae4092"},
         "",
         0,
         "ae4092: reserved\n",
         "",
         {"QUARN_PRODUCT_INFO={dir}/none", "QUARN_PVIDB={dir}/none"}},
    };
    // Two cases rest on small details. The input of 1048577 bytes is one more than the limit, the
    // smallest that is too large. The last case names files that were never written, yet must
    // succeed: ae-reserved does not fail over a missing product or platform file.
    for (const tool_case &c : cases)
        expect_run(c, dir.path());
}

TEST(QuarnIfutil, MalformedProductFileIsNamedWithItsLine)
{
    const scratch_dir dir;
    const std::string path = dir.write("product-info", "model = 243\nvirtual = 7\n");
    // The path and the line number are searched for as one string, so they must stand side by side
    // in the message. Using version shows that the file is checked even for a subcommand that only
    // prints the banner.
    expect_usage_error(run_tool({"--product-info", path, "version"}), path + ": line 2");
}

TEST(QuarnIfutil, ModelLeavesNoTemporaryFileBehind)
{
    // TMPDIR points to a fresh, empty directory, so that anything the run leaves behind is the
    // only thing in it.
    const scratch_dir tmp;
    const tool_result r =
        run_tool({"--model", "243", "--virtual", "version"}, {}, {"TMPDIR=" + tmp.path()});
    // A run that failed before it made a temporary file would also leave the directory empty, so
    // the check below proves something only together with this one.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(tmp.list().empty());
}

// The same rule as for help, on a subcommand's results. Output is commonly buffered, so such a
// failure may show only when the buffer is flushed at the end; a tool that ignored it would report
// success with its output lost.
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
    // The byte E9 opens a three-byte sequence in UTF-8, but a newline follows it, so the text is
    // not valid UTF-8.
    const std::string file = dir.write("desc", "description ge-0/0/0 caf\xe9\n");
    const tool_result r = run_tool({"desc", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The stray byte must come out as U+FFFD, the replacement character, whose UTF-8 form is EF BF
    // BD. Parsing is a check in itself, as the JSON library throws on invalid UTF-8.
    EXPECT_EQ(nlohmann::json::parse(r.out).at(0).at("text"), "caf\xef\xbf\xbd");
    // Here the bad text is a name from the command line: C3 opens a two-byte sequence that ends at
    // once. It must still get its record, which makes two with the good name.
    const tool_result names = run_tool({"sortkey", "--json", "\xc3", "ge-0/0/0"});
    ASSERT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(nlohmann::json::parse(names.out).size(), 2u);
}

// Every subcommand prints JSON that parses, also when some name has no answer: the names
// without one are records with "error", in their place.
TEST(QuarnIfutil, JsonInEveryCase)
{
    const scratch_dir dir;
    // The second line has a name but no text and is refused. That is why listing this file ends
    // with status 1 below even when no name is looked up.
    const std::string desc = dir.write("desc", "description ge-0/0/0 up\ndescription alone\n");
    struct {
        std::vector<std::string> args;
        // The status does not follow from the "error" records alone: ae-reserved ends with 1 for
        // ae4092x, yet none of its records may carry an error.
        int status;
        const char *failed_name; // the record with "error", or null
    } const cases[] = {
        {{"kind", "ge", "nosuch"}, 1, "nosuch"},
        {{"check", "ge-0/0/0", "xe"}, 1, "xe"},
        {{"ae-reserved", "ae4092", "ae4092x"}, 1, nullptr},
        {{"sortkey", "ge-0/0/0"}, 0, nullptr},
        {{"desc", desc, "ge-0/0/0", "ae9"}, 1, "ae9"},
        {{"desc", desc}, 1, nullptr},
        {{"desc", "--check", desc}, 1, nullptr},
        {{"bd", "split", "bd1+5"}, 0, nullptr},
        {{"kinds", "--class", "27"}, 0, nullptr},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // Added after the names and files, so each case also shows that the option is accepted
        // behind them.
        args.push_back("--json");
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(args) << r.err;
        const nlohmann::json records = nlohmann::json::parse(r.out);
        ASSERT_TRUE(records.is_array()) << r.out;
        for (const nlohmann::json &record : records) {
            // The null test has to come first, because comparing a std::string with a null pointer
            // is undefined. A record without a name counts as the empty string, not as a match.
            const bool failed =
                c.failed_name != nullptr && record.value("name", "") == c.failed_name;
            // This works both ways: the failed name's record must have "error", and a record of
            // any other name must not.
            EXPECT_EQ(record.contains("error"), failed) << record.dump();
        }
    }
    // The subcommands of one answer print one object, with "error" when there is none.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"vlan", "1/100", "pop", "pop", "--json"},
          std::vector<std::string>{"bd", "make", "--no-base", "0", "--json"}}) {
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_TRUE(nlohmann::json::parse(r.out).contains("error")) << r.out;
    }
}

TEST(QuarnIfutil, HelpOfEverySubcommand)
{
    // The list is kept by hand, so a new subcommand is covered only once it is added here. Nested
    // ones are written as two words, and for {"bd", "make"} the loop builds "Usage: quarn-ifutil
    // bd make".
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
        // What --json prints, and the product options that every subcommand takes.
        const bool one_object =
            command.front() == "limits" || command.front() == "vlan" || command.back() == "make";
        // No JSON wording is expected in the help of sort and version. Of the two bd commands,
        // only make is described as giving one object; split gives an array like the rest, which
        // is why the last word is tested and not the first.
        if (command.front() != "sort" && command.front() != "version") {
            EXPECT_NE(r.out.find(one_object ? "as one JSON object" : "as one JSON array"),
                      std::string::npos)
                << r.out;
        }
        // The fragment contains a line break, so it fixes where the help wraps as well as the
        // order of the options. Adding an option to this list or changing the width means updating
        // it.
        EXPECT_NE(r.out.find("--product-info FILE, --model N, --virtual,\n--simulation, "
                             "--switching-sub-model, --pvidb FILE"),
                  std::string::npos)
            << r.out;
    }
}

} // namespace
} // namespace quarn::ifutil::test

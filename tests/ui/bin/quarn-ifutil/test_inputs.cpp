// What quarn-ifutil reads and how it tells it: files opened once (FIFOs, standard input),
// devices and terminals refused, --names-from, files that change while read, the loader's
// messages summed up, text escaped as the log layer escapes it, and no temporary file left
// behind.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarn::ifutil::test
{
namespace
{

using nlohmann::json;

class Inputs : public testing::Test
{
  protected:
    const scratch_dir dir;
    const std::string desc = dir.write("router.desc", "description ge-0/0/0 uplink\n"
                                                      "description ae0 bundle\n");
    const std::string names = dir.write("names", "ae0\nge-00/0/0\nxe-0/0/9\n");
};

// Standard input is "-" for every file argument, once per command.
TEST_F(Inputs, StandardInputByDash)
{
    const tool_case cases[] = {
        {{"desc", "-"}, "description ge-0/0/0 from a pipe\n", 0, "ge-0/0/0 -- from a pipe\n", ""},
        {{"desc", "{dir}/router.desc", "--names-from", "-"}, "ae0\n", 0, "ae0 -- bundle\n", ""},
        {{"kind", "--names-from", "-"}, "lo0\n", 0, "lo0:   4  lo        loopback", ""},
        {{"--product-info", "-", "limits", "--json"}, "model = 243\n", 0, "", ""},
        {{"desc", "-", "--names-from", "-"},
         "",
         2,
         "",
         "quarn-ifutil: standard input (-) is named twice (see quarn-ifutil desc --help)\n"},
        {{"sort", "-", "-"},
         "",
         2,
         "",
         "quarn-ifutil: standard input (-) is named twice (see quarn-ifutil sort --help)\n"},
        {{"--pvidb", "-", "--model", "169", "desc", "-"},
         "",
         2,
         "",
         "quarn-ifutil: standard input (-) is named twice (see quarn-ifutil desc --help)\n"},
    };
    for (const tool_case &c : cases) {
        if (c.args.front() == "kind" || c.args.back() == "--json") {
            // Only the start of these answers is of interest here.
            const tool_result r = run_tool(c.args, c.input);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
            continue;
        }
        expect_run(c, dir.path());
    }
}

TEST_F(Inputs, NamesFromAFileAfterTheArguments)
{
    expect_run({{"desc", desc, "ge-0/0/0", "--names-from", names},
                "",
                1,
                "ge-0/0/0 -- uplink\nae0 -- bundle\n",
                "quarn-ifutil: ge-00/0/0: not in " + desc +
                    " (ge-0/0/0 has its key)\nquarn-ifutil: xe-0/0/9: no description\n"});
    const tool_result checked = run_tool({"check", "--json", "--names-from", names});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(json::parse(checked.out).size(), 3u);
    for (const std::string command : {"kind", "check", "ae-reserved", "sortkey"})
        EXPECT_EQ(run_tool({command, "--names-from", dir.path() + "/none"}).status, 2) << command;
    expect_run({{"bd", "split"},
                "",
                2,
                "",
                "quarn-ifutil: give NAME... or --names-from FILE (see quarn-ifutil bd split "
                "--help)\n"});
}

// Lists as other tools write them: CRs, spaces and tabs around names, blank lines and the
// "@parent" suffix of Linux's ip -o link; sort orders such lines by the name, as given.
TEST_F(Inputs, ListLinesAsToolsLeaveThem)
{
    const std::string ip_link = "xe-0/0/1.100@xe-0/0/1\r\n\n \tirb.100@irb \n\r\n@odd\n";
    const tool_case cases[] = {
        {{"sortkey", "--names-from", "-"}, " ae1\t\r\n\n", 0, "ae1 ae001.0\n", ""},
        {{"ae-reserved", "--names-from", "-"}, "ae4095@ae\n", 0, "ae4095: reserved\n", ""},
        {{"sort"},
         "xe-0/0/10@x\n ge-0/0/2\r\nxe-0/0/2\n",
         0,
         " ge-0/0/2\r\nxe-0/0/2\nxe-0/0/10@x\n",
         ""},
        {{"--model", "0", "check", "--names-from", "-"},
         ip_link,
         1,
         "xe-0/0/1.100: fits: PIC 0 of 4 slots, port 1 of 64 ports (the catalogue's xe row)\n"
         "irb.100: fits: written without a device number\n",
         "quarn-ifutil: @odd: unknown interface kind\n"},
    };
    for (const tool_case &c : cases)
        expect_run(c);
    const json checked =
        json::parse(run_tool({"check", "--json", "--names-from", "-"}, ip_link).out);
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_EQ(checked.at(0).at("parent"), "xe-0/0/1");
    EXPECT_EQ(checked.at(1).at("parent"), "irb");
    EXPECT_EQ(checked.at(2).at("parent"), nullptr);
    EXPECT_EQ(checked.at(0).at("limit_source"), "catalogue_row");
    EXPECT_EQ(checked.at(1).at("limit_source"), nullptr);
}

// sort finds where a line's name ends eight bytes at a time: a name that ran on into the blank,
// CR or '@' behind it would be another text, and ae10 would then come before ae5. Kinds of
// 2 to 12 letters put those bytes at every place of a word.
TEST_F(Inputs, SortEndsEachNameAtTheByteBehindIt)
{
    const char *ends[] = {" ", "\t", "\r", "@ae"};
    std::vector<std::string> kinds;
    for (std::string kind = "ae"; kind.size() <= 12; kind += 'e')
        kinds.push_back(kind);
    std::string input, expected;
    for (const char *end : ends)
        for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind)
            input += *kind + "10" + end + "\n" + *kind + "5" + end + "\n";
    // Lines of the same name keep their input order.
    for (const std::string &kind : kinds)
        for (const char *number : {"5", "10"})
            for (const char *end : ends)
                expected += kind + number + end + "\n";
    expect_run({{"sort"}, input, 0, expected, ""});
}

// A list without names is an empty answer, from a file or a pipe; a line beyond 1 MiB ends
// the run with its number.
TEST_F(Inputs, EmptyAndEndlessLists)
{
    const std::string empty = dir.write("empty", ""), blank = dir.write("blank", "\n \r\n");
    for (const std::string &list : {empty, blank, std::string("-")})
        for (const bool json_output : {false, true}) {
            std::vector<std::string> args = {"check", "--names-from", list};
            if (json_output)
                args.push_back("--json");
            expect_run({args, "", 0, json_output ? "[]\n" : "", ""});
        }
    expect_run({{"desc", desc, "--names-from", empty}, "", 0, "", ""});
    const std::string long_line = dir.write("long", "ae0\n" + std::string((1 << 20) + 1, 'x'));
    expect_run({{"kind", "--names-from", long_line},
                "",
                2,
                "",
                "quarn-ifutil: " + long_line + ":2: a line longer than 1048576 bytes\n"});
}

TEST_F(Inputs, AHundredThousandNamesFromStandardInput)
{
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "ge-" + std::to_string(i % 8) + "/0/" + std::to_string(i % 48) + "\n";
    const tool_result r = run_tool({"sortkey", "--names-from", "-"}, many);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 100000u);
}

// A FIFO gives its lines once: the tool must open it once and read it to its end.
TEST_F(Inputs, DescriptionFileFromAFifo)
{
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.path() + "/out";
    const std::string command = "printf 'description ge-0/0/1 through a FIFO\\n' >" + fifo +
                                " & timeout 20 " + QUARN_IFUTIL_PATH + " desc " + fifo + " >" +
                                out + "; status=$?; wait; exit $status";
    for (int run = 0; run < 20; ++run) {
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(line, "ge-0/0/1 -- through a FIFO") << "run " << run;
    }
}

// A device or a terminal may never end: refused before it is read, wherever a file is read,
// standard input included. Without the refusal these runs would not end.
TEST_F(Inputs, DevicesAndTerminalsAreRefused)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string zero = "quarn-ifutil: /dev/zero: a character device";
    const std::string input = "quarn-ifutil: standard input: a character device";
    const struct {
        std::vector<std::string> args;
        std::string stdin_path;
        std::string err;
        std::vector<std::string> env = {};
    } cases[] = {
        {{"desc", "/dev/zero"}, "/dev/null", zero},
        {{"desc", "--check", desc, "/dev/zero"}, "/dev/null", zero},
        {{"desc", desc, "--names-from", "/dev/zero"}, "/dev/null", zero},
        {{"sort", names, "/dev/zero"}, "/dev/null", zero},
        {{"sortkey", "--names-from", "/dev/zero"}, "/dev/null", zero},
        {{"--pvidb", "/dev/zero", "--model", "169", "limits"}, "/dev/null", zero},
        {{"limits"}, "/dev/null", zero, {"QUARN_PRODUCT_INFO=/dev/zero"}},
        {{"sort"}, "/dev/zero", input},
        {{"desc", "-"}, "/dev/urandom", input},
        {{"kind", "--names-from", "-"}, "/dev/zero", input},
        {{"--product-info", "-", "limits"}, "/dev/zero", input},
        {{"sort", "-"}, ptsname(terminal), "quarn-ifutil: standard input: a terminal"},
    };
    for (const auto &c : cases) {
        const tool_result r = run_tool_on(c.stdin_path, c.args, c.env);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + ", not a regular file, FIFO or pipe\n");
    }
    close(terminal);

    // A pipe is read to its end.
    const std::string command = "printf 'ge-0/0/1\\nge-0/0/0\\n' | " +
                                std::string(QUARN_IFUTIL_PATH) + " sort - >" + dir.path() + "/out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream sorted(dir.path() + "/out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sorted), {}), "ge-0/0/0\nge-0/0/1\n");
}

TEST_F(Inputs, UnreadableInputsInTheOperatorsWords)
{
    expect_run({{"desc", "{dir}"}, "", 2, "", "quarn-ifutil: {dir}: Is a directory\n"}, dir.path());
    expect_run({{"desc", "--check", "{dir}/none"},
                "",
                2,
                "",
                "quarn-ifutil: {dir}/none: No such file or directory\n"},
               dir.path());
}

// Its own report appended to the file it checks makes the file grow while it is read.
TEST_F(Inputs, AFileThatChangesWhileItIsRead)
{
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "description ge-0/0/" + std::to_string(i % 900) + "\n";
    const std::string file = dir.write("growing.desc", lines);
    const std::string err = dir.path() + "/err";
    const std::string command =
        std::string(QUARN_IFUTIL_PATH) + " desc --check " + file + " >>" + file + " 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    std::string message;
    std::getline(in, message);
    EXPECT_EQ(message, "quarn-ifutil: " + file + " changed while it was read");
}

// Asked for by QUARN_LOG_LEVEL, each distinct message of the loader once, then how often each
// repeated and how many lines were refused.
TEST_F(Inputs, RepeatedLoaderMessagesAreSummedUp)
{
    std::string lines = "description ge-0/0/0 first\n";
    for (int i = 0; i < 50000; ++i)
        lines += "description ge-0/0/0 again\n";
    lines += "description alone\n";
    const std::string file = dir.write("repeated.desc", lines);
    expect_run({{"desc", file},
                "",
                1,
                "ge-0/0/0 -- first\n",
                "quarn-ifutil: attrib_load_internal: patricia_add: File exists\n"
                "quarn-ifutil: " +
                    file +
                    ": 'attrib_load_internal: patricia_add: File exists' 49999 more times\n"
                    "quarn-ifutil: " +
                    file + ": 50001 lines refused; quarn-ifutil desc --check " + file +
                    " lists them\n",
                {"QUARN_LOG_LEVEL=4"}});
}

// The loader's messages are told only when QUARN_LOG_LEVEL is set, those that its threshold
// lets through, as standard error would get them; by default the count of lines, from the
// loader's verdicts, says it in their words, at any threshold.
TEST_F(Inputs, LoaderMessagesFollowTheLogThreshold)
{
    const std::string file = dir.write("faults.desc", "description ge-0/0/0 up\n"
                                                      "description ge-0/0/1\n"
                                                      "description ge-0/0/0 again\n");
    const std::string debug = "quarn-ifutil: attrib_load_internal: missing interface "
                              "description in " +
                              file + " at line 2\n";
    const std::string warning = "quarn-ifutil: attrib_load_internal: patricia_add: File exists\n";
    const std::string count = "quarn-ifutil: " + file +
                              ": 2 lines refused; quarn-ifutil desc --check " + file +
                              " lists them\n";
    const std::pair<std::string, std::string> levels[] = {
        {"QUARN_LOG_LEVEL=", count},
        {"QUARN_LOG_LEVEL=4", warning + count},
        {"QUARN_LOG_LEVEL=7", debug + warning + count},
        {"QUARN_LOG_LEVEL=3", count},
    };
    for (const auto &[level, err] : levels)
        expect_run({{"desc", file}, "", 1, "ge-0/0/0 -- up\n", err, {level}});
}

// Text output shows names, texts and file names as the log layer shows text; --raw prints
// them as they are; JSON has its own escapes.
TEST_F(Inputs, TextOutputEscapesAsTheLogLayer)
{
    // A description's text, and its line in text output.
    const std::pair<std::string, std::string> shown[] = {
        {"a\rb\x1b]0;t\x07", R"(a\x0Db\x1B]0;t\x07)"},
        {"back\\slash", R"(back\\slash)"},
        {"tab\there", R"(tab\x09here)"},
        {"\x7f", R"(\x7F)"},
        {"csi \xc2\x9b and \x9b alone", R"(csi \u{009B} and \x9B alone)"},
        {"next line \xc2\x85", R"(next line \u{0085})"},
        {"no\xc2\xa0"
         "break, caf\xc3\xa9",
         "no\xc2\xa0"
         "break, caf\xc3\xa9"},
        {"\xe2\x80\xae"
         "desrever",
         R"(\u{202E}desrever)"},
        {"\xe2\x80\xa8 \xe2\x81\xa6", R"(\u{2028} \u{2066})"},
        {"cut \xc3 and overlong \xc0\xaf", R"(cut \xC3 and overlong \xC0\xAF)"},
    };
    std::string lines, expected, raw;
    for (size_t i = 0; i < std::size(shown); ++i) {
        const std::string name = "ge-0/0/" + std::to_string(i);
        lines += "description " + name + " " + shown[i].first + "\n";
        expected += name + " -- " + shown[i].second + "\n";
        raw += name + " -- " + shown[i].first + "\n";
    }
    const std::string file = dir.write("controls.desc", lines);
    expect_run({{"desc", file}, "", 0, expected, ""});
    EXPECT_EQ(run_tool({"--raw", "desc", file}).out, raw);

    // JSON escapes DEL and the C1 controls besides its own; a byte that is not UTF-8 becomes
    // U+FFFD.
    const tool_result records = run_tool({"desc", "--json", file});
    EXPECT_NE(records.out.find(R"("text": "\u007f")"), std::string::npos) << records.out;
    EXPECT_EQ(json::parse(records.out).at(4).at("text"), "csi \xc2\x9b and \xef\xbf\xbd alone");

    // A file name with a newline cannot fake an answer line, nor a name a terminal's command;
    // a file name in the closing line is told as the log layer tells text.
    expect_run({{"desc", "{dir}/no\nsuch"},
                "",
                2,
                "",
                "quarn-ifutil: {dir}/no\\x0Asuch: No such file or directory\n"},
               dir.path());
    expect_run(
        {{"kind", "x\x1b[2J"}, "", 1, "", "quarn-ifutil: x\\x1B[2J: no such interface kind\n"});
    const std::string tabbed = dir.write("tab\tname", "description ge-0/0/0 x\n"
                                                      "description ge-0/0/0 y\n");
    expect_run({{"desc", tabbed},
                "",
                1,
                "ge-0/0/0 -- x\n",
                "quarn-ifutil: {dir}/tab\\x09name: 1 line refused; quarn-ifutil desc --check "
                "'{dir}/tab\\x09name' lists it\n"},
               dir.path());
}

// The copies of product and platform files are unlinked at once: a run that a signal ends
// leaves none behind.
TEST_F(Inputs, NoTemporaryFileOutlivesASignal)
{
    const scratch_dir tmp;
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "ge-0/0/" + std::to_string(i % 48) + "\n";
    const std::string list = dir.write("many", many);
    const std::string pvidb = dir.write("pvidb", "global.max_ae_devs = 12\n");
    const std::string command = "TMPDIR=" + tmp.path() + " " + QUARN_IFUTIL_PATH +
                                " --model 169 --pvidb " + pvidb + " kind --names-from " + list +
                                " | head -1 >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(tmp.list().empty());
}

// Whether the process 'pid' holds the unlinked copy of a product file open.
bool holds_unlinked_copy(pid_t pid)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &fd : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.find("quarn-ifutil.") != std::string::npos &&
            target.find("(deleted)") != std::string::npos)
            return true;
    }
    return false;
}

// A run ended by SIGTERM while it waits for its input, after it has made its copy.
TEST_F(Inputs, NoTemporaryFileOutlivesSigterm)
{
    const scratch_dir tmp;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    std::vector<std::string> args = {QUARN_IFUTIL_PATH, "--model", "243", "sort"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + tmp.path();
    std::vector<char *> envp = {tmpdir.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    bool held = false;
    for (int wait = 0; wait < 20000 && !held; ++wait) // at most 20 s
        held = holds_unlinked_copy(pid) || (usleep(1000), false);
    EXPECT_TRUE(held) << "the run reads its product from an unlinked copy";
    EXPECT_TRUE(tmp.list().empty()) << "the copy has no name while the run lasts";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(tmp.list().empty());
}

} // namespace
} // namespace quarn::ifutil::test

// quarn-ifutil against hostile input: binary garbage, a line of 10 MB, a directory or a
// dangling link where a file should be, and a description file of a million lines. Each must
// end in a right answer or a clear one-line error, never a crash or a partial answer passed
// off as success.

#include "tool_runner.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quarn::ifutil::test
{
namespace
{

std::string garbage(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A run that ended by itself with a status the tool documents, and an error, if any, of one
// line naming the program.
void expect_orderly(const tool_result &r, const std::string &what)
{
    EXPECT_LT(r.status, 3) << what << " ended with " << r.status << "\n" << r.err;
    if (!r.err.empty()) {
        EXPECT_EQ(r.err.rfind("quarn-ifutil: ", 0), 0u) << what << ": " << r.err;
    }
    if (r.status == 2) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    }
}

TEST(QuarnIfutilHostile, BinaryGarbageEverywhere)
{
    scratch_dir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string bytes = garbage(64 * 1024, seed);
        const std::string file = dir.write("garbage" + std::to_string(seed), bytes);
        const std::vector<std::vector<std::string>> calls = {
            {"desc", file},
            {"desc", "--metadata", file},
            {"--product-info", file, "limits"},
            {"--pvidb", file, "--model", "169", "limits"},
            {"sortkey", bytes.substr(0, bytes.find('\0'))},
            {"kind", bytes.substr(0, bytes.find('\0'))},
            {"check", bytes.substr(0, bytes.find('\0'))},
            {"bd", "split", bytes.substr(0, bytes.find('\0'))},
        };
        for (const auto &args : calls)
            expect_orderly(run_tool(args), args.front() + " of garbage " + std::to_string(seed));

        // Sorting garbage is still sorting: every input line comes back, none invented.
        const tool_result sorted = run_tool({"sort", file});
        expect_orderly(sorted, "sort of garbage");
        ASSERT_EQ(sorted.status, 0);
        std::vector<std::string> in = lines_of(bytes), out = lines_of(sorted.out);
        std::sort(in.begin(), in.end());
        std::sort(out.begin(), out.end());
        EXPECT_EQ(in, out);
    }
}

TEST(QuarnIfutilHostile, LineOfTenMegabytes)
{
    scratch_dir dir;
    const std::string line = "ge-0/0/0" + std::string(10 * 1024 * 1024, 'x');
    const tool_result sorted = run_tool({"sort"}, "xe-0/0/1\n" + line + "\nge-0/0/0\n");
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    const std::vector<std::string> out = lines_of(sorted.out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(std::count(out.begin(), out.end(), line), 1) << "the long line must come back whole";

    // The loader reads such a line in pieces; whatever it makes of them, it ends orderly.
    const std::string desc = dir.write("long.desc", "description " + line + " text\n" +
                                                        "description ge-0/0/1 after it\n");
    const tool_result listed = run_tool({"desc", desc});
    expect_orderly(listed, "desc with a 10 MB line");
    EXPECT_NE(listed.out.find("ge-0/0/1 -- after it\n"), std::string::npos) << listed.out;
}

TEST(QuarnIfutilHostile, DirectoryOrVanishedFileWhereAFileShouldBe)
{
    scratch_dir dir;
    const std::string vanished = dir.path() + "/vanished";
    std::filesystem::create_symlink(dir.path() + "/gone", vanished);
    for (const std::string &path : {dir.path(), vanished}) {
        const std::vector<std::vector<std::string>> calls = {
            {"sort", path}, {"desc", path}, {"--product-info", path, "limits"}};
        for (const auto &args : calls) {
            const tool_result r = run_tool(args);
            expect_orderly(r, args.front() + " " + path);
            EXPECT_EQ(r.status, 2) << args.front() << " " << path;
            EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << "no partial answer";
        }
    }
}

TEST(QuarnIfutilHostile, DescriptionFileOfAMillionLines)
{
    scratch_dir dir;
    std::string text;
    text.reserve(40 * 1000 * 1000);
    for (int i = 0; i < 1000000; ++i)
        text += "description ge-" + std::to_string(i % 16) + "/" + std::to_string(i / 16 % 10) +
                "/" + std::to_string(i / 160 % 48) + "." + std::to_string(i / 7680) + " line " +
                std::to_string(i) + "\n";
    const std::string file = dir.write("million.desc", text);

    const tool_result r = run_tool({"desc", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 1000000u);
    EXPECT_EQ(out.front(), "ge-0/0/0.0 -- line 0");
}

} // namespace
} // namespace quarn::ifutil::test

// sortkey, sort and desc as a user calls them.
#include "tool_runner.h"

#include <quarn/interface_util.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

namespace quarn::ifutil::test
{
namespace
{

using nlohmann::json;

std::string joined_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

TEST(QuarnIfutilDesc, SortkeyShowsTheFpcByteInHex)
{
    const tool_result r = run_tool({"sortkey", "ge-0/0/0", "xe-0/0/0:1.100", "ge-14/0/0",
                                    "ge-224/0/0", "ae12", "irb", "", "a\\b\tc\xc3\xa9"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The rest of the key is shown as the log layer shows text, as the name is.
    EXPECT_EQ(r.out, "ge-0/0/0 \\x20/0/016.0ge\n"
                     "xe-0/0/0:1.100 \\x20/0/016:129.16485xe\n"
                     "ge-14/0/0 \\x2E/0/016.0ge\n"
                     "ge-224/0/0 .0ge\n"
                     "ae12 ae012.0\n"
                     "irb irb.0\n"
                     " .0\n"
                     "a\\\\b\\x09c\xc3\xa9 a\\\\b\\x09c\xc3\xa9.0\n");
    const json keys = json::parse(run_tool({"sortkey", "--json", "ge-1/2/3.5"}).out);
    EXPECT_EQ(keys.at(0).at("key"), "\\x21/2/019.16390ge");
    EXPECT_EQ(keys.at(0).at("hex"), "212f322f3031392e31363339306765");
}

// The same names in hardware order and in the key's order, which compares a PIC as text, puts
// a device name's unit of 1000 or more (irb.1000) among three-digit device numbers and an FPC
// above 64 among the device names.
const std::vector<std::string> hardware_order = {
    "et-0/0/0",   "et-0/0/0-rx", "et-0/0/0-tx", "ge-0/0/0",   "xe-0/0/0",
    "ge-0/0/0.0", "ge-0/0/0.5",  "xe-0/0/0:0",  "xe-0/0/0:1", "xe-0/0/0:1.100",
    "ge-0/0/9",   "ge-0/0/10",   "ge-0/1/0",    "ge-0/2/0",   "ge-0/10/0",
    "ge-1/0/0",   "ge-2/0/0",    "ge-10/0/0",   "ge-100/0/0", "ae0",
    "ae2",        "ae12",        "ae12.5",      "em0",        "fxp0",
    "irb",        "irb.99",      "irb.100",     "irb.999",    "irb.1000",
    "lo0",        "lo0.0",       "vlan.5",      "-",          "a/x"};
const std::vector<std::string> key_order = {
    "et-0/0/0",   "et-0/0/0-rx", "et-0/0/0-tx", "ge-0/0/0",   "xe-0/0/0",
    "ge-0/0/0.0", "ge-0/0/0.5",  "xe-0/0/0:0",  "xe-0/0/0:1", "xe-0/0/0:1.100",
    "ge-0/0/9",   "ge-0/0/10",   "ge-0/1/0",    "ge-0/10/0",  "ge-0/2/0",
    "ge-1/0/0",   "ge-2/0/0",    "ge-10/0/0",   "-",          "a/x",
    "ae0",        "ae2",         "ae12",        "ae12.5",     "em0",
    "fxp0",       "irb",         "irb.99",      "irb.100",    "irb.1000",
    "irb.999",    "lo0",         "lo0.0",       "vlan.5",     "ge-100/0/0"};

TEST(QuarnIfutilDesc, SortInHardwareOrderOrInKeyOrder)
{
    std::vector<std::string> shuffled = hardware_order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::string input = joined_lines(shuffled);
    struct {
        std::vector<std::string> args;
        const std::vector<std::string> &order;
        bool reverse;
    } const cases[] = {
        {{"sort"}, hardware_order, false},
        {{"sort", "-r"}, hardware_order, true},
        {{"sort", "--key-order"}, key_order, false},
        {{"sort", "--key-order", "-r"}, key_order, true},
    };
    for (const auto &c : cases) {
        const tool_result r = run_tool(c.args, input);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> expected = c.order;
        if (c.reverse)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(r.out, joined_lines(expected)) << c.args.back();
    }
}

// In hardware order only the same name is equal: -u drops its repeats, -r keeps them in input
// order, and names that share a key (ge-0/0/0, ge-00/0/0) stay apart.
TEST(QuarnIfutilDesc, SortUniqueAndReverseInHardwareOrder)
{
    const std::string input =
        joined_lines({"ae1", "ge-00/0/0", "ae1\x01", "ge-0/0/0", "ae1", "ge-0/0/0"});
    EXPECT_EQ(run_tool({"sort"}, input).out,
              joined_lines({"ge-0/0/0", "ge-0/0/0", "ge-00/0/0", "ae1", "ae1", "ae1\x01"}));
    EXPECT_EQ(run_tool({"sort", "-u"}, input).out,
              joined_lines({"ge-0/0/0", "ge-00/0/0", "ae1", "ae1\x01"}));
    EXPECT_EQ(run_tool({"sort", "-ru"}, input).out,
              joined_lines({"ae1\x01", "ae1", "ge-00/0/0", "ge-0/0/0"}));
}

TEST(QuarnIfutilDesc, SortIsStableAndUniqueByKeyInKeyOrder)
{
    // ge-0/0/0 and ge-00/0/0 share a key; so do two names that agree in their first
    // DESC_NAME_MAX characters, which are printed whole.
    const std::string long_a = "ge-0/0/0" + std::string(60, 'a') + "-first";
    const std::string long_b = "ge-0/0/0" + std::string(60, 'a') + "-second";
    const std::string input = joined_lines({"ge-00/0/0", "ae1", long_a, "ge-0/0/0", long_b});
    EXPECT_EQ(run_tool({"sort", "--key-order"}, input).out,
              joined_lines({"ge-00/0/0", long_a, "ge-0/0/0", long_b, "ae1"}));
    EXPECT_EQ(run_tool({"sort", "--key-order", "-r"}, input).out,
              joined_lines({"ae1", "ge-00/0/0", long_a, "ge-0/0/0", long_b}));
    EXPECT_EQ(run_tool({"sort", "--key-order", "-u"}, input).out,
              joined_lines({"ge-00/0/0", "ae1"}));
}

TEST(QuarnIfutilDesc, SortReadsFilesInTurnAndStandardInput)
{
    const scratch_dir dir;
    const std::string first = dir.write("first", "lo0\nge-1/0/0"); // no newline at its end
    const std::string second = dir.write("second", "ge-0/0/0\n");
    const tool_result r = run_tool({"sort", first, "-", second}, "ae0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ge-0/0/0\nge-1/0/0\nae0\nlo0\n");

    const tool_result missing = run_tool({"sort", first, dir.path() + "/none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "quarn-ifutil: " + dir.path() + "/none: No such file or directory\n");
}

// The key by which a line sorts, for checking the tool's order from outside.
std::array<char, DESC_KEY_SIZE> key_of(const std::string &line)
{
    char name[DESC_KEY_SIZE] = {};
    std::memcpy(name, line.data(), std::min<size_t>(line.size(), DESC_NAME_MAX));
    std::array<char, DESC_KEY_SIZE> key{};
    char *p = key.data();
    desc_getkey(name, &p);
    return key;
}

TEST(QuarnIfutilDesc, LargeSortKeepsEveryLineInKeyOrder)
{
    // Names of every form, with duplicates and binary junk among them; each line carries its
    // input number behind a name of DESC_NAME_MAX characters so that the check can see stability.
    std::mt19937 random(42);
    const char *kinds[] = {"ge", "xe", "et", "ae", "lo", "irb", "fxp", "so"};
    std::vector<std::string> lines;
    for (int i = 0; i < 200000; ++i) {
        const std::string kind = kinds[random() % 8];
        std::string name;
        switch (random() % 4) {
        case 0:
            name = kind + "-" + std::to_string(random() % 12) + "/" +
                   std::to_string(random() % 12) + "/" + std::to_string(random() % 48);
            break;
        case 1:
            name = kind + "-" + std::to_string(random() % 4) + "/0/" +
                   std::to_string(random() % 4) + ":" + std::to_string(random() % 4) + "." +
                   std::to_string(random() % 300);
            break;
        case 2:
            name = kind + std::to_string(random() % 200);
            break;
        default:
            for (int c = 0; c < 8; ++c)
                name.push_back(static_cast<char>(1 + random() % 255));
            // Not the bytes that end a line or a name as a list's line (read_name_line()).
            for (const char special : {'\n', '\r', '\t', ' ', '@'})
                std::replace(name.begin(), name.end(), special, '-');
        }
        name.resize(DESC_NAME_MAX, ' ');
        lines.push_back(name + std::to_string(i));
    }
    // The input is large enough to be sorted in slices on several threads and merged; each
    // order is checked line by line, equal keys in input order, and -u keeps the first of
    // each key, so that it holds one line for every key of the input.
    std::map<std::array<char, DESC_KEY_SIZE>, std::string> first_of_key;
    for (const std::string &line : lines)
        first_of_key.emplace(key_of(line), line);
    for (const char *option : {"", "-r", "-u", "-ru"}) {
        const bool reverse = std::strchr(option, 'r') != nullptr;
        const bool unique = std::strchr(option, 'u') != nullptr;
        const tool_result r =
            run_tool(*option ? std::vector<std::string>{"sort", "--key-order", option}
                             : std::vector<std::string>{"sort", "--key-order"},
                     joined_lines(lines));
        ASSERT_EQ(r.status, 0) << option << r.err;
        const std::vector<std::string> sorted = lines_of(r.out);
        for (size_t i = 1; i < sorted.size(); ++i) {
            const auto previous = key_of(sorted[i - 1]), current = key_of(sorted[i]);
            const int order = std::memcmp(previous.data(), current.data(), previous.size());
            ASSERT_TRUE(reverse ? order >= 0 : order <= 0) << option << " line " << i;
            ASSERT_TRUE(!unique || order != 0) << option << " line " << i;
            if (order == 0) { // equal keys stay in input order
                ASSERT_LT(std::stoi(sorted[i - 1].substr(DESC_NAME_MAX)),
                          std::stoi(sorted[i].substr(DESC_NAME_MAX)));
            }
        }
        if (unique) {
            ASSERT_EQ(sorted.size(), first_of_key.size()) << option;
            for (const std::string &line : sorted) // the first input line of its key
                ASSERT_EQ(first_of_key.at(key_of(line)), line) << option;
            continue;
        }
        std::vector<std::string> expected = lines, got = sorted;
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << option;
    }
}

// A number for a name in hardware order: most often 0 or 1, so that names agree in many
// fields, else at and around the bounds of the fields that the sort packs into its heads,
// beyond 32 bits, or with leading zeros.
std::string edge_number(std::mt19937 &random)
{
    static const char *const edges[] = {
        "0",          "1",          "255",        "256",
        "1022",       "1023",       "1024",       "131069",
        "131070",     "131071",     "007",        "00",
        "4294967294", "4294967295", "4294967296", "99999999999999999999"};
    if (random() % 3 != 0)
        return std::to_string(random() % 2);
    return edges[random() % std::size(edges)];
}

// A name of any form, often alike in its first fields: positional names with up to four
// channels and kinds long and short, device names, and other names that agree in their first
// bytes or hold a zero byte.
std::string edge_name(std::mt19937 &random)
{
    static const char *const positional_kinds[] = {"ge", "xe", "a", "ge0", "abcdefghijklmnop"};
    static const char *const device_kinds[] = {"ae", "irb", "lo", "abcdefghijklmnopqrstu"};
    std::string name;
    switch (random() % 3) {
    case 0:
        name = std::string(positional_kinds[random() % 5]) + "-" + edge_number(random) + "/" +
               edge_number(random) + "/" + edge_number(random);
        for (unsigned c = random() % 5; c > 0; --c)
            name += ":" + edge_number(random);
        if (random() % 2 == 0)
            name += "." + edge_number(random);
        if (random() % 4 == 0)
            name += random() % 2 == 0 ? "-rx" : "-tx";
        return name;
    case 1:
        name = device_kinds[random() % 4];
        if (random() % 3 != 0)
            name += edge_number(random);
        if (random() % 2 == 0)
            name += "." + edge_number(random);
        return name;
    default:
        name = "shared-prefix-of-names/" + std::to_string(random() % 10);
        if (random() % 4 == 0)
            name += std::string(1, '\0') + std::to_string(random() % 3); // the name ends at it
        return name;
    }
}

// The names of 'lines' as the library reads them, up to a zero byte.
int hardware_compare(const std::string &a, const std::string &b)
{
    return quarn_ifname_compare(a.c_str(), b.c_str());
}

TEST(QuarnIfutilDesc, LargeSortKeepsEveryLineInHardwareOrder)
{
    std::mt19937 random(11);
    std::vector<std::string> lines;
    for (int i = 0; i < 150000; ++i)
        lines.push_back(edge_name(random));
    // The input is sorted in slices and merged; -u keeps the first line of each name.
    std::map<std::string, std::string> first_of_name;
    for (const std::string &line : lines)
        first_of_name.emplace(line.c_str(), line);
    for (const char *option : {"", "-r", "-u", "-ru"}) {
        const bool reverse = std::strchr(option, 'r') != nullptr;
        const bool unique = std::strchr(option, 'u') != nullptr;
        const tool_result r = run_tool(*option ? std::vector<std::string>{"sort", option}
                                               : std::vector<std::string>{"sort"},
                                       joined_lines(lines));
        ASSERT_EQ(r.status, 0) << option << r.err;
        const std::vector<std::string> sorted = lines_of(r.out);
        for (size_t i = 1; i < sorted.size(); ++i) {
            const int order = hardware_compare(sorted[i - 1], sorted[i]);
            ASSERT_TRUE(reverse ? order >= 0 : order <= 0)
                << option << " line " << i << ": " << sorted[i - 1] << " " << sorted[i];
            ASSERT_TRUE(!unique || order != 0) << option << " line " << i;
        }
        std::vector<std::string> expected = lines, got = sorted;
        if (unique) {
            expected.clear();
            for (const auto &[name, line] : first_of_name)
                expected.push_back(line);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << option;
    }
}

TEST(QuarnIfutilDesc, SortOnOneThreadWhenNoOtherCanStart)
{
    std::string input;
    for (int i = 400000; i > 0; --i)
        input += "ge-" + std::to_string(i % 7) + "/0/" + std::to_string(i % 500) + "." +
                 std::to_string(i) + "\n";
    const tool_result threaded = run_tool({"sort"}, input);
    ASSERT_EQ(threaded.status, 0) << threaded.err;
    const char *asan = std::getenv("ASAN_OPTIONS");
    const tool_result alone =
        run_tool({"sort"}, input,
                 {std::string("LD_PRELOAD=") + QUARN_NO_THREADS_PATH,
                  // The sanitizer's runtime must otherwise come first among the libraries.
                  std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      ":verify_asan_link_order=0"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.err, "");
    EXPECT_TRUE(alone.out == threaded.out) << "one thread sorts as several do";
}

class DescFile : public testing::Test
{
  protected:
    const scratch_dir dir;
    const std::string file = dir.write("router.desc", "description ge-0/0/10 lab 10\n"
                                                      "description ge-0/0/9 lab 9\n"
                                                      "description ae0 core bundle\n"
                                                      "metadata ae0 rack 4\n"
                                                      "description ge-1/0/0.100 floor 2\n"
                                                      "description xe-1/0/0:1 breakout\n"
                                                      "description xe-1/1/0 next PIC\n"
                                                      "description xe-11/0/0 FPC 11\n"
                                                      "description ge-0/0/0 empty text next\n"
                                                      "description ge-0/0/1 \n"
                                                      "description a/x no FPC\n"
                                                      "description alone\n");
};

// The line "description alone" is refused: each run on the file ends with status 1 and says
// so.
const std::string refused_line = "quarn-ifutil: {dir}/router.desc: 1 line refused; quarn-ifutil "
                                 "desc --check {dir}/router.desc lists it\n";

TEST_F(DescFile, ListsInInterfaceOrder)
{
    const tool_result r = run_tool({"desc", file});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "quarn-ifutil: " + file + ": 1 line refused; quarn-ifutil desc --check " +
                         file + " lists it\n");
    EXPECT_EQ(r.out, "ge-0/0/0 -- empty text next\n"
                     "ge-0/0/1 -- \n"
                     "ge-0/0/9 -- lab 9\n"
                     "ge-0/0/10 -- lab 10\n"
                     "ge-1/0/0.100 -- floor 2\n"
                     "xe-1/0/0:1 -- breakout\n"
                     "xe-1/1/0 -- next PIC\n"
                     "xe-11/0/0 -- FPC 11\n"
                     "a/x -- no FPC\n"
                     "ae0 -- core bundle\n");
    EXPECT_EQ(run_tool({"desc", "--metadata", file}).out, "ae0 -- rack 4\n");
}

TEST_F(DescFile, AtWalksOnePlace)
{
    struct {
        const char *place;
        const char *out;
    } const cases[] = {
        {"1", "ge-1/0/0.100 -- floor 2\nxe-1/0/0:1 -- breakout\nxe-1/1/0 -- next PIC\n"},
        {"1/0", "ge-1/0/0.100 -- floor 2\nxe-1/0/0:1 -- breakout\n"},
        {"1/0/0", "ge-1/0/0.100 -- floor 2\nxe-1/0/0:1 -- breakout\n"},
        {"0/0/1", "ge-0/0/1 -- \n"},
        {"11", "xe-11/0/0 -- FPC 11\n"},
        {"65", ""}, // FPC 65 gives the prefix "a/", which the key of the device name a/x has
        {"7", ""},
    };
    for (const auto &c : cases) {
        const tool_result r = run_tool({"desc", "--at", c.place, file});
        EXPECT_EQ(r.status, 1) << c.place << r.err;
        EXPECT_EQ(r.out, c.out) << c.place;
    }
    for (const char *bad : {"x", "1/2/3/4", "224", "1//2", ""}) {
        const tool_result r = run_tool({"desc", "--at", bad, file});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
}

// A place counts its FPC by value: FPC 270 has the key byte of FPC 14 but is not at it.
TEST(QuarnIfutilDesc, AtHoldsOnlyItsOwnFpc)
{
    const scratch_dir dir;
    const std::string file = dir.write("wrap.desc", "description ge-14/0/0 fourteen\n"
                                                    "description xe-270/0/0.5 wraps to 14\n"
                                                    "description ge-14/0/0.1 fourteen too\n");
    for (const char *place : {"14", "14/0", "14/0/0"})
        expect_run({{"desc", "--at", place, file},
                    "",
                    0,
                    "ge-14/0/0 -- fourteen\nge-14/0/0.1 -- fourteen too\n",
                    ""});
    expect_run({{"desc", "--at", "2", file}, "", 1, "", "quarn-ifutil: no records at 2\n"});
}

TEST_F(DescFile, TextOfNames)
{
    // Only the name itself answers: another spelling of its key is told apart.
    expect_run({{"desc", file, "ge-0/0/9", "ge-00/0/9", "ge-5/0/0", "ae0"},
                "",
                1,
                "ge-0/0/9 -- lab 9\nae0 -- core bundle\n",
                refused_line +
                    "quarn-ifutil: ge-00/0/9: not in {dir}/router.desc (ge-0/0/9 has its key)\n"
                    "quarn-ifutil: ge-5/0/0: no description\n"},
               dir.path());
    const json spelled = json::parse(run_tool({"desc", "--json", file, "ge-00/0/9"}).out);
    EXPECT_EQ(spelled.at(0).at("same_key_name"), "ge-0/0/9");

    const json records = json::parse(run_tool({"desc", "--json", "--at", "0/0/1", file}).out);
    EXPECT_EQ(records, json::parse(R"([{"name": "ge-0/0/1", "text": ""}])"));
}

// The listing writes each record as a lookup of its name does, whatever bytes its text holds:
// the quote and backslash, controls, DEL, a C1 control, bytes outside UTF-8, UTF-8 beyond ASCII.
TEST(QuarnIfutilDesc, ListingWritesEachRecordAsItsLookupDoes)
{
    const std::string texts[] = {"plain text", "a \"quote\"", "back\\slash",
                                 "tab\there",  "del\x7f",     "c1 \xc2\x85",
                                 "stray \xff", "caf\xc3\xa9", ""};
    const scratch_dir dir;
    std::string lines, listed = "[\n";
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(texts); ++i) {
        names.push_back("ge-0/0/" + std::to_string(i));
        lines += "description " + names.back() + " " + texts[i] + "\n";
    }
    const std::string file = dir.write("bytes.desc", lines);
    for (const std::string &name : names) {
        const std::string alone = run_tool({"desc", "--json", file, name}).out;
        ASSERT_GT(alone.size(), 6u) << alone; // "[\n" + the object + "\n]\n"
        listed += alone.substr(2, alone.size() - 5) + (name == names.back() ? "\n]\n" : ",\n");
    }
    EXPECT_EQ(run_tool({"desc", "--json", file}).out, listed);
}

// A listing of many records, made in blocks on threads, holds each record once as a line, in
// the order of the JSON listing, which writes its records one by one; so does each place.
TEST(QuarnIfutilDesc, ListingOfManyBlocksKeepsTheRecordsOrder)
{
    const scratch_dir dir;
    std::vector<std::string> lines;
    for (int fpc = 0; fpc < 3; ++fpc)
        for (int unit = 0; unit < 3000; ++unit)
            lines.push_back("description xe-" + std::to_string(fpc) + "/" +
                            std::to_string(unit % 4) + "/" + std::to_string(unit % 7) + "." +
                            std::to_string(unit) + " text " + std::to_string(unit * 7 % 1000));
    std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
    const std::string file = dir.write("many.desc", joined_lines(lines));
    for (const std::vector<std::string> &place :
         {std::vector<std::string>{}, {"--at", "1"}, {"--at", "2/3"}}) {
        std::vector<std::string> text_args{"desc"}, json_args{"desc", "--json"};
        for (const std::string &arg : place) {
            text_args.push_back(arg);
            json_args.push_back(arg);
        }
        text_args.push_back(file);
        json_args.push_back(file);
        std::string expected;
        for (const json &record : json::parse(run_tool(json_args).out))
            expected += record["name"].get<std::string>() + " -- " +
                        record["text"].get<std::string>() + "\n";
        EXPECT_GT(expected.size(), 3000u);
        EXPECT_EQ(run_tool(text_args).out, expected);
    }
}

// A line of each verdict and reason of the loader, numbered.
class VerdictFile : public testing::Test
{
  protected:
    const scratch_dir dir;
    const std::string long_name = "ge-0/0/11" + std::string(60, 'x');
    const std::string file = dir.write(
        "verdicts.desc", "description ge-0/0/0 first\n"              // 1: accepted
                         "description ge-00/0/0 same key\r\n"        // 2: refused
                         "description\n"                             // 3: refused
                         "description ge-0/0/1\n"                    // 4: refused
                         "  description ge-0/0/2 leading space\n"    // 5: skipped
                         "description\tge-0/0/3 tab\n"               // 6: skipped
                         "description ge-0/0/4 carriage return\r\n"  // 7: noted
                         "description  ge-0/0/5 doubled space\n"     // 8: noted
                         "description ge-0/0/6\tx tab in the name\n" // 9: noted
                         "description " +
                             long_name + " long name\n" +                       // 10: noted
                             "description ge-0/0/7 a" + '\0' + "b\n" +          // 11: noted
                             "description ge-0/0/8 " + std::string(1100, 't') + // 12: noted
                             "\nmetadata ge-0/0/9 another keyword\n"            // 13: none
                             "description ge-0/0/10 fine\n" +                   // 14: accepted
                             std::string(1100, 'x') +
                             "\n"); // 15: skipped
};

TEST_F(VerdictFile, CheckListsEveryLineNotAccepted)
{
    const std::string f = file + ":";
    expect_run(
        {{"desc", "--check", file},
         "",
         1,
         f +
             "2: ge-00/0/0: a carriage return, kept at the end of the text; the same key as an "
             "earlier line (line 1, ge-0/0/0)\n" +
             f + "3: missing interface name\n" + f +
             "4: ge-0/0/1: missing text: no space after the name\n" + f +
             "5: ge-0/0/2: white space before the keyword: the line is skipped\n" + f +
             "6: ge-0/0/3: a tab after the keyword: the line is skipped\n" + f +
             "7: ge-0/0/4: a carriage return, kept at the end of the text\n" + f +
             "8: two spaces after the keyword: the name is empty and moves into the text\n" + f +
             "9: ge-0/0/6\\x09x: a tab inside the name: fields are separated by single spaces\n" +
             f + "10: " + long_name.substr(0, DESC_NAME_MAX) +
             ": the name is cut to 59 characters\n" + f +
             "11: ge-0/0/7: a NUL byte, where the line ends\n" + f +
             "12: ge-0/0/8: a line over 1024 characters: the rest of it is skipped\n" + f +
             "15: a line over 1024 characters: the rest of it is skipped\n",
         ""});

    const json records = json::parse(run_tool({"desc", "--check", "--json", file}).out);
    std::vector<std::string> verdicts;
    for (const json &r : records)
        verdicts.push_back(r.at("verdict"));
    EXPECT_EQ(verdicts, (std::vector<std::string>{"refused", "refused", "refused", "skipped",
                                                  "skipped", "noted", "noted", "noted", "noted",
                                                  "noted", "noted", "skipped"}));
    EXPECT_EQ(records.at(0), json::parse(R"({"file": ")" + file + R"(", "line": 2,
        "name": "ge-00/0/0", "verdict": "refused", "reasons": ["carriage_return", "same_key"],
        "same_key_line": 1, "same_key_name": "ge-0/0/0"})"));
    EXPECT_EQ(records.at(1), json::parse(R"({"file": ")" + file + R"(", "line": 3,
        "name": null, "verdict": "refused", "reasons": ["missing_name"],
        "same_key_line": null, "same_key_name": null})"));
    EXPECT_EQ(records.at(6).at("name"), ""); // the doubled space's empty name
}

// desc counts the lines that desc --check lists, by verdict, and ends with status 1.
TEST_F(VerdictFile, DescSumsUpTheVerdicts)
{
    const tool_result r = run_tool({"desc", file});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(lines_of(r.err).back(), "quarn-ifutil: " + file +
                                          ": 3 lines refused, 6 noted, 3 skipped; quarn-ifutil "
                                          "desc --check " +
                                          file + " lists them");
    EXPECT_NE(r.out.find("ge-0/0/10 -- fine\n"), std::string::npos) << r.out;

    const std::string one = dir.write("one.desc", "metadata ge-0/0/0 \tx\nmetadata ge-0/0/1 y\r\n");
    expect_run({{"desc", "--metadata", one},
                "",
                1,
                "ge-0/0/0 -- \\x09x\nge-0/0/1 -- y\\x0D\n",
                "quarn-ifutil: " + one + ": 1 line noted; quarn-ifutil desc --check --metadata " +
                    one + " lists it\n"});
    const std::string clean = dir.write("clean.desc", "description ge-0/0/0 up\nmetadata x\n");
    expect_run({{"desc", clean}, "", 0, "ge-0/0/0 -- up\n", ""});
}

// The closing line's command runs as it is written: standard input as "-", a file name that
// the shell would split or expand in single quotes.
TEST(QuarnIfutilDesc, TheCommandThatListsTheLinesRunsAsWritten)
{
    const scratch_dir dir;
    const std::string refused = "description alone\n";
    dir.write("plain.desc", refused);
    dir.write("it's a *.desc", refused);
    const std::pair<std::string, std::string> files[] = {
        {"{dir}/plain.desc", "{dir}/plain.desc"},
        {"{dir}/it's a *.desc", R"('{dir}/it'"'"'s a *.desc')"},
        {"-", "-"},
    };
    for (const auto &[path, word] : files) {
        const std::string name = path == "-" ? "standard input" : path;
        expect_run({{"desc", path},
                    refused,
                    1,
                    "",
                    "quarn-ifutil: " + name + ": 1 line refused; quarn-ifutil desc --check " +
                        word + " lists it\n"},
                   dir.path());
    }
}

TEST(QuarnIfutilDesc, CheckOfSeveralFilesAndOfNone)
{
    const scratch_dir dir;
    // Each file is a tree of its own: the same key in two files is no fault.
    const std::string first = dir.write("first.desc", "description ge-0/0/0 up\nmetadata x\n");
    const std::string second = dir.write("second.desc", "description ge-00/0/0 up\n");
    expect_run({{"desc", "--check", first, second}, "", 0, "", ""});
    expect_run({{"desc", "--check", "--metadata", first},
                "",
                1,
                first + ":2: x: missing text: no space after the name\n",
                ""});
    EXPECT_EQ(json::parse(run_tool({"desc", "--check", "--json", first}).out), json::array());
    // A file that cannot be read ends the run; what was printed stays one JSON array.
    for (const std::vector<std::string> &files :
         {std::vector<std::string>{"--metadata", first, "/nonexistent"}, {"/nonexistent"}}) {
        std::vector<std::string> argv = {"desc", "--check", "--json"};
        argv.insert(argv.end(), files.begin(), files.end());
        const tool_result r = run_tool(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "quarn-ifutil: /nonexistent: No such file or directory\n");
        EXPECT_EQ(json::parse(r.out).size(), files.size() == 3 ? 1u : 0u) << r.out;
    }
}

TEST(QuarnIfutilDesc, UnreadableDescriptionFile)
{
    const tool_result r = run_tool({"desc", "/nonexistent/router.desc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quarn-ifutil: /nonexistent/router.desc: No such file or directory\n");
}

} // namespace
} // namespace quarn::ifutil::test

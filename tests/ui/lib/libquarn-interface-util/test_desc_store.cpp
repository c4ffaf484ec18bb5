// The description store: loading files line by line, every refusal with its message, lookup,
// listing and release. This program is linked with --wrap for the allocator, fopen and two
// tree operations, so that each case can make one of them fail.

#include "desc_arena.h"
#include "interface_util_internal.h"
#include "log_capture.h"
#include "sanitizers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Each countdown, when set to n, makes the n-th call from then on fail; 0 never fails.
struct fault_plan {
    int calloc_failure = 0;
    int strdup_failure = 0;
    int any_allocation_failure = 0; // malloc, calloc, realloc, aligned_alloc and strdup
    int block_failure = 0;          // aligned_alloc of a block of a tree the library owns
    bool root_init_fails = false;
    bool delete_fails = false;
    const char *failing_read_text = nullptr; // fopen gives a stream that fails after this
    // The file that the first read of each of the next 'changed_reads' loads changes behind
    // it: one byte rewritten in place, or with 'shorten' the file cut to half its size.
    const char *change_on_read = nullptr;
    int changed_reads = 0;
    bool shorten = false;
};
fault_plan faults;

bool fails_now(int &countdown)
{
    return countdown > 0 && --countdown == 0;
}

// A stream that yields its text, then fails with EIO.
ssize_t read_then_fail(void *cookie, char *buffer, size_t size)
{
    auto *rest = static_cast<std::string *>(cookie);
    if (rest->empty()) {
        errno = EIO;
        return -1;
    }
    const size_t n = rest->copy(buffer, size);
    rest->erase(0, n);
    return static_cast<ssize_t>(n);
}
std::string failing_stream_rest;

} // namespace

// The wrappers keep default visibility: the linker checks them against the references of
// the shared libraries too.
#define WRAPPER __attribute__((visibility("default")))

extern "C" {
void *__real_malloc(size_t size);
void *__real_realloc(void *memory, size_t size);
void *__real_aligned_alloc(size_t alignment, size_t size);
void *__real_calloc(size_t count, size_t size);
char *__real_strdup(const char *text);

// An allocation made now fails: its own countdown or the one of every allocation ran out.
bool allocation_fails(int &own)
{
    if (!fails_now(own) && !fails_now(faults.any_allocation_failure))
        return false;
    errno = ENOMEM;
    return true;
}

WRAPPER void *__wrap_malloc(size_t size)
{
    int none = 0;
    return allocation_fails(none) ? nullptr : __real_malloc(size);
}

WRAPPER void *__wrap_realloc(void *memory, size_t size)
{
    int none = 0;
    return allocation_fails(none) ? nullptr : __real_realloc(memory, size);
}

// Blocks of trees that the library owns made so far.
std::atomic<int> blocks_made = 0;

// The blocks made and not yet freed.
std::mutex block_lock;
std::set<void *> live_blocks;

size_t live_block_count()
{
    const std::lock_guard hold(block_lock);
    return live_blocks.size();
}

WRAPPER void *__wrap_aligned_alloc(size_t alignment, size_t size)
{
    int none = 0;
    const bool block = alignment == size && size == desc_arena::block_bytes;
    blocks_made += block;
    void *made = allocation_fails(block ? faults.block_failure : none)
                     ? nullptr
                     : __real_aligned_alloc(alignment, size);
    if (block && made != nullptr) {
        const std::lock_guard hold(block_lock);
        live_blocks.insert(made);
    }
    return made;
}

void __real_free(void *memory);

WRAPPER void __wrap_free(void *memory)
{
    if (reinterpret_cast<uintptr_t>(memory) % desc_arena::block_bytes == 0 && memory != nullptr) {
        const std::lock_guard hold(block_lock);
        live_blocks.erase(memory);
    }
    __real_free(memory);
}
FILE *__real_fopen(const char *path, const char *mode);
patricia_root *__real_patricia_root_init(patricia_root *, bool, uint16_t, uint8_t);
bool __real_patricia_delete(patricia_root *, patricia_node *);
void __real_patricia_root_delete(patricia_root *);
size_t __real_fread(void *buffer, size_t size, size_t count, FILE *stream);

WRAPPER size_t __wrap_fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    const size_t got = __real_fread(buffer, size, count, stream);
    if (const char *path = faults.change_on_read; path != nullptr && faults.changed_reads-- > 0) {
        const int fd = open(path, O_WRONLY);
        struct stat status;
        fstat(fd, &status);
        if (faults.shorten)
            EXPECT_EQ(ftruncate(fd, status.st_size / 2), 0);
        else
            EXPECT_EQ(pwrite(fd, "X", 1, status.st_size - 2), 1);
        close(fd);
    }
    return got;
}

// Trees deleted so far: a store deletes the tree of a version when it frees the version.
int trees_deleted = 0;

WRAPPER void __wrap_patricia_root_delete(patricia_root *root)
{
    ++trees_deleted;
    __real_patricia_root_delete(root);
}

WRAPPER void *__wrap_calloc(size_t count, size_t size)
{
    return allocation_fails(faults.calloc_failure) ? nullptr : __real_calloc(count, size);
}

WRAPPER char *__wrap_strdup(const char *text)
{
    return allocation_fails(faults.strdup_failure) ? nullptr : __real_strdup(text);
}

WRAPPER FILE *__wrap_fopen(const char *path, const char *mode)
{
    if (faults.failing_read_text == nullptr)
        return __real_fopen(path, mode);
    failing_stream_rest = faults.failing_read_text;
    return fopencookie(&failing_stream_rest, mode, {read_then_fail, nullptr, nullptr, nullptr});
}

WRAPPER patricia_root *__wrap_patricia_root_init(patricia_root *root, bool key_is_ptr,
                                                 uint16_t bytes, uint8_t offset)
{
    if (faults.root_init_fails)
        return nullptr;
    return __real_patricia_root_init(root, key_is_ptr, bytes, offset);
}

WRAPPER bool __wrap_patricia_delete(patricia_root *root, patricia_node *node)
{
    return !faults.delete_fails && __real_patricia_delete(root, node);
}
}

namespace
{

using record = std::pair<std::string, std::optional<std::string>>;

const std::string loader = "attrib_load_internal: ";

class DescStore : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        ASSERT_NE(root, nullptr);
    }

    void TearDown() override
    {
        faults = {};
        desc_clean(root);
        patricia_root_delete(root);
        for (const std::string &path : paths)
            std::remove(path.c_str());
    }

    // Writes 'content' to a new file and returns its path.
    const std::string &file(const std::string &content)
    {
        paths.push_back(testing::TempDir() + "desc_store_" + std::to_string(getpid()) + "_" +
                        std::to_string(paths.size()));
        std::ofstream(paths.back(), std::ios::binary) << content;
        return paths.back();
    }

    int load(const std::string &content) { return desc_load(file(content).c_str(), &root); }

    // The tree's records in key order: name and text (none when the record has no text).
    std::vector<record> records() const { return records_in(root); }

    static std::vector<record> records_in(patricia_root *tree)
    {
        std::vector<record> found;
        for (patricia_node *n = patricia_find_next(tree, nullptr); n != nullptr;
             n = patricia_find_next(tree, n)) {
            const auto *entry = reinterpret_cast<const desc_entry *>(n);
            const char *text = desc_getifdesc(entry);
            found.emplace_back(desc_getifname(entry),
                               text ? std::optional<std::string>(text) : std::nullopt);
        }
        return found;
    }

    std::string listing() const
    {
        testing::internal::CaptureStdout();
        desc_list(root);
        return testing::internal::GetCapturedStdout();
    }

    patricia_root *root = nullptr;
    log_capture log;
    std::vector<std::string> paths;
};

TEST_F(DescStore, ReadsTheLinesOfItsKeywordAndSkipsTheRest)
{
    const std::string &path = file("description ge-0/0/0 uplink to the core\n"
                                   "description ge-0/0/1  core\n"
                                   "description ge-0/0/2 \n"
                                   "description ge-0/0/3\n"
                                   "description\n"
                                   "description  uplink\n"
                                   "metadata ge-0/0/4 rack 4\n"
                                   " description ge-0/0/5 leading space\n"
                                   "description\tge-0/0/6 tab\n"
                                   "\n"
                                   "Description ge-0/0/7 case\n"
                                   "description ge-0/0/8 carriage return\r\n"
                                   "description ge-0/0/9 no newline");
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);

    const std::vector<record> expected = {
        {"ge-0/0/0", "uplink to the core"},
        {"ge-0/0/1", " core"},
        {"ge-0/0/2", ""},
        {"ge-0/0/8", "carriage return\r"},
        {"ge-0/0/9", "no newline"},
        {"", "uplink"}, // an empty name has the key ".0", behind every FPC byte
    };
    EXPECT_EQ(records(), expected);
    const std::vector<logged> messages = {
        {QUARN_LOG_DEBUG, loader + "missing interface description in " + path + " at line 4"},
        {QUARN_LOG_DEBUG, loader + "missing interface name in " + path + " at line 5"},
    };
    EXPECT_EQ(log.messages, messages);
}

TEST_F(DescStore, MetadataLoadTakesOnlyMetadataLines)
{
    const std::string &path = file("description ge-0/0/0 uplink\n"
                                   "metadata ge-0/0/4 rack 4\n"
                                   "metadata\n");
    ASSERT_EQ(desc_ifmdata_load(path.c_str(), &root), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/4", "rack 4"}}));
    EXPECT_EQ(log.messages,
              std::vector<logged>({{QUARN_LOG_DEBUG,
                                    loader + "missing interface name in " + path + " at line 3"}}));
}

TEST_F(DescStore, LooksUpByTheSortKeyOfTheName)
{
    ASSERT_EQ(load("description ge-0/0/0 a\ndescription ae12.5 b\n"), 0);
    EXPECT_STREQ(desc_if("ge-0/0/0", root), "a");
    EXPECT_STREQ(desc_if("ge-00/0/0", root), "a"); // the same numbers give the same key
    EXPECT_STREQ(desc_if("ae12.5", root), "b");
    EXPECT_EQ(desc_if("ae12", root), nullptr);
    EXPECT_EQ(desc_if("ge-0/0/0", nullptr), nullptr);
}

TEST_F(DescStore, RefusesASecondRecordWithTheSameKey)
{
    ASSERT_EQ(load("description ge-0/0/0 first\n"
                   "description ge-00/0/0 second\n"
                   "description ge-0/0/0 third\n"),
              0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "first"}}));
    ASSERT_EQ(log.messages.size(), 2u);
    for (const logged &m : log.messages) {
        EXPECT_EQ(m.level, QUARN_LOG_WARNING);
        EXPECT_TRUE(std::regex_match(m.message, std::regex(loader + "patricia_add: .+")))
            << m.message;
    }
}

// Messages of every kind come in the order of their lines, and of two lines with one key the
// earlier keeps it, in a short file and in a long one with so many messages that the loader
// gives them and adds the records so far before the end (the repeated names reach back across
// that point).
TEST_F(DescStore, MessagesInLineOrderAndTheFirstLineOfAKeyWins)
{
    const std::string added = loader + "patricia_add: " + std::strerror(EEXIST);
    const auto missing = [](const char *what, int line) {
        return logged{QUARN_LOG_DEBUG, loader + "missing interface " + what + " in FILE at line " +
                                           std::to_string(line)};
    };
    const auto with_path = [](std::vector<logged> messages, const std::string &path) {
        for (logged &m : messages)
            if (const size_t at = m.message.find("FILE"); at != std::string::npos)
                m.message.replace(at, 4, path);
        return messages;
    };

    const std::string &short_file = file("description ge-0/0/1 b\n"
                                         "description ge-0/0/0 a\n"
                                         "description\n"
                                         "description ge-0/0/1 again\n"
                                         "description ge-0/0/1 right after\n"
                                         "description ge-0/0/2\n"
                                         "description ge-00/0/0 same key as line 2\n"
                                         "description ae0 x\n");
    ASSERT_EQ(desc_load(short_file.c_str(), &root), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", "b"}, {"ae0", "x"}}));
    EXPECT_EQ(log.messages, with_path({missing("name", 3),
                                       {QUARN_LOG_WARNING, added},
                                       {QUARN_LOG_WARNING, added},
                                       missing("description", 6),
                                       {QUARN_LOG_WARNING, added}},
                                      short_file));
    desc_clean(root);
    log.messages.clear();

    std::string text;
    std::vector<logged> expected;
    std::vector<std::string> names;
    constexpr int lines = 300000;
    for (int line = 1; line <= lines; ++line) {
        if (line % 4 == 0) {
            text += "description\n";
            expected.push_back(missing("name", line));
        } else if (line % 7 == 0) { // the name of a line well before, in another run
            text += "description " + names[names.size() * 3 / 4] + " later\n";
            expected.push_back({QUARN_LOG_WARNING, added});
        } else {
            names.push_back("xe-" + std::to_string(line % 200) + "/" + std::to_string(line / 200) +
                            "/0." + std::to_string(line % 13));
            text += "description " + names.back() + " " + std::to_string(line) + "\n";
        }
    }
    const std::string &long_file = file(text);
    ASSERT_EQ(desc_load(long_file.c_str(), &root), 0);
    EXPECT_EQ(log.messages, with_path(expected, long_file));
    EXPECT_EQ(records().size(), names.size());
    for (size_t i = 0; i < names.size(); i += 997) {
        const char *found = desc_if(names[i].c_str(), root);
        ASSERT_NE(found, nullptr) << names[i];
        EXPECT_STRNE(found, "later") << names[i];
    }
}

TEST_F(DescStore, LoadsAddToTheTreeTheyAreGiven)
{
    ASSERT_EQ(load("description ge-0/0/1 b\n"), 0);
    ASSERT_EQ(load("description ge-0/0/0 a\ndescription ge-0/0/1 again\n"), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", "b"}}));
    EXPECT_EQ(log.messages.size(), 1u);
}

// A line longer than the buffer is its first 1024 characters; the rest of it, whatever it
// holds, is never read as a line, and the lines behind it keep the numbers an editor shows.
TEST_F(DescStore, TakesTheStartOfALongLineAndSkipsItsRest)
{
    const std::string head = "description ge-0/0/0 ";
    const std::string forged = "description xe-9/9/9 INJECTED";
    struct long_line {
        std::string line; // without its newline
        bool too_long;
    };
    const std::string first = head + std::string(1024 - head.size(), 'x');
    const long_line cases[] = {
        {first, false},
        {first + "y", true},
        {first + std::string(5000 - 1024, 'y'), true},
        {first + forged, true},
        {first + "\n" + forged, false}, // on a line of its own it is a record
    };
    for (const long_line &c : cases) {
        SCOPED_TRACE(c.line.size());
        desc_clean(root);
        log.messages.clear();
        const std::string &path = file(c.line + "\ndescription ge-2/0/0\n");
        ASSERT_EQ(desc_load(path.c_str(), &root), 0);

        EXPECT_STREQ(desc_if("ge-0/0/0", root), first.substr(head.size()).c_str());
        const bool forged_record = c.line.ends_with("\n" + forged);
        EXPECT_EQ(desc_if("xe-9/9/9", root) != nullptr, forged_record);
        const int after = forged_record ? 3 : 2;
        std::vector<logged> expected;
        if (c.too_long)
            expected.push_back(
                {QUARN_LOG_WARNING, loader + "line too long in " + path + " at line 1"});
        expected.push_back({QUARN_LOG_DEBUG, loader + "missing interface description in " + path +
                                                 " at line " + std::to_string(after)});
        EXPECT_EQ(log.messages, expected);
    }
}

TEST_F(DescStore, CutsLongNamesTo59Characters)
{
    const std::string name = "ge-0/0/0" + std::string(62, 'n');
    ASSERT_EQ(load("description " + name + " long\n"), 0);
    EXPECT_EQ(records(), std::vector<record>({{name.substr(0, DESC_NAME_MAX), "long"}}));
    EXPECT_STREQ(desc_if(name.c_str(), root), "long");
    EXPECT_STREQ(desc_if(name.substr(0, DESC_NAME_MAX).c_str(), root), "long");
}

TEST_F(DescStore, ListsInInterfaceOrder)
{
    EXPECT_EQ(listing(), "");
    ASSERT_EQ(load("description ge-0/0/10 ten\ndescription ge-0/0/9 nine\n"
                   "description ae0 bundle\n"),
              0);
    EXPECT_EQ(listing(), "ge-0/0/9 -- nine\nge-0/0/10 -- ten\nae0 -- bundle\n");
    testing::internal::CaptureStdout();
    desc_list(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DescStore, CleanEmptiesTheTreeAndKeepsItUsable)
{
    ASSERT_EQ(load("description ge-0/0/0 a\ndescription ge-0/0/1 b\n"), 0);
    desc_clean(root);
    EXPECT_TRUE(records().empty());
    desc_clean(root);
    desc_clean(nullptr);
    ASSERT_EQ(load("description ge-0/0/1 again\n"), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/1", "again"}}));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(DescStore, RecordAccessorsTakeNull)
{
    EXPECT_EQ(desc_getifdesc(nullptr), nullptr);
    EXPECT_EQ(desc_getifname(nullptr), nullptr);
}

// An allocation that fails costs the one line it was for, or only its text; the load goes
// on with every other line.
TEST_F(DescStore, SurvivesEachFailedAllocation)
{
    const std::string lines = "description ge-0/0/0 a\ndescription ge-0/0/1 b\n"
                              "description ge-0/0/2 c\n";
    faults.calloc_failure = 2;
    ASSERT_EQ(load(lines), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/2", "c"}}));
    EXPECT_EQ(log.messages, std::vector<logged>({{QUARN_LOG_WARNING,
                                                  loader + "calloc: " + std::strerror(ENOMEM)}}));

    desc_clean(root);
    log.messages.clear();
    faults.strdup_failure = 2;
    ASSERT_EQ(load(lines), 0);
    const std::vector<record> expected = {
        {"ge-0/0/0", "a"}, {"ge-0/0/1", std::nullopt}, {"ge-0/0/2", "c"}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(log.messages, std::vector<logged>({{QUARN_LOG_WARNING,
                                                  loader + "strdup: " + std::strerror(ENOMEM)}}));
    EXPECT_EQ(desc_if("ge-0/0/1", root), nullptr);
    EXPECT_EQ(listing(), "ge-0/0/0 -- a\nge-0/0/1 -- \nge-0/0/2 -- c\n");
}

// A line's verdict as the loader hands it over, held for comparison.
struct line_verdict {
    int line, verdict;
    unsigned reasons;
    std::optional<std::string> name, text;
    int same_key_line = 0;
    std::optional<std::string> same_key_name = std::nullopt;
    bool operator==(const line_verdict &) const = default;
};

std::ostream &operator<<(std::ostream &out, const line_verdict &v)
{
    return out << "line " << v.line << " verdict " << v.verdict << " reasons " << v.reasons
               << " name " << v.name.value_or("(none)") << " text " << v.text.value_or("(none)")
               << " same " << v.same_key_line << " " << v.same_key_name.value_or("(none)");
}

std::optional<std::string> text_of(const char *text)
{
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

void keep_verdict(const quarn_desc_line *line, void *arg)
{
    static_cast<std::vector<line_verdict> *>(arg)->push_back(
        {line->number, line->verdict, line->reasons, text_of(line->name), text_of(line->text),
         line->same_key_line, text_of(line->same_key_name)});
}

// The verdicts of loading 'path' into 'root' through the descriptor call.
std::vector<line_verdict> verdicts_of(const std::string &path, patricia_root **root,
                                      unsigned flags = 0)
{
    std::vector<line_verdict> found;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(quarn_desc_load_lines(fd, path.c_str(), QUARN_DESC_DESCRIPTIONS, flags, keep_verdict,
                                    &found, root),
              0);
    close(fd);
    return found;
}

// One line of each verdict and reason. The records and the messages are those of desc_load;
// the verdicts come in line order, each with the name and text the record holds or, without
// a record, the line has.
TEST_F(DescStore, HandsOverTheVerdictOfEachLine)
{
    const std::string long_name(70, 'x'), long_text(1100, 'y');
    const std::string head6 = "description ge-0/0/6 ";
    const std::string &path = file("description ge-0/0/0 fine\n"     // 1 accepted
                                   "description  ge-0/0/1 doubled\n" // 2 noted
                                   "description ge-0/0/2\tx tab\n"   // 3 noted
                                   "description ge-0/0/3 crlf\r\n"   // 4 noted
                                   "description " +
                                   long_name + " cut\n" +               // 5 noted
                                   head6 + long_text + "\n" +           // 6 noted
                                   " description ge-0/0/7 leading\n"    // 7 skipped
                                   "description\tge-0/0/8 tab after\n"  // 8 skipped
                                   "description\n"                      // 9 refused
                                   "description ge-0/0/10\n"            // 10 refused
                                   "description ge-00/0/0 same key\n"   // 11 refused
                                   "metadata ge-0/0/12 other keyword\n" // 12 none
                                   "metadata " +
                                   std::string(1100, 'z') +
                                   "\n" // 13 skipped
                                   "description ge-0/0/14 nul" +
                                   std::string(1, '\0') +
                                   "after\n"                          // 14 noted
                                   "description ge-0/0/15 fine too\n" // 15 accepted
                                   "description ge-0/0/0 again\n"     // 16 refused
                                   "description ge-0/0/0 again\n");   // 17 refused, right behind
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::vector<record> loaded = records();
    const std::vector<logged> messages = log.messages;
    desc_clean(root);
    log.messages.clear();

    const std::vector<line_verdict> expected = {
        {2, QUARN_DESC_NOTED, QUARN_DESC_LINE_DOUBLED_SPACE, "", "ge-0/0/1 doubled"},
        {3, QUARN_DESC_NOTED, QUARN_DESC_LINE_TAB_IN_NAME, "ge-0/0/2\tx", "tab"},
        {4, QUARN_DESC_NOTED, QUARN_DESC_LINE_CARRIAGE_RETURN, "ge-0/0/3", "crlf\r"},
        {5, QUARN_DESC_NOTED, QUARN_DESC_LINE_NAME_CUT, long_name.substr(0, DESC_NAME_MAX), "cut"},
        {6, QUARN_DESC_NOTED, QUARN_DESC_LINE_TOO_LONG, "ge-0/0/6",
         long_text.substr(0, 1024 - head6.size())},
        {7, QUARN_DESC_SKIPPED, QUARN_DESC_LINE_LEADING_SPACE, "ge-0/0/7", "leading"},
        {8, QUARN_DESC_SKIPPED, QUARN_DESC_LINE_TAB_AFTER_KEYWORD, "ge-0/0/8", "tab after"},
        {9, QUARN_DESC_REFUSED, QUARN_DESC_LINE_MISSING_NAME, std::nullopt, std::nullopt},
        {10, QUARN_DESC_REFUSED, QUARN_DESC_LINE_MISSING_TEXT, "ge-0/0/10", std::nullopt},
        {11, QUARN_DESC_REFUSED, QUARN_DESC_LINE_SAME_KEY, "ge-00/0/0", "same key", 1, "ge-0/0/0"},
        {13, QUARN_DESC_SKIPPED, QUARN_DESC_LINE_TOO_LONG, std::nullopt, std::nullopt},
        {14, QUARN_DESC_NOTED, QUARN_DESC_LINE_NUL_BYTE, "ge-0/0/14", "nul"},
        {16, QUARN_DESC_REFUSED, QUARN_DESC_LINE_SAME_KEY, "ge-0/0/0", "again", 1, "ge-0/0/0"},
        {17, QUARN_DESC_REFUSED, QUARN_DESC_LINE_SAME_KEY, "ge-0/0/0", "again", 1, "ge-0/0/0"},
    };
    EXPECT_EQ(verdicts_of(path, &root), expected);
    EXPECT_EQ(records(), loaded);
    EXPECT_EQ(log.messages, messages);

    // Asked for, the accepted lines come too, in their places.
    desc_clean(root);
    const std::vector<line_verdict> every = verdicts_of(path, &root, QUARN_DESC_EVERY_LINE);
    ASSERT_EQ(every.size(), expected.size() + 2);
    EXPECT_EQ(every.front(), (line_verdict{1, QUARN_DESC_ACCEPTED, 0, "ge-0/0/0", "fine"}));
    EXPECT_EQ(every[13], (line_verdict{15, QUARN_DESC_ACCEPTED, 0, "ge-0/0/15", "fine too"}));
    EXPECT_EQ(records(), loaded);
}

// A record already in the tree before a load has no line of this load: the verdict names it
// without a line.
TEST_F(DescStore, VerdictOfAKeyFromAnEarlierLoadHasNoLine)
{
    const std::string path = file("description ge-0/0/0 first\n");
    ASSERT_EQ(load("description ge-0/0/0 earlier\n"), 0);
    EXPECT_EQ(verdicts_of(path, &root),
              std::vector<line_verdict>({{1, QUARN_DESC_REFUSED, QUARN_DESC_LINE_SAME_KEY,
                                          "ge-0/0/0", "first", 0, "ge-0/0/0"}}));
}

TEST_F(DescStore, VerdictsOfFailedAllocations)
{
    const std::string path = file("description ge-0/0/0 a\ndescription ge-0/0/1 b\n");
    faults.calloc_failure = 1;
    EXPECT_EQ(verdicts_of(path, &root),
              std::vector<line_verdict>(
                  {{1, QUARN_DESC_REFUSED, QUARN_DESC_LINE_NO_MEMORY, "ge-0/0/0", "a"}}));
    desc_clean(root);
    faults.strdup_failure = 2;
    EXPECT_EQ(verdicts_of(path, &root),
              std::vector<line_verdict>(
                  {{2, QUARN_DESC_NOTED, QUARN_DESC_LINE_NO_MEMORY, "ge-0/0/1", std::nullopt}}));
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", std::nullopt}}));
}

TEST_F(DescStore, VerdictCallRefusesUnknownFlags)
{
    const int fd = open(file("description ge-0/0/0 a\n").c_str(), O_RDONLY | O_CLOEXEC);
    errno = 0;
    EXPECT_EQ(
        quarn_desc_load_lines(fd, "f", QUARN_DESC_DESCRIPTIONS, 0x2, keep_verdict, nullptr, &root),
        -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(records(), std::vector<record>());
    // Without a function it loads as the plain call does.
    EXPECT_EQ(quarn_desc_load_lines(fd, "f", QUARN_DESC_DESCRIPTIONS, 0, nullptr, nullptr, &root),
              0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}}));
    close(fd);
}

// An exact lookup answers only for the name stored; by key, for any name of its key.
TEST_F(DescStore, ExactLookupAndLookupByKey)
{
    ASSERT_EQ(load("description ge-0/0/0 zero\ndescription " + std::string(70, 'x') + " long\n"),
              0);
    const struct {
        const char *name;
        unsigned flags;
        const char *found; // the name of the record found, or null
    } cases[] = {
        {"ge-0/0/0", QUARN_DESC_EXACT, "ge-0/0/0"},
        {"ge-0/0/0", 0, "ge-0/0/0"},
        {"ge-0/0/x", QUARN_DESC_EXACT, nullptr}, // the port reads as 0 in the key
        {"ge-0/0/x", 0, "ge-0/0/0"},
        {"ge-00/0/0", QUARN_DESC_EXACT, nullptr},
        {"ge-0/0/1", 0, nullptr},
    };
    for (const auto &c : cases) {
        const desc_entry *entry = quarn_desc_lookup(root, c.name, c.flags);
        EXPECT_EQ(text_of(desc_getifname(entry)), text_of(c.found)) << c.name << " " << c.flags;
    }
    // A name longer than a record keeps is its first DESC_NAME_MAX characters.
    const std::string longer = std::string(80, 'x');
    EXPECT_NE(quarn_desc_lookup(root, longer.c_str(), QUARN_DESC_EXACT), nullptr);
    EXPECT_EQ(quarn_desc_lookup(nullptr, "ge-0/0/0", QUARN_DESC_EXACT), nullptr);
    for (const auto &[name, flags] : {std::pair<const char *, unsigned>{nullptr, 0}, {"a", 0x2}}) {
        errno = 0;
        EXPECT_EQ(quarn_desc_lookup(root, name, flags), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
}

// The records of a store's current tree, in key order.
std::vector<record> store_records(quarn_desc_store *store)
{
    std::vector<record> found;
    const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
    for (const desc_entry *e = quarn_desc_snapshot_first(snapshot, nullptr); e != nullptr;
         e = quarn_desc_snapshot_next(snapshot, nullptr, e))
        found.emplace_back(desc_getifname(e), text_of(desc_getifdesc(e)));
    quarn_desc_snapshot_release(snapshot);
    return found;
}

// A file of some records with a noted, a skipped and two refused lines among them, so that
// verdicts and messages are kept too.
std::string version_lines(const std::string &mark)
{
    std::string text = "description  noted " + mark +
                       "\n description skipped\n"
                       "description ge-0/0/99\n";
    for (int port = 0; port < 24; ++port)
        text += "description ge-0/0/" + std::to_string(port) + " " + mark + "\n";
    return text + "description ge-00/0/0 same key\n";
}

// A version of a store's file: its text, and the records a load of it gives.
struct file_version {
    std::string text;
    std::vector<record> records;
};

// Reloads 'store', whose file at 'path' holds the text of 'next' and whose tree holds 'before',
// with 'countdown' at each count in turn from 1: each reload fails with ENOMEM, the tree of
// 'before' staying, or gives the records of 'next'. Until a reload outlasts the countdown,
// the store goes back to 'before' for the next count. Returns the reloads that failed.
int reloads_under_each_failure(quarn_desc_store *store, const std::string &path, int &countdown,
                               const file_version &before, const file_version &next)
{
    int failed = 0;
    for (int n = 1;; ++n) {
        countdown = n;
        errno = 0;
        const int result = quarn_desc_store_reload_ex(store, QUARN_DESC_RELOAD_FORCE, nullptr);
        const bool reached = countdown == 0;
        countdown = 0;
        if (result == -1) {
            EXPECT_TRUE(reached) << n;
            EXPECT_EQ(errno, ENOMEM) << n;
            EXPECT_EQ(store_records(store), before.records) << n;
            ++failed;
            continue;
        }
        EXPECT_EQ(result, 0) << n;
        EXPECT_EQ(store_records(store), next.records) << n;
        if (result != 0 || !reached)
            return failed;
        // Back to the version before for the next count.
        std::ofstream(path, std::ios::binary) << before.text;
        EXPECT_EQ(quarn_desc_store_reload_ex(store, QUARN_DESC_RELOAD_FORCE, nullptr), 0);
        std::ofstream(path, std::ios::binary) << next.text;
    }
}

// Each allocation of a store's open and reload fails in turn: each call either gives the
// file's records exactly or fails with ENOMEM, the tree before staying; none throws or
// aborts. Until the countdown outlasts the call, each count meets another allocation.
TEST_F(DescStore, StoreIsAllOrNothingUnderEachFailedAllocation)
{
    const std::string path = file(version_lines("A"));
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::vector<record> first = records();
    int failed_opens = 0;
    for (int n = 1;; ++n) {
        faults.any_allocation_failure = n;
        errno = 0;
        quarn_desc_store *store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
        const bool reached = faults.any_allocation_failure == 0;
        faults.any_allocation_failure = 0;
        if (store == nullptr) {
            EXPECT_TRUE(reached) << n;
            EXPECT_EQ(errno, ENOMEM) << n;
            ++failed_opens;
            continue;
        }
        EXPECT_EQ(store_records(store), first) << n;
        quarn_desc_store_close(store);
        if (!reached)
            break;
    }
    EXPECT_GT(failed_opens, 5);

    quarn_desc_store *store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
    ASSERT_NE(store, nullptr);
    std::ofstream(path, std::ios::binary) << version_lines("B");
    desc_clean(root);
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::vector<record> second = records();
    const int failed_reloads =
        reloads_under_each_failure(store, path, faults.any_allocation_failure,
                                   {version_lines("A"), first}, {version_lines("B"), second});
    EXPECT_GT(failed_reloads, 5);
    quarn_desc_store_close(store);
}

// The lines of a file of 'many_lines' records, each of the text 'mark' and a hundred bytes
// more: records of three blocks and texts of two.
constexpr int many_lines = 30000;
std::string many_blocks_of_lines(const std::string &mark)
{
    const std::string words = " " + mark + std::string(100, 't');
    std::string text;
    for (int unit = 0; unit < many_lines; ++unit)
        text += "description ge-0/0/0." + std::to_string(unit) + words + "\n";
    return text;
}

// A reload of a file of many blocks fails whole with ENOMEM when any block cannot be made, the
// tree before staying, and gives the file's records when every block that it takes is made.
TEST_F(DescStore, ReloadOfManyBlocksIsAllOrNothingUnderEachFailedBlock)
{
    const std::string path = file(many_blocks_of_lines("A"));
    quarn_desc_store *store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
    ASSERT_NE(store, nullptr);
    const std::vector<record> first = store_records(store);
    std::ofstream(path, std::ios::binary) << many_blocks_of_lines("B");
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::vector<record> second = records();
    const int failed_reloads = reloads_under_each_failure(store, path, faults.block_failure,
                                                          {many_blocks_of_lines("A"), first},
                                                          {many_blocks_of_lines("B"), second});
    EXPECT_GE(failed_reloads, 4); // one for each of its blocks: four on i386, five on x86-64
    quarn_desc_store_close(store);
}

// Whether the address space is the program's own: the sanitizers reserve vast ranges of it,
// and valgrind runs the program in its own.
bool address_space_is_ours()
{
#if defined(QUARN_TEST_ASAN) || defined(QUARN_TEST_TSAN)
    return false;
#elif __has_include(<valgrind/valgrind.h>)
    return !RUNNING_ON_VALGRIND;
#else
    return true;
#endif
}

// With the address space capped, stores opened one after another until memory runs out: the
// one that finds none fails with ENOMEM, and nothing aborts (in a child, whose exit tells).
TEST_F(DescStore, StoresOpenedUntilTheAddressSpaceEnds)
{
    if (!address_space_is_ours())
        GTEST_SKIP() << "the address space is the sanitizer's or valgrind's";
    std::string text;
    for (int port = 0; port < 20000; ++port)
        text += "description ge-0/0/" + std::to_string(port) + " a text of some length\n";
    const std::string path = file(text);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{512} << 20;
        setrlimit(RLIMIT_AS, &limit);
        for (int opened = 0; opened < 100000; ++opened) {
            errno = 0;
            if (quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS) == nullptr)
                _exit(errno == ENOMEM && opened > 0 ? 0 : 2);
        }
        _exit(3); // never ran out
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The loaders of the specified calls keep their line-by-line way under each failed
// allocation: a line may be lost or keep no text, the others load, nothing aborts.
TEST_F(DescStore, LoadersSurviveEachFailedAllocation)
{
    const std::string path = file(version_lines("A"));
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::size_t all = records().size();
    for (int n = 1;; ++n) {
        desc_clean(root);
        faults.any_allocation_failure = n;
        const int loaded = desc_load(path.c_str(), &root);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        patricia_root *other = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        std::vector<line_verdict> verdicts;
        const int lines = quarn_desc_load_lines(fd, "f", QUARN_DESC_DESCRIPTIONS, 0, keep_verdict,
                                                &verdicts, &other);
        close(fd);
        const bool reached = faults.any_allocation_failure == 0;
        faults.any_allocation_failure = 0;
        EXPECT_TRUE(loaded == 0 || loaded == -1) << n;
        EXPECT_TRUE(lines == 0 || lines == -1) << n;
        EXPECT_LE(records().size(), all) << n;
        desc_clean(other);
        patricia_root_delete(other);
        if (!reached)
            break;
    }
}

// A file that changes while a reload reads it, rewritten in place or cut short, is read
// again; one that changes at every read is refused with EAGAIN and the tree before stays.
TEST_F(DescStore, ReloadRereadsAFileThatChangesWhileItIsRead)
{
    const std::string path = file("description ge-0/0/0 first\n");
    quarn_desc_store *store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
    ASSERT_NE(store, nullptr);
    faults.change_on_read = path.c_str();
    for (const bool shorten : {false, true}) {
        std::string text;
        for (int port = 0; port < 1000; ++port)
            text += "description ge-0/0/" + std::to_string(port) + " second\n";
        std::ofstream(path, std::ios::binary) << text;
        faults.changed_reads = 1000;
        faults.shorten = shorten;
        errno = 0;
        EXPECT_EQ(quarn_desc_store_reload(store), -1) << shorten;
        EXPECT_EQ(errno, EAGAIN) << shorten;
        EXPECT_EQ(store_records(store), std::vector<record>({{"ge-0/0/0", "first"}})) << shorten;
    }
    // Changed at the first read only: the second read, of the file as it is now, publishes.
    faults.changed_reads = 1;
    EXPECT_EQ(quarn_desc_store_reload(store), 0);
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    EXPECT_EQ(store_records(store), records());
    EXPECT_FALSE(records().empty()); // what the cuts left of the file
    faults.change_on_read = nullptr;
    quarn_desc_store_close(store);
}

// Each version that is no longer current goes exactly when its last holder lets it go, held
// across reloads or not, and the current one when the store closes.
TEST_F(DescStore, EachRetiredTreeGoesWithItsLastHolder)
{
    const std::string path = file("description ge-0/0/0 v1\n");
    quarn_desc_store *store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
    ASSERT_NE(store, nullptr);
    const auto reload_with = [&](const char *text) {
        std::ofstream(path) << "description ge-0/0/0 " << text << "\n";
        ASSERT_EQ(quarn_desc_store_reload(store), 0);
    };
    const int before = trees_deleted;
    const quarn_desc_snapshot *v1 = quarn_desc_store_acquire(store);
    const quarn_desc_snapshot *v1_again = quarn_desc_store_acquire(store);
    reload_with("v2");
    const quarn_desc_snapshot *v2 = quarn_desc_store_acquire(store);
    reload_with("v3");
    EXPECT_EQ(trees_deleted, before); // v1 and v2 are held
    quarn_desc_snapshot_release(v1);
    EXPECT_EQ(trees_deleted, before);
    quarn_desc_snapshot_release(v1_again);
    EXPECT_EQ(trees_deleted, before + 1); // v1, at its last release
    reload_with("v4");
    EXPECT_EQ(trees_deleted, before + 2); // v3, no one held it
    EXPECT_STREQ(desc_getifdesc(quarn_desc_snapshot_lookup(v2, "ge-0/0/0", 0)), "v2");
    quarn_desc_snapshot_release(v2);
    EXPECT_EQ(trees_deleted, before + 3);
    const quarn_desc_snapshot *v4 = quarn_desc_store_acquire(store);
    quarn_desc_store_close(store);
    EXPECT_EQ(trees_deleted, before + 3); // held past the close
    quarn_desc_snapshot_release(v4);
    EXPECT_EQ(trees_deleted, before + 4);
}

TEST_F(DescStore, MissingFileFailsSilentlyAndLeavesTheRoot)
{
    patricia_root *before = root;
    EXPECT_EQ(desc_load("/nonexistent/descriptions", &root), -1);
    EXPECT_EQ(desc_ifmdata_load("/nonexistent/descriptions", &root), -1);
    EXPECT_EQ(root, before);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(DescStore, ReadErrorFailsAndKeepsWhatWasRead)
{
    faults.failing_read_text = "description ge-0/0/0 a\ndescription ge-0/0/1 b\n";
    const std::string &path = file("");
    EXPECT_EQ(desc_load(path.c_str(), &root), -1);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", "b"}}));
    EXPECT_EQ(log.messages,
              std::vector<logged>({{QUARN_LOG_ERR, loader + "read error in " + path +
                                                       " at line 3: " + std::strerror(EIO)}}));

    faults = {};
    log.messages.clear();
    const std::string directory = testing::TempDir();
    EXPECT_EQ(desc_load(directory.c_str(), &root), -1);
    EXPECT_EQ(log.messages,
              std::vector<logged>({{QUARN_LOG_ERR, loader + "read error in " + directory +
                                                       " at line 1: " + std::strerror(EISDIR)}}));
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(DescStore, FailedRootInitFailsTheLoad)
{
    faults.root_init_fails = true;
    patricia_root *mine = root;
    root = nullptr;
    EXPECT_EQ(load("description ge-0/0/0 a\n"), -1);
    EXPECT_EQ(root, nullptr);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].level, QUARN_LOG_EMERG); // the null root pointer, reported first
    EXPECT_EQ(log.messages[1], (logged{QUARN_LOG_DEBUG, loader + "patricia root init failed"}));
    root = mine;
}

// A tree of another key geometry that holds records is refused by the tree library; the
// caller keeps its pointer and its records.
TEST_F(DescStore, RefusedRootKeepsTheCallersTree)
{
    struct small_record {
        patricia_node node;
        char key[8];
    } held{};
    patricia_root *other = patricia_root_init(nullptr, false, 8, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(patricia_add(other, &held.node));

    patricia_root *pointer = other;
    EXPECT_EQ(desc_load(file("description ge-0/0/0 a\n").c_str(), &pointer), -1);
    EXPECT_EQ(pointer, other);
    EXPECT_EQ(patricia_find_next(other, nullptr), &held.node);
    EXPECT_EQ(log.messages,
              std::vector<logged>({{QUARN_LOG_DEBUG, loader + "patricia root init failed"}}));

    ASSERT_TRUE(patricia_delete(other, &held.node));
    patricia_root_delete(other);
}

TEST_F(DescStore, ReportsANullRootPointerAndLoadsOn)
{
    patricia_root *mine = root;
    root = nullptr;
    errno = 0;
    ASSERT_EQ(load("description ge-0/0/0 a\n"), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}}));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].level, QUARN_LOG_EMERG);
    EXPECT_TRUE(std::regex_match(
        log.messages[0].message,
        std::regex(
            R"(/.*/ifinfo_desc\.cpp:[1-9][0-9]*: insist '\*attrib_root != NULL' failed: .+)")))
        << log.messages[0].message;
    desc_clean(root);
    patricia_root_delete(root);
    root = mine;
}

// Without the address of a root pointer there is nowhere to keep a tree: the load is refused.
TEST_F(DescStore, RefusesANullRootAddress)
{
    EXPECT_EQ(
        attrib_load_internal("description", file("description ge-0/0/0 a\n").c_str(), nullptr), -1);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].level, QUARN_LOG_EMERG);
    EXPECT_NE(log.messages[0].message.find(": insist 'attrib_root != NULL' failed: "),
              std::string::npos)
        << log.messages[0].message;
}

TEST_F(DescStore, CleanStopsAtARecordTheTreeWillNotGiveUp)
{
    ASSERT_EQ(load("description ge-0/0/1 b\ndescription ge-0/0/0 a\n"), 0);
    faults.delete_fails = true;
    desc_clean(root);
    EXPECT_EQ(
        log.messages,
        std::vector<logged>({{QUARN_LOG_ERR, "can't delete interface description for ge-0/0/0"}}));
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", "b"}}));
}

} // namespace

// Writes 'content' into a new pipe from a thread of its own and returns the reading end.
int pipe_of(const std::string &content)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    std::thread([content, write_end = ends[1]] {
        for (size_t done = 0; done < content.size();) {
            const ssize_t n = write(write_end, content.data() + done, content.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(write_end);
    }).detach();
    return ends[0];
}

// A descriptor reads as the path does: same records, same messages with the given name, and
// the caller's descriptor stays open.
TEST_F(DescStore, LoadsFromADescriptorAsFromAPath)
{
    // Long enough that the pipe hands it over in several reads.
    const std::string long_text(100000, 'x');
    const std::string content =
        "description ge-0/0/1 b\nmetadata ge-0/0/0 m\ndescription ge-0/0/0\n" + long_text +
        "\ndescription ge-0/0/0 a\n";
    const int fd = pipe_of(content);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(quarn_desc_load_fd(fd, "standard input", QUARN_DESC_DESCRIPTIONS, &root), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "a"}, {"ge-0/0/1", "b"}}));
    EXPECT_EQ(log.messages,
              std::vector<logged>(
                  {{QUARN_LOG_DEBUG,
                    loader + "missing interface description in standard input at line 3"},
                   {QUARN_LOG_WARNING, loader + "line too long in standard input at line 4"}}));
    EXPECT_EQ(fcntl(fd, F_GETFD), 0) << "the caller's descriptor is closed";
    close(fd);

    desc_clean(root);
    const int metadata = open(file(content).c_str(), O_RDONLY);
    ASSERT_EQ(quarn_desc_load_fd(metadata, "m", QUARN_DESC_METADATA, &root), 0);
    EXPECT_EQ(records(), std::vector<record>({{"ge-0/0/0", "m"}}));
    close(metadata);
}

TEST_F(DescStore, DescriptorLoadFailuresSetErrno)
{
    const int directory = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const struct {
        int fd;
        const char *name;
        int kind;
        bool root_address;
        int error;
    } cases[] = {
        {directory, "d", QUARN_DESC_DESCRIPTIONS, true, EISDIR},
        {-1, "closed", QUARN_DESC_DESCRIPTIONS, true, EBADF},
        {directory, "d", 0, true, EINVAL},
        {directory, "d", QUARN_DESC_METADATA + 1, true, EINVAL},
        {directory, nullptr, QUARN_DESC_DESCRIPTIONS, true, EINVAL},
        {directory, "d", QUARN_DESC_DESCRIPTIONS, false, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(quarn_desc_load_fd(c.fd, c.name, c.kind, c.root_address ? &root : nullptr), -1);
        EXPECT_EQ(errno, c.error) << "fd " << c.fd << " kind " << c.kind;
    }
    close(directory);
}

namespace
{

// A tree of the library's own loaded from 'path', its verdicts into 'verdicts'.
quarn_desc_tree *owned_tree_of(const std::string &path, std::vector<line_verdict> *verdicts,
                               unsigned flags = 0)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    quarn_desc_tree *tree =
        quarn_desc_tree_load(fd, "f", QUARN_DESC_DESCRIPTIONS, flags,
                             verdicts != nullptr ? keep_verdict : nullptr, verdicts);
    close(fd);
    return tree;
}

std::vector<record> walked_records(const quarn_desc_tree *tree)
{
    std::vector<record> found;
    for (const desc_entry *e = quarn_desc_tree_first(tree, nullptr); e != nullptr;
         e = quarn_desc_tree_next(tree, nullptr, e))
        found.emplace_back(desc_getifname(e), text_of(desc_getifdesc(e)));
    return found;
}

// The listing of a tree's records in one call: names and texts behind each other in key
// order, a zero byte behind each, as its walk visits them; the bytes it takes when it does
// not fit.
TEST_F(DescStore, OwnedTreeWritesItsListingAsItsWalkVisits)
{
    quarn_desc_tree *tree = owned_tree_of(
        file("description ge-0/1/0 b\ndescription ge-0/0/0 a text\ndescription ae0 \n"), nullptr);
    ASSERT_NE(tree, nullptr);
    static constexpr char listed[] = "ge-0/0/0\0a text\0ge-0/1/0\0b\0ae0\0"; // and its NUL
    const std::string whole(listed, sizeof listed);
    size_t needed = 0;
    EXPECT_EQ(quarn_desc_tree_text(tree, nullptr, nullptr, 0, &needed), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(needed, whole.size());
    std::string out(whole.size(), '#');
    EXPECT_EQ(quarn_desc_tree_text(tree, nullptr, out.data(), out.size(), &needed), 0);
    EXPECT_EQ(out, whole);
    EXPECT_EQ(quarn_desc_tree_text(tree, "0/1", out.data(), out.size(), &needed), 0);
    EXPECT_EQ(out.substr(0, needed), whole.substr(16, 11)); // ge-0/1/0 and its text
    const struct {
        const quarn_desc_tree *tree;
        const char *place;
        bool out_given;
        size_t *needed;
        int result, error;
    } cases[] = {
        {nullptr, nullptr, true, &needed, 0, 0}, // no records: nothing written
        {tree, "0/0/0/0", true, &needed, -1, EINVAL},
        {tree, nullptr, true, nullptr, -1, EINVAL},
        {tree, nullptr, false, &needed, -1, EINVAL}, // a size without a buffer
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(quarn_desc_tree_text(c.tree, c.place, c.out_given ? out.data() : nullptr,
                                       out.size(), c.needed),
                  c.result)
            << (c.place != nullptr ? c.place : "(whole)");
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(needed, 0u);
    quarn_desc_tree_free(tree);
}

// A line refused for the key of the line before it gives its record and text back: a file
// of one name over and over takes no more memory than its first line. Names all different
// fill block after block.
TEST_F(DescStore, OwnedTreeKeepsNothingOfALineRefusedForTheKeyBeforeIt)
{
    constexpr int lines = 60000; // records of 4 MiB or more, were each kept
    std::string same, different;
    for (int i = 0; i < lines; ++i) {
        same += "description ge-0/0/0 the same text\n";
        different += "description ge-0/0/0." + std::to_string(i) + " the same text\n";
    }
    const auto blocks_of = [&](const std::string &text) {
        blocks_made = 0;
        quarn_desc_tree *tree = owned_tree_of(file(text), nullptr);
        EXPECT_NE(tree, nullptr);
        quarn_desc_tree_free(tree);
        return blocks_made.load();
    };
    EXPECT_EQ(blocks_of(same), 2); // one of records, one of texts
    EXPECT_GT(blocks_of(different), 2);
}

// A file that names each interface several times, far apart, loads into a tree of no more
// blocks than the file of each name once gives, with the records of each name's first line:
// the records of the lines refused for a key met earlier do not stay for the tree's life.
TEST_F(DescStore, OwnedTreeKeepsNoRecordOfALineRefusedForAKeyMetEarlier)
{
    const auto round = [](int n) {
        std::string text;
        for (int unit = 0; unit < 20000; ++unit)
            text += "description ge-0/0/0." + std::to_string(unit) + " round " + std::to_string(n) +
                    "\n";
        return text;
    };
    const auto loaded = [&](const std::string &text, std::vector<record> &records) {
        quarn_desc_tree *tree = owned_tree_of(file(text), nullptr);
        EXPECT_NE(tree, nullptr);
        records = walked_records(tree);
        const size_t blocks = live_block_count();
        quarn_desc_tree_free(tree);
        return blocks;
    };
    const size_t before = live_block_count();
    std::vector<record> once, thrice;
    const size_t once_blocks = loaded(round(0), once);
    EXPECT_LE(loaded(round(0) + round(1) + round(2), thrice), once_blocks);
    EXPECT_EQ(thrice, once);
    EXPECT_EQ(once.size(), 20000u);
    EXPECT_EQ(live_block_count(), before);
}

// A tree of a file of many blocks, whose later blocks a thread of its own makes ahead while
// the load fills the one before, does without what a block that could not be made had room
// for: a line whose record it was is refused, one whose text it was is noted and kept without
// its text, each for no memory. It holds every other line's record as the file gives it.
TEST_F(DescStore, OwnedTreeOfManyBlocksLosesOnlyWhatAFailedBlockHeld)
{
    const std::string path = file(many_blocks_of_lines("A"));
    int losing_counts = 0;
    for (int n = 1;; ++n) {
        std::vector<line_verdict> verdicts;
        faults.block_failure = n;
        quarn_desc_tree *tree = owned_tree_of(path, &verdicts);
        const bool reached = faults.block_failure == 0;
        faults.block_failure = 0;
        ASSERT_NE(tree, nullptr) << n;
        std::set<std::string> lost, textless;
        for (const line_verdict &v : verdicts) {
            EXPECT_EQ(v.reasons, QUARN_DESC_LINE_NO_MEMORY) << v;
            EXPECT_TRUE(v.verdict == QUARN_DESC_REFUSED || v.verdict == QUARN_DESC_NOTED) << v;
            (v.verdict == QUARN_DESC_REFUSED ? lost : textless).insert(v.name.value_or(""));
        }
        const std::vector<record> held = walked_records(tree);
        quarn_desc_tree_free(tree);
        EXPECT_EQ(held.size() + lost.size(), size_t{many_lines}) << n;
        for (const record &r : held) {
            EXPECT_EQ(lost.count(r.first), 0u) << n << " " << r.first;
            EXPECT_EQ(r.second.has_value(), textless.count(r.first) == 0) << n << " " << r.first;
        }
        losing_counts += verdicts.empty() ? 0 : 1;
        if (!reached)
            break;
    }
    // Each block the load takes: past those it makes itself, one made ahead at least.
    EXPECT_GE(losing_counts, static_cast<int>(desc_block_maker::ahead_from) + 2);
}

// A tree of the library's own holds what the loader puts into a root of the caller's, with
// the same verdicts and messages, and its lookups answer as quarn_desc_lookup does on it.
TEST_F(DescStore, OwnedTreeLoadsAsTheCallersRoot)
{
    const std::string &path = file(version_lines("A") + "description ge-0/0/3 again\n" +
                                   "description " + std::string(70, 'n') + " cut\n");
    for (const unsigned flags : {0u, QUARN_DESC_EVERY_LINE}) {
        std::vector<line_verdict> expected;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(quarn_desc_load_lines(fd, "f", QUARN_DESC_DESCRIPTIONS, flags, keep_verdict,
                                        &expected, &root),
                  0);
        close(fd);
        const std::vector<logged> messages = log.messages;
        log.messages.clear();
        std::vector<line_verdict> verdicts;
        quarn_desc_tree *tree = owned_tree_of(path, &verdicts, flags);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(verdicts, expected);
        EXPECT_EQ(log.messages, messages);
        EXPECT_EQ(records_in(quarn_desc_tree_root(tree)), records());
        EXPECT_EQ(walked_records(tree), records());
        for (const std::string &name :
             {std::string("ge-0/0/3"), std::string("ge-00/0/3"), std::string("ge-0/0/99"),
              std::string("noted"), std::string(70, 'n'), std::string("xe-0/0/0")}) {
            for (const unsigned lookup : {0u, QUARN_DESC_EXACT}) {
                const desc_entry *in_root = quarn_desc_lookup(root, name.c_str(), lookup);
                const desc_entry *in_tree = quarn_desc_tree_lookup(tree, name.c_str(), lookup);
                ASSERT_EQ(in_root == nullptr, in_tree == nullptr) << name << " " << lookup;
                if (in_root != nullptr) {
                    EXPECT_STREQ(desc_getifname(in_tree), desc_getifname(in_root)) << name;
                }
            }
        }
        quarn_desc_tree_free(tree);
        desc_clean(root);
        log.messages.clear();
    }
}

// A line refused for a key that an earlier run put into a tree of the library's own names the
// line of that key's record, as the caller's root does: records over several blocks of the
// arena, lines between them that make none, records given back and their room taken by the
// next line's.
TEST_F(DescStore, OwnedTreeNamesTheLineOfTheRecordThatHoldsAKey)
{
    constexpr int names = 40000; // records of more than one block
    std::string lines;
    for (int i = 0; i < names; ++i) {
        const std::string line = "description ge-" + std::to_string(i / 400) + "/" +
                                 std::to_string(i / 20 % 20) + "/" + std::to_string(i % 20) +
                                 " text " + std::to_string(i) + "\n";
        lines += line;
        if (i % 7 == 0)
            lines += "# no record\n";
        if (i % 11 == 0)
            lines += line; // refused for the key before: its record given back
        if (i % 13 == 0 && i >= 5000)
            lines += "description ge-" + std::to_string((i - 5000) / 400) + "/" +
                     std::to_string((i - 5000) / 20 % 20) + "/" + std::to_string(i % 20) +
                     " again\n";
    }
    const std::string &path = file(lines);
    const std::vector<line_verdict> expected = verdicts_of(path, &root);
    std::vector<line_verdict> verdicts;
    quarn_desc_tree *tree = owned_tree_of(path, &verdicts);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(verdicts, expected);
    EXPECT_GT(std::count_if(verdicts.begin(), verdicts.end(),
                            [](const line_verdict &v) { return v.same_key_line > 20000; }),
              0);
    quarn_desc_tree_free(tree);
}

// Many records, some lines repeated so that they go into the tree in several runs: every
// name is found through the index, names of no record are not, and the walk is the tree's
// key order. A record taken out through the root changes the tree behind the index, and the
// tree answers from then on.
TEST_F(DescStore, OwnedTreeIndexFindsEveryRecordUntilTheTreeChanges)
{
    std::vector<std::string> names;
    std::string text;
    for (int fpc = 0; fpc < 20; ++fpc) {
        for (int port = 0; port < 500; ++port) {
            names.push_back((port % 2 != 0 ? "xe-" : "ge-") + std::to_string(fpc) + "/0/" +
                            std::to_string(port * 7919 % 500));
            text += "description " + names.back() + " t" + std::to_string(port) + "\n";
            if (port % 97 == 0) // a repeat right behind ends a run
                text += "description " + names.back() + " again\n";
        }
    }
    quarn_desc_tree *tree = owned_tree_of(file(text), nullptr);
    ASSERT_NE(tree, nullptr);
    patricia_root *tree_root = quarn_desc_tree_root(tree);
    EXPECT_EQ(walked_records(tree), records_in(tree_root));
    for (const std::string &name : names) {
        const desc_entry *found = quarn_desc_tree_lookup(tree, name.c_str(), QUARN_DESC_EXACT);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(desc_getifname(found), name);
        EXPECT_EQ(quarn_desc_tree_lookup(tree, ("x" + name).c_str(), 0), nullptr) << name;
    }
    const desc_entry *gone = quarn_desc_tree_lookup(tree, names[5].c_str(), 0);
    ASSERT_TRUE(patricia_delete(tree_root, const_cast<patricia_node *>(&gone->node)));
    EXPECT_EQ(quarn_desc_tree_lookup(tree, names[5].c_str(), 0), nullptr);
    EXPECT_NE(quarn_desc_tree_lookup(tree, names[6].c_str(), 0), nullptr);
    EXPECT_EQ(walked_records(tree), records_in(tree_root));
    EXPECT_EQ(walked_records(tree).size(), names.size() - 1);
    quarn_desc_tree_free(tree);
}

TEST_F(DescStore, OwnedTreeLoadFailuresSetErrno)
{
    const int directory = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const struct {
        int fd;
        const char *name;
        int kind;
        unsigned flags;
        int error;
    } cases[] = {
        {directory, "d", QUARN_DESC_DESCRIPTIONS, 0, EISDIR},
        {-1, "closed", QUARN_DESC_DESCRIPTIONS, 0, EBADF},
        {directory, "d", QUARN_DESC_METADATA + 1, 0, EINVAL},
        {directory, nullptr, QUARN_DESC_DESCRIPTIONS, 0, EINVAL},
        {directory, "d", QUARN_DESC_DESCRIPTIONS, 0x2, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(quarn_desc_tree_load(c.fd, c.name, c.kind, c.flags, nullptr, nullptr), nullptr);
        EXPECT_EQ(errno, c.error) << "fd " << c.fd << " kind " << c.kind;
    }
    close(directory);
    errno = ERANGE;
    EXPECT_EQ(quarn_desc_tree_root(nullptr), nullptr);
    EXPECT_EQ(quarn_desc_tree_lookup(nullptr, "ge-0/0/0", 0), nullptr);
    quarn_desc_tree_free(nullptr);
    EXPECT_EQ(errno, ERANGE);
}

// The loads of trees of the library's own keep their line-by-line way under each failed
// allocation, as the specified loaders do: a tree holds some of the lines, each of its
// records found by its name; or there is no tree, with ENOMEM. Nothing aborts.
TEST_F(DescStore, OwnedTreeSurvivesEachFailedAllocation)
{
    const std::string path = file(version_lines("A"));
    ASSERT_EQ(desc_load(path.c_str(), &root), 0);
    const std::size_t all = records().size();
    for (int n = 1;; ++n) {
        faults.any_allocation_failure = n;
        errno = 0;
        quarn_desc_tree *tree = owned_tree_of(path, nullptr);
        const bool reached = faults.any_allocation_failure == 0;
        faults.any_allocation_failure = 0;
        if (tree == nullptr) {
            EXPECT_TRUE(reached) << n;
            EXPECT_EQ(errno, ENOMEM) << n;
            continue;
        }
        const std::vector<record> held = walked_records(tree);
        EXPECT_LE(held.size(), all) << n;
        for (const record &r : held)
            EXPECT_NE(quarn_desc_tree_lookup(tree, r.first.c_str(), QUARN_DESC_EXACT), nullptr)
                << n << " " << r.first;
        quarn_desc_tree_free(tree);
        if (!reached)
            break;
    }
}

} // namespace

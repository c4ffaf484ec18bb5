// The reloading description store: snapshots that keep one version of the file while others
// are published, reloads that fail or find nothing new, and closing with snapshots held.

#include <quarn/interface_util.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// One version of a description file: 'count' ports of FPC 0, each with the text 'mark'.
std::string version_text(int count, const std::string &mark)
{
    std::string text;
    for (int port = 0; port < count; ++port)
        text += "description ge-0/0/" + std::to_string(port) + " " + mark + "\n";
    return text;
}

class DescSnapshots : public testing::Test
{
  protected:
    void TearDown() override
    {
        quarn_desc_store_close(store);
        std::remove(path.c_str());
        rmdir(path.c_str());
    }

    void write(const std::string &content) const { std::ofstream(path) << content; }

    void open(const std::string &content)
    {
        write(content);
        store = quarn_desc_store_open(path.c_str(), QUARN_DESC_DESCRIPTIONS);
        ASSERT_NE(store, nullptr) << std::strerror(errno);
    }

    // The text that the store's current tree has for 'name', or "none".
    std::string current_text(const char *name) const
    {
        const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
        const char *text = desc_if(name, quarn_desc_snapshot_root(snapshot));
        std::string found = text != nullptr ? text : "none";
        quarn_desc_snapshot_release(snapshot);
        return found;
    }

    const std::string path = testing::TempDir() + "desc_snapshots_" + std::to_string(getpid());
    quarn_desc_store *store = nullptr;
};

// "LINE:REASONS:NAME" of each verdict a snapshot hands over.
std::vector<std::string> lines_of(const quarn_desc_snapshot *snapshot)
{
    std::vector<std::string> found;
    const auto keep = [](const quarn_desc_line *line, void *arg) {
        static_cast<std::vector<std::string> *>(arg)->push_back(
            std::to_string(line->number) + ":" + std::to_string(line->reasons) + ":" +
            (line->name != nullptr ? line->name : "-"));
    };
    EXPECT_EQ(quarn_desc_snapshot_lines(snapshot, keep, &found), 0);
    return found;
}

// Each version keeps the verdicts of the load that made it, whatever is published after it.
TEST_F(DescSnapshots, EachVersionKeepsTheVerdictsOfItsLoad)
{
    open("description ge-0/0/0 a\ndescription\ndescription ge-00/0/0 b\n");
    const quarn_desc_snapshot *first = quarn_desc_store_acquire(store);
    const std::vector<std::string> first_lines = {
        "2:" + std::to_string(QUARN_DESC_LINE_MISSING_NAME) + ":-",
        "3:" + std::to_string(QUARN_DESC_LINE_SAME_KEY) + ":ge-00/0/0"};
    EXPECT_EQ(lines_of(first), first_lines);

    write("description ge-0/0/1 c\n description ge-0/0/2 d\n");
    ASSERT_EQ(quarn_desc_store_reload(store), 0);
    const quarn_desc_snapshot *second = quarn_desc_store_acquire(store);
    EXPECT_EQ(lines_of(second),
              std::vector<std::string>(
                  {"2:" + std::to_string(QUARN_DESC_LINE_LEADING_SPACE) + ":ge-0/0/2"}));
    EXPECT_EQ(lines_of(first), first_lines);
    quarn_desc_snapshot_release(first);
    quarn_desc_snapshot_release(second);

    errno = 0;
    EXPECT_EQ(quarn_desc_snapshot_lines(
                  nullptr, [](const quarn_desc_line *, void *) {}, nullptr),
              -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(DescSnapshots, OpenFailuresSetErrno)
{
    write("description ge-0/0/0 a\n");
    const struct {
        const char *path;
        int kind;
        int error;
    } cases[] = {
        {"/nonexistent/descriptions", QUARN_DESC_DESCRIPTIONS, ENOENT},
        {"/", QUARN_DESC_DESCRIPTIONS, EISDIR},
        {nullptr, QUARN_DESC_DESCRIPTIONS, EINVAL},
        {path.c_str(), 0, EINVAL},
        {path.c_str(), QUARN_DESC_METADATA + 1, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(quarn_desc_store_open(c.path, c.kind), nullptr) << c.path << " " << c.kind;
        EXPECT_EQ(errno, c.error) << c.path << " " << c.kind;
    }
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(quarn_desc_store_acquire(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(quarn_desc_snapshot_root(nullptr), nullptr);
    quarn_desc_snapshot_release(nullptr);
    quarn_desc_store_close(nullptr);
}

TEST_F(DescSnapshots, MetadataStoreTakesMetadataLines)
{
    write("description ge-0/0/0 d\nmetadata ge-0/0/0 m\n");
    store = quarn_desc_store_open(path.c_str(), QUARN_DESC_METADATA);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(current_text("ge-0/0/0"), "m");
}

TEST_F(DescSnapshots, ReloadPublishesAChangedFileAndKeepsHeldSnapshots)
{
    open("description ge-0/0/0 first\n");
    EXPECT_EQ(quarn_desc_store_reload(store), 1); // unchanged
    const quarn_desc_snapshot *held = quarn_desc_store_acquire(store);

    write("description ge-0/0/0 second version\n");
    EXPECT_EQ(quarn_desc_store_reload(store), 0);
    EXPECT_EQ(current_text("ge-0/0/0"), "second version");
    EXPECT_STREQ(desc_if("ge-0/0/0", quarn_desc_snapshot_root(held)), "first");
    quarn_desc_snapshot_release(held);
    EXPECT_EQ(quarn_desc_store_reload(store), 1);
}

TEST_F(DescSnapshots, FailedReloadKeepsTheCurrentTree)
{
    open("description ge-0/0/0 kept\n");
    std::remove(path.c_str());
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload(store), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(current_text("ge-0/0/0"), "kept");

    ASSERT_EQ(mkdir(path.c_str(), 0700), 0); // opens, then fails to read
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload(store), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(current_text("ge-0/0/0"), "kept");
    ASSERT_EQ(rmdir(path.c_str()), 0);

    if (geteuid() != 0) { // root reads the file whatever its mode
        write("description ge-0/0/0 unreadable\n");
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        errno = 0;
        EXPECT_EQ(quarn_desc_store_reload(store), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(current_text("ge-0/0/0"), "kept");
    }
}

// Snapshots outlive the store's close; the last release frees store and trees (the
// sanitizers and memcheck see a leak or a use after free).
TEST_F(DescSnapshots, CloseWithSnapshotsHeld)
{
    open("description ge-0/0/0 one\n");
    const quarn_desc_snapshot *first = quarn_desc_store_acquire(store);
    write("description ge-0/0/0 two!\n");
    ASSERT_EQ(quarn_desc_store_reload(store), 0);
    const quarn_desc_snapshot *second = quarn_desc_store_acquire(store);
    quarn_desc_store_close(store);
    store = nullptr;
    EXPECT_STREQ(desc_if("ge-0/0/0", quarn_desc_snapshot_root(second)), "two!");
    quarn_desc_snapshot_release(second);
    EXPECT_STREQ(desc_if("ge-0/0/0", quarn_desc_snapshot_root(first)), "one");
    quarn_desc_snapshot_release(first);
}

// Readers check that each snapshot answers from one version of the file (its count of
// records and one text throughout) while the file alternates between two versions.
TEST_F(DescSnapshots, EverySnapshotAnswersFromOneVersion)
{
    const std::string versions[] = {version_text(40, "A"), version_text(48, "BB")};
    open(versions[0]);
    std::atomic<bool> done{false};
    std::atomic<long> mixed{0}, checks{0};

    const auto reader = [&] {
        while (!done.load()) {
            const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
            patricia_root *root = quarn_desc_snapshot_root(snapshot);
            const std::string mark = desc_if("ge-0/0/7", root);
            const int expected = mark == "A" ? 40 : 48;
            int count = 0;
            for (const desc_entry *e = quarn_desc_first(root, "0/0"); e != nullptr;
                 e = quarn_desc_next(root, "0/0", e), ++count)
                mixed += desc_getifdesc(e) != mark;
            const char *last = desc_if(("ge-0/0/" + std::to_string(expected - 1)).c_str(), root);
            mixed += count != expected || last == nullptr || last != mark;
            ++checks;
            quarn_desc_snapshot_release(snapshot);
            std::this_thread::yield(); // lets the reloading thread run where threads take turns
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back(reader);
    int published = 0;
    for (int round = 1; round <= 2000; ++round) {
        write(versions[round % 2]);
        published += quarn_desc_store_reload(store) == 0;
    }
    done = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(published, 2000);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(checks.load(), 0);
}

} // namespace

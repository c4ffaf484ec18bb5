// The reloading description store: snapshots that keep one version of the file while others
// are published, reloads that fail or find nothing new, and closing with snapshots held.

#include "sanitizers.h"

#include <quarn/interface_util.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <quarn/log_trace.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

    // Puts a new file with 'content' in place of the store's by renaming it there, as a
    // file a store reads is to be replaced.
    void replace(const std::string &content, int writer) const
    {
        const std::string next = path + ".new" + std::to_string(writer);
        std::ofstream(next) << content;
        ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    }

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

// Whatever stands at the store's path, a reload neither hangs nor reads without end: a FIFO
// with no writer, a link to /dev/zero, a socket and a directory are refused, and the tree
// before stays.
TEST_F(DescSnapshots, ReloadRefusesWhatIsNotARegularFile)
{
    open("description ge-0/0/0 kept\n");
    const auto refused = [this](int error, const char *what) {
        errno = 0;
        EXPECT_EQ(quarn_desc_store_reload(store), -1) << what;
        EXPECT_EQ(errno, error) << what;
        EXPECT_EQ(current_text("ge-0/0/0"), "kept") << what;
        std::remove(path.c_str());
    };
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    refused(EINVAL, "FIFO");
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    refused(EINVAL, "/dev/zero");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    refused(ENXIO, "socket"); // a socket does not open
    close(listener);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload(store), -1);
    EXPECT_EQ(errno, EISDIR);
    rmdir(path.c_str());
    errno = 0;
    EXPECT_EQ(quarn_desc_store_open("/dev/zero", QUARN_DESC_DESCRIPTIONS), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// A rewrite that keeps size and modification time still changes the file's change time; and
// a forced reload loads a file that looks unchanged.
TEST_F(DescSnapshots, RewriteKeepingSizeAndTimeIsSeenAndForceReloads)
{
    open("description ge-0/0/0 aaaa\n");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    write("description ge-0/0/0 bbbb\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(quarn_desc_store_reload(store), 0);
    EXPECT_EQ(current_text("ge-0/0/0"), "bbbb");

    EXPECT_EQ(quarn_desc_store_reload(store), 1);
    const quarn_desc_snapshot *held = quarn_desc_store_acquire(store);
    EXPECT_EQ(quarn_desc_store_reload_ex(store, QUARN_DESC_RELOAD_FORCE, nullptr), 0);
    const quarn_desc_snapshot *forced = quarn_desc_store_acquire(store);
    EXPECT_NE(quarn_desc_snapshot_root(forced), quarn_desc_snapshot_root(held)); // a new tree
    quarn_desc_snapshot_release(held);
    quarn_desc_snapshot_release(forced);
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload_ex(store, 0x2, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

// The figures of a reload: records and the lines of each verdict with the first of each; a
// reload of an unchanged file gives those of the current tree.
TEST_F(DescSnapshots, ReloadReportsItsFigures)
{
    open("description ge-0/0/0 a\n");
    write("description ge-0/0/0 a\n"
          "description  ge-0/0/1 noted\n"
          " description ge-0/0/2 skipped\n"
          "description ge-0/0/3\n"
          "description ge-0/0/4 b\n"
          "description ge-00/0/0 same key\n");
    quarn_desc_reload_stats stats{};
    stats.size = sizeof stats;
    ASSERT_EQ(quarn_desc_store_reload_ex(store, 0, &stats), 0);
    const auto figures = [](const quarn_desc_reload_stats &s) {
        return std::vector<uint64_t>{s.records,       s.noted,   s.first_noted,  s.skipped,
                                     s.first_skipped, s.refused, s.first_refused};
    };
    const std::vector<uint64_t> expected = {3, 1, 2, 1, 3, 2, 4};
    EXPECT_EQ(figures(stats), expected);
    quarn_desc_reload_stats again{};
    again.size = sizeof again;
    EXPECT_EQ(quarn_desc_store_reload_ex(store, 0, &again), 1);
    EXPECT_EQ(figures(again), expected);
    again.size = sizeof again - 1;
    errno = 0;
    EXPECT_EQ(quarn_desc_store_reload_ex(store, 0, &again), -1);
    EXPECT_EQ(errno, EINVAL);
}

// A snapshot released once too often changes nothing: the tree stays for its other holders.
TEST_F(DescSnapshots, ReleaseBeyondTheAcquiresIsRefused)
{
    open("description ge-0/0/0 a\n");
    const quarn_desc_snapshot *mine = quarn_desc_store_acquire(store);
    const quarn_desc_snapshot *other = quarn_desc_store_acquire(store);
    quarn_desc_snapshot_release(mine);
    quarn_desc_snapshot_release(other);
    errno = 0;
    quarn_desc_snapshot_release(mine);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(current_text("ge-0/0/0"), "a");
    const quarn_desc_snapshot *held = quarn_desc_store_acquire(store);
    write("description ge-0/0/0 b\n");
    ASSERT_EQ(quarn_desc_store_reload(store), 0);
    quarn_desc_snapshot_release(held); // the last: the old tree goes
    errno = 0;
    quarn_desc_snapshot_release(nullptr);
    EXPECT_EQ(errno, 0);
}

TEST_F(DescSnapshots, SnapshotCallsReadItsTree)
{
    open("description ge-0/0/0 zero\ndescription ge-0/0/1 one\ndescription ae0 bundle\n");
    const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
    EXPECT_STREQ(desc_getifdesc(quarn_desc_snapshot_lookup(snapshot, "ge-0/0/1", QUARN_DESC_EXACT)),
                 "one");
    EXPECT_EQ(quarn_desc_snapshot_lookup(snapshot, "ge-0/0/x", QUARN_DESC_EXACT), nullptr);
    std::vector<std::string> walked, cursor;
    const auto keep = [](const desc_entry *e, void *arg) {
        static_cast<std::vector<std::string> *>(arg)->push_back(desc_getifname(e));
        return 0;
    };
    EXPECT_EQ(quarn_desc_snapshot_walk(snapshot, "0/0", keep, &walked), 0);
    for (const desc_entry *e = quarn_desc_snapshot_first(snapshot, "0/0"); e != nullptr;
         e = quarn_desc_snapshot_next(snapshot, "0/0", e))
        cursor.push_back(desc_getifname(e));
    const std::vector<std::string> expected = {"ge-0/0/0", "ge-0/0/1"};
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(cursor, expected);
    quarn_desc_snapshot_release(snapshot);
    errno = 0;
    EXPECT_EQ(quarn_desc_snapshot_lookup(nullptr, "ge-0/0/0", 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(quarn_desc_snapshot_walk(nullptr, nullptr, keep, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(quarn_desc_snapshot_first(nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// A log sink that the loader's messages reach may call the store: the messages are given once
// the reload holds no lock.
TEST_F(DescSnapshots, SinkMayCallTheStore)
{
    open("description ge-0/0/0 a\n");
    struct call {
        quarn_desc_store *store;
        int nested = 0;
        int result = 2;
    } sink_call{store};
    logging_set_sink(
        [](int, const char *, void *arg) {
            auto *c = static_cast<call *>(arg);
            if (c->nested++ == 0)
                c->result = quarn_desc_store_reload(c->store);
        },
        &sink_call);
    write("description ge-0/0/0 " + std::string(1100, 'x') + "\n"); // "line too long"
    EXPECT_EQ(quarn_desc_store_reload(store), 0);
    logging_set_sink(nullptr, nullptr);
    EXPECT_GE(sink_call.nested, 1);
    EXPECT_EQ(sink_call.result, 1); // the file the outer reload had just loaded
}

// Close does not wait for a reload that reads on another thread: its tree is not published,
// and the store goes with the reload.
TEST_F(DescSnapshots, CloseDuringAReloadWaitsForNoReading)
{
    open(version_text(200000, "x"));
    quarn_desc_store *closing = std::exchange(store, nullptr);
    write(version_text(200000, "y"));
    std::atomic<bool> started{false};
    std::thread reloader([closing, &started] {
        started = true;
        const int result = quarn_desc_store_reload(closing);
        EXPECT_TRUE(result == 0 || (result == -1 && errno == EINVAL)) << result;
    });
    // The close comes while the reload reads: one that had not begun by then would be a call
    // on a closed store, which no caller may make. The reload of 200000 lines takes far longer
    // than the pause.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    quarn_desc_store_close(closing);
    reloader.join();
}

// A file rewritten in place, page by page, while a thread reloads it: every published tree
// holds every line of the file, none cut; reloads that met the start of a rewrite refused it.
// (A file caught halfway through a rewrite that stands still while it is read is read as it
// is: that is why files are replaced by rename. The refusal itself is tested where the
// reading can be interrupted, in test_desc_store.)
TEST_F(DescSnapshots, FileRewrittenInPlaceWhileReloadsRun)
{
    const std::string versions[] = {version_text(4000, "A"), version_text(4000, "B")};
    open(versions[0]);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; !done.load(); ++round) {
            const std::string &text = versions[round % 2];
            const int fd = ::open(path.c_str(), O_WRONLY);
            bool written = fd >= 0;
            for (std::size_t at = 0; written && at < text.size(); at += 4096) {
                const std::size_t n = std::min<std::size_t>(4096, text.size() - at);
                written = pwrite(fd, text.data() + at, n, static_cast<off_t>(at)) ==
                          static_cast<ssize_t>(n);
            }
            EXPECT_TRUE(written);
            close(fd);
        }
    });
    int refused = 0, cut = 0;
    for (int round = 0; round < 100; ++round) {
        errno = 0;
        const int result = quarn_desc_store_reload_ex(store, QUARN_DESC_RELOAD_FORCE, nullptr);
        refused += result == -1 && errno == EAGAIN;
        const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
        int count = 0;
        for (const desc_entry *e = quarn_desc_snapshot_first(snapshot, nullptr); e != nullptr;
             e = quarn_desc_snapshot_next(snapshot, nullptr, e), ++count)
            cut += std::strcmp(desc_getifdesc(e), "A") != 0 &&
                   std::strcmp(desc_getifdesc(e), "B") != 0;
        cut += count != 4000;
        quarn_desc_snapshot_release(snapshot);
    }
    done = true;
    writer.join();
    EXPECT_EQ(cut, 0);
    EXPECT_GT(refused, 0);
}

// Eight readers, two reloaders, a thread that sets and removes a log sink and one that logs,
// all at once (the sanitizer builds watch the memory and the races): every snapshot read is
// one whole version.
TEST_F(DescSnapshots, ReadersReloadersSinkAndLoggerTogether)
{
    const std::string versions[] = {version_text(200, "A") + "description\n",
                                    version_text(200, "B") + "description\n"};
    open(versions[0]);
    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 8; ++r)
        threads.emplace_back([&] {
            while (!done.load()) {
                const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
                const std::string mark = desc_getifdesc(
                    quarn_desc_snapshot_lookup(snapshot, "ge-0/0/0", QUARN_DESC_EXACT));
                int count = 0;
                for (const desc_entry *e = quarn_desc_snapshot_first(snapshot, "0/0"); e != nullptr;
                     e = quarn_desc_snapshot_next(snapshot, "0/0", e), ++count)
                    torn += desc_getifdesc(e) != mark;
                torn += count != 200;
                ++reads;
                quarn_desc_snapshot_release(snapshot);
                std::this_thread::yield();
            }
        });
    std::atomic<int> sink_calls{0};
    threads.emplace_back([&] {
        while (!done.load()) {
            logging_set_sink(
                [](int, const char *, void *arg) { ++*static_cast<std::atomic<int> *>(arg); },
                &sink_calls);
            logging_set_sink(nullptr, nullptr);
        }
    });
    threads.emplace_back([&] {
        while (!done.load())
            logging(QUARN_LOG_DEBUG, "a message of the logging thread");
    });
    std::vector<std::thread> reloaders;
    for (int w = 0; w < 2; ++w)
        reloaders.emplace_back([&, w] {
            for (int round = 0; round < 100; ++round) {
                replace(versions[(round + w) % 2], w);
                quarn_desc_store_reload_ex(store, round % 3 == 0 ? QUARN_DESC_RELOAD_FORCE : 0,
                                           nullptr);
            }
        });
    for (std::thread &t : reloaders)
        t.join();
    done = true;
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

#if defined(QUARN_TEST_ASAN)
// In the sanitizer build a call on a closed store stops with the sanitizer's report.
TEST(DescStoreClosed, CallAfterCloseStops)
{
    const std::string file = testing::TempDir() + "desc_closed_" + std::to_string(getpid());
    std::ofstream(file) << "description ge-0/0/0 a\n";
    quarn_desc_store *closed = quarn_desc_store_open(file.c_str(), QUARN_DESC_DESCRIPTIONS);
    ASSERT_NE(closed, nullptr);
    quarn_desc_store_close(closed);
    std::remove(file.c_str());
    EXPECT_DEATH(quarn_desc_store_acquire(closed), "use-after-free");
}
#endif

} // namespace

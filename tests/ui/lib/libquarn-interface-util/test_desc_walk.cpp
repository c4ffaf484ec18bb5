// Visiting a description tree, whole or one place of it, by callback and by cursor.

#include <quarn/interface_util.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using names = std::vector<std::string>;

// Every kind of name a place must take or leave: channels and units at one port, a PIC
// written with a leading zero, the highest FPC and port, and device names whose keys begin
// like the key of a place (a/x: FPC 65's byte, then '/').
const char *const fixture = "description ge-0/0/10 ten\n"
                            "description xe-0/0/1:2.3 channel\n"
                            "description ge-0/0/1.5 unit\n"
                            "description ge-0/0/0 zero\n"
                            "description ge-0/1/0 pic 1\n"
                            "description ge-0/01/0 pic 01\n"
                            "description xe-1/0/0 fpc 1\n"
                            "description ge-223/0/0 last fpc\n"
                            "description ge-2/0/983 last port\n"
                            "description a/x device\n"
                            "description ae0 bundle\n"
                            "description lo0.0 loopback\n";

int collect(const desc_entry *entry, void *arg)
{
    static_cast<names *>(arg)->push_back(desc_getifname(entry));
    return 0;
}

// A tree of the description lines 'text': a root that desc_load fills, or with 'owned' a tree
// of the library's own, walked through its index. Both must walk alike.
class walk_target
{
  public:
    walk_target(const std::string &text, bool owned)
    {
        const std::string path = testing::TempDir() + "desc_walk_" + std::to_string(getpid());
        std::FILE *file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::fclose(file);
        if (owned) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            tree_ = quarn_desc_tree_load(fd, "f", QUARN_DESC_DESCRIPTIONS, 0, nullptr, nullptr);
            close(fd);
            EXPECT_NE(tree_, nullptr);
        } else {
            root_ = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
            EXPECT_EQ(desc_load(path.c_str(), &root_), 0);
        }
        std::remove(path.c_str());
    }
    ~walk_target()
    {
        quarn_desc_tree_free(tree_);
        desc_clean(root_);
        patricia_root_delete(root_);
    }
    walk_target(const walk_target &) = delete;
    walk_target &operator=(const walk_target &) = delete;

    int walk(const char *place, quarn_desc_visit_fn fn, void *arg) const
    {
        return tree_ != nullptr ? quarn_desc_tree_walk(tree_, place, fn, arg)
                                : quarn_desc_walk(root_, place, fn, arg);
    }
    const desc_entry *first(const char *place) const
    {
        return tree_ != nullptr ? quarn_desc_tree_first(tree_, place)
                                : quarn_desc_first(root_, place);
    }
    const desc_entry *next(const char *place, const desc_entry *entry) const
    {
        return tree_ != nullptr ? quarn_desc_tree_next(tree_, place, entry)
                                : quarn_desc_next(root_, place, entry);
    }

    names walked(const char *place) const
    {
        names found;
        EXPECT_EQ(walk(place, collect, &found), 0) << (place ? place : "null");
        return found;
    }
    names cursor(const char *place) const
    {
        names found;
        for (const desc_entry *e = first(place); e != nullptr; e = next(place, e))
            found.push_back(desc_getifname(e));
        return found;
    }

  private:
    patricia_root *root_ = nullptr;
    quarn_desc_tree *tree_ = nullptr;
};

class DescWalk : public testing::TestWithParam<bool>
{
  protected:
    names walked(const char *place) const { return tree.walked(place); }
    names cursor(const char *place) const { return tree.cursor(place); }

    const walk_target tree{fixture, GetParam()};
};

INSTANTIATE_TEST_SUITE_P(PlainAndOwnedTrees, DescWalk, testing::Bool());

TEST_P(DescWalk, PlacesGiveTheirRecordsInKeyOrder)
{
    const names all = {"ge-0/0/0",  "ge-0/0/1.5", "xe-0/0/1:2.3", "ge-0/0/10",
                       "ge-0/01/0", "ge-0/1/0",   "xe-1/0/0",     "ge-2/0/983",
                       "a/x",       "ae0",        "lo0.0",        "ge-223/0/0"};
    const struct {
        const char *place;
        names expected;
    } cases[] = {
        {nullptr, all},
        {"", all},
        {"0", {"ge-0/0/0", "ge-0/0/1.5", "xe-0/0/1:2.3", "ge-0/0/10", "ge-0/01/0", "ge-0/1/0"}},
        {"0/0", {"ge-0/0/0", "ge-0/0/1.5", "xe-0/0/1:2.3", "ge-0/0/10"}},
        {"00/0", {"ge-0/0/0", "ge-0/0/1.5", "xe-0/0/1:2.3", "ge-0/0/10"}},
        {"0/1", {"ge-0/1/0"}},
        {"0/01", {"ge-0/01/0"}}, // the PIC as written
        {"0/0/1", {"ge-0/0/1.5", "xe-0/0/1:2.3"}},
        {"0/0/001", {"ge-0/0/1.5", "xe-0/0/1:2.3"}},
        {"0/0/10", {"ge-0/0/10"}},
        {"1", {"xe-1/0/0"}},
        {"2/0/983", {"ge-2/0/983"}},
        {"223", {"ge-223/0/0"}},
        {"65", {}}, // the key of a/x begins with this FPC's byte and '/'
        {"5", {}},
        {"0/0/2", {}}, // between two ports that have records
        {"0/2/0", {}},
    };
    for (const auto &c : cases) {
        const char *shown = c.place ? c.place : "null";
        EXPECT_EQ(walked(c.place), c.expected) << shown;
        EXPECT_EQ(cursor(c.place), c.expected) << shown;
    }
}

TEST_P(DescWalk, MalformedPlacesAreRefused)
{
    const std::string long_place(60, '0');
    for (const char *bad : {"x", "1/2/3/4", "224", "0/65536", "0/0/984", "1//2", "/1", "1/", "-1",
                            "+1", " 1", "1 ", "0x1", long_place.c_str()}) {
        names found;
        errno = 0;
        EXPECT_EQ(tree.walk(bad, collect, &found), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
        EXPECT_TRUE(found.empty()) << bad;
        errno = 0;
        EXPECT_EQ(tree.first(bad), nullptr) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
        errno = 0;
        EXPECT_EQ(tree.next(bad, tree.first(nullptr)), nullptr) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
    errno = 0;
    EXPECT_EQ(tree.walk("0", nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_P(DescWalk, VisitStopsAtTheFirstNonZeroReturn)
{
    int calls = 0;
    const auto third_stops = [](const desc_entry *, void *arg) {
        return ++*static_cast<int *>(arg) == 3 ? 42 : 0;
    };
    EXPECT_EQ(tree.walk("0", third_stops, &calls), 42);
    EXPECT_EQ(calls, 3);
}

TEST_P(DescWalk, NullRootHasNoRecordsAndLeavesErrno)
{
    names found;
    errno = ERANGE;
    EXPECT_EQ(quarn_desc_walk(nullptr, "0/0", collect, &found), 0);
    EXPECT_EQ(quarn_desc_tree_walk(nullptr, "0/0", collect, &found), 0);
    EXPECT_EQ(quarn_desc_first(nullptr, nullptr), nullptr);
    EXPECT_EQ(quarn_desc_tree_first(nullptr, nullptr), nullptr);
    EXPECT_EQ(tree.next("0/0/10", tree.first("0/0/10")), nullptr);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_TRUE(found.empty());
}

// Cursors of two places taken in turn on one thread: each step of one follows a record that
// the other did not give last.
TEST_P(DescWalk, CursorsTakenInTurnKeepTheirOwnPlaces)
{
    names fpc, port;
    const desc_entry *a = tree.first("0");
    const desc_entry *b = tree.first("0/0/1");
    while (a != nullptr || b != nullptr) {
        if (a != nullptr) {
            fpc.push_back(desc_getifname(a));
            a = tree.next("0", a);
        }
        if (b != nullptr) {
            port.push_back(desc_getifname(b));
            b = tree.next("0/0/1", b);
        }
    }
    EXPECT_EQ(fpc, cursor("0"));
    EXPECT_EQ(port, cursor("0/0/1"));
}

// One record of the every-FPC tree, and the place its name has (none for the other names).
struct placed_name {
    std::string name;
    bool positional;
    unsigned fpc = 0;
    std::string pic;
    unsigned port = 0;
};

std::string key_of(const std::string &name)
{
    char key[DESC_KEY_SIZE] = {};
    char *buffer = key;
    desc_getkey(name.c_str(), &buffer);
    return std::string(key, DESC_KEY_SIZE);
}

// Every FPC from 0 to the last a place may name, each with names that share the key bytes of
// a place but not its numbers: an FPC 256 higher (the same FPC byte), port 1000 (whose key
// begins as port 85's does), a name of the other form with a positional key, a PIC written
// with a leading zero. Each place at each depth gives just the records whose names are
// positional names of it, in key order.
class DescWalkEveryFpc : public testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(PlainAndOwnedTrees, DescWalkEveryFpc, testing::Bool());

TEST_P(DescWalkEveryFpc, EachPlaceAtEachDepthGivesTheNamesOfThatPlace)
{
    std::vector<placed_name> records;
    for (unsigned fpc = 0; fpc <= DESC_KEY_FPC_MAX; ++fpc) {
        const std::string f = std::to_string(fpc);
        records.push_back({"ge-" + f + "/0/0", true, fpc, "0", 0});
        records.push_back({"xe-" + f + "/1/5.3", true, fpc, "1", 5});
        records.push_back({"et-" + f + "/0/983:1", true, fpc, "0", 983});
        records.push_back({"ge-" + f + "/01/2", true, fpc, "01", 2});
        records.push_back({"ge-" + f + "/0/85", true, fpc, "0", 85});
        records.push_back({"ge-" + f + "/0/1000", true, fpc, "0", 1000});
        records.push_back({"ge-" + std::to_string(fpc + 256) + "/1/5", true, fpc + 256, "1", 5});
        records.push_back({"ge-" + f + "/1/x", false, 0, "", 0});
    }
    std::string text;
    for (const placed_name &r : records)
        text += "description " + r.name + " text\n";
    const walk_target tree(text, GetParam());

    struct depth_places {
        bool pic, port;
    };
    const std::vector<std::pair<std::string, unsigned>> pics_ports = {
        {"0", 0}, {"1", 5}, {"01", 2}, {"0", 85}, {"0", 983}};
    for (unsigned fpc = 0; fpc <= DESC_KEY_FPC_MAX; ++fpc) {
        for (const auto &[pic, port] : pics_ports) {
            for (const depth_places d : {depth_places{false, false}, {true, false}, {true, true}}) {
                std::string place = std::to_string(fpc);
                if (d.pic)
                    place += "/" + pic;
                if (d.port)
                    place += "/" + std::to_string(port);
                std::vector<std::string> expected;
                for (const placed_name &r : records)
                    if (r.positional && r.fpc == fpc && (!d.pic || r.pic == pic) &&
                        (!d.port || r.port == port))
                        expected.push_back(r.name);
                std::sort(expected.begin(), expected.end(),
                          [](const auto &a, const auto &b) { return key_of(a) < key_of(b); });
                ASSERT_EQ(tree.walked(place.c_str()), expected) << place;
                ASSERT_EQ(tree.cursor(place.c_str()), expected) << place;
            }
        }
    }
}

} // namespace

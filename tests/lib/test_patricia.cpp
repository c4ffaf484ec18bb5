// The patricia tree against std::map: random adds, lookups, deletes and walks over keys that
// share long prefixes, for several key lengths and offsets; root initialisation and release.

#include <quarn/patricia.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{

using Key = std::vector<uint8_t>;

// The keys of one tree have one length: the order is memcmp's, unsigned byte by byte.
struct KeyOrder {
    bool operator()(const Key &a, const Key &b) const
    {
        return std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

// A record: the header, then room for a key of up to 256 bytes at any offset up to 255.
struct Record {
    patricia_node node;
    uint8_t bytes[256 + 255];
};

using Model = std::map<Key, Record *, KeyOrder>;

struct Geometry {
    uint16_t key_bytes;
    uint8_t key_offset;
};

void PrintTo(const Geometry &geometry, std::ostream *out)
{
    *out << geometry.key_bytes << "-byte keys at offset " << int{geometry.key_offset};
}

class PatriciaTree
{
  public:
    PatriciaTree(Geometry geometry, size_t capacity) : geometry_(geometry), pool_(capacity)
    {
        root_ = patricia_root_init(nullptr, false, geometry.key_bytes, geometry.key_offset);
    }
    ~PatriciaTree()
    {
        // Empties the tree for the leak checkers; stops where a broken tree would loop.
        for (Record *record = first(); record != nullptr && patricia_delete(root_, &record->node);)
            record = first();
        patricia_root_delete(root_);
    }

    patricia_root *root() const { return root_; }

    // A record of the pool, not in the tree, carrying 'key'.
    Record *make(const Key &key)
    {
        Record *record = &pool_.at(used_++);
        std::memcpy(record->bytes + geometry_.key_offset, key.data(), key.size());
        return record;
    }

    Record *lookup(const Key &key) const { return as_record(patricia_lookup(root_, key.data())); }
    Record *geq(const Key &key) const { return as_record(patricia_find_geq(root_, key.data())); }
    Record *first() const { return as_record(patricia_find_next(root_, nullptr)); }
    Record *next(Record *record) const
    {
        return as_record(patricia_find_next(root_, &record->node));
    }
    Key key_of(const Record *record) const
    {
        const uint8_t *key = record->bytes + geometry_.key_offset;
        return Key(key, key + geometry_.key_bytes);
    }

  private:
    static Record *as_record(patricia_node *node) { return reinterpret_cast<Record *>(node); }

    Geometry geometry_;
    std::vector<Record> pool_;
    size_t used_ = 0;
    patricia_root *root_;
};

// Keys from a few bases (all 0x00, all 0xFF, all 0x80, one mixed), each changed in up to two
// bytes: most keys share long prefixes with many others, and some are the bases themselves.
class KeySource
{
  public:
    KeySource(uint16_t key_bytes, uint32_t seed) : key_bytes_(key_bytes), random_(seed)
    {
        bases_ = {Key(key_bytes, 0x00), Key(key_bytes, 0xFF), Key(key_bytes, 0x80)};
        Key mixed(key_bytes);
        for (auto &byte : mixed)
            byte = pick_byte();
        bases_.push_back(mixed);
    }

    Key next()
    {
        Key key = bases_[pick(bases_.size())];
        for (size_t changes = pick(3); changes > 0; --changes) {
            // Mostly near the end, so that the shared prefix is long.
            const size_t tail = std::min<size_t>(key_bytes_, 4);
            const size_t at = pick(4) == 0 ? pick(key_bytes_) : key_bytes_ - 1 - pick(tail);
            key[at] = pick_byte();
        }
        return key;
    }

  private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    // Half of them the values at the edges of the unsigned order and its sign bit.
    uint8_t pick_byte()
    {
        static constexpr std::array<uint8_t, 6> edges = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
        return pick(2) == 0 ? edges[pick(edges.size())] : static_cast<uint8_t>(pick(256));
    }

    uint16_t key_bytes_;
    std::mt19937 random_;
    std::vector<Key> bases_;
};

class PatriciaAgainstMap : public ::testing::TestWithParam<Geometry>
{
  protected:
    // The tree's walk gives exactly the map's records, in the map's order.
    static void expect_same_walk(const PatriciaTree &tree, const Model &model)
    {
        auto expected = model.begin();
        for (Record *record = tree.first(); record != nullptr; record = tree.next(record)) {
            ASSERT_NE(expected, model.end()) << "the walk goes on behind the last record";
            ASSERT_EQ(record, expected->second);
            ++expected;
        }
        EXPECT_EQ(expected, model.end()) << "the walk misses records";
    }
};

TEST_P(PatriciaAgainstMap, RandomOperations)
{
    const Geometry geometry = GetParam();
    constexpr int operations = 12000;
    PatriciaTree tree(geometry, operations);
    ASSERT_NE(tree.root(), nullptr);
    KeySource keys(geometry.key_bytes, geometry.key_bytes * 1000u + geometry.key_offset);
    std::mt19937 random(7);
    Model model;

    for (int step = 0; step < operations; ++step) {
        const Key key = keys.next();
        const auto found = model.find(key);
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: { // add: a new key goes in; a present key is refused and both stay as they were
            Record *record = tree.make(key);
            errno = 0;
            const bool added = patricia_add(tree.root(), &record->node);
            ASSERT_EQ(added, found == model.end());
            ASSERT_EQ(errno, added ? 0 : EEXIST);
            if (added)
                model.emplace(key, record);
            break;
        }
        case 3: // adding a record that is in the tree already changes nothing
            if (found != model.end()) {
                errno = 0;
                ASSERT_FALSE(patricia_add(tree.root(), &found->second->node));
                ASSERT_EQ(errno, EEXIST);
            }
            break;
        case 4: // delete the record of the key; a stranger with the same key is not in the tree
            if (found != model.end()) {
                errno = 0;
                ASSERT_FALSE(patricia_delete(tree.root(), &tree.make(key)->node));
                ASSERT_EQ(errno, ENOENT);
                ASSERT_TRUE(patricia_delete(tree.root(), &found->second->node));
                model.erase(found);
            }
            break;
        case 5: { // the next record after the key's, whether the key is in the tree or not
            const auto above = model.upper_bound(key);
            Record probe{};
            std::memcpy(probe.bytes + geometry.key_offset, key.data(), key.size());
            ASSERT_EQ(tree.next(&probe), above == model.end() ? nullptr : above->second);
            break;
        }
        case 6: {
            const auto not_below = model.lower_bound(key);
            ASSERT_EQ(tree.geq(key), not_below == model.end() ? nullptr : not_below->second);
            break;
        }
        default:
            break;
        }
        const auto now = model.find(key);
        ASSERT_EQ(tree.lookup(key), now == model.end() ? nullptr : now->second);
        if (step % 1000 == 0)
            expect_same_walk(tree, model);
    }
    expect_same_walk(tree, model);

    for (const auto &[key, record] : model)
        ASSERT_EQ(tree.lookup(key), record);

    // Take every record out in a random order, checking the rest as they go.
    std::vector<std::pair<Key, Record *>> order(model.begin(), model.end());
    std::shuffle(order.begin(), order.end(), random);
    for (const auto &[key, record] : order) {
        ASSERT_TRUE(patricia_delete(tree.root(), &record->node));
        ASSERT_FALSE(patricia_delete(tree.root(), &record->node));
        model.erase(key);
        ASSERT_EQ(tree.lookup(key), nullptr);
        const auto not_below = model.lower_bound(key);
        ASSERT_EQ(tree.geq(key), not_below == model.end() ? nullptr : not_below->second);
        if (model.size() % 500 == 0)
            expect_same_walk(tree, model);
    }
    EXPECT_EQ(tree.first(), nullptr);
}

// A walk goes on from the record it stands at while the tree changes between its steps:
// records added before and behind it, the record it stands at taken out (the walk then goes
// on from that key), other records taken out, a second tree walked in between, and the
// records taken out first to last as a release loop does.
TEST_P(PatriciaAgainstMap, WalkWhileTheTreeChanges)
{
    const Geometry geometry = GetParam();
    constexpr int operations = 6000;
    PatriciaTree tree(geometry, 2 * operations);
    PatriciaTree other(geometry, operations);
    KeySource keys(geometry.key_bytes, geometry.key_bytes * 77u + geometry.key_offset);
    std::mt19937 random(11);
    Model model, other_model;
    for (int i = 0; i < operations / 4; ++i) {
        const Key key = keys.next();
        if (model.count(key) == 0) {
            Record *record = tree.make(key);
            ASSERT_TRUE(patricia_add(tree.root(), &record->node));
            model.emplace(key, record);
        }
        if (other_model.count(key) == 0) {
            Record *record = other.make(key);
            ASSERT_TRUE(patricia_add(other.root(), &record->node));
            other_model.emplace(key, record);
        }
    }

    Record *at = tree.first();
    Record probe{};
    for (int step = 0; step < operations && at != nullptr; ++step) {
        const Key at_key = tree.key_of(at);
        switch (random() % 6) {
        case 0: { // a new key anywhere
            const Key key = keys.next();
            if (model.count(key) == 0) {
                Record *record = tree.make(key);
                ASSERT_TRUE(patricia_add(tree.root(), &record->node));
                model.emplace(key, record);
            }
            break;
        }
        case 1: // the record the walk stands at goes; the walk goes on from its key
            ASSERT_TRUE(patricia_delete(tree.root(), &at->node));
            model.erase(at_key);
            std::memcpy(probe.bytes + geometry.key_offset, at_key.data(), at_key.size());
            at = &probe;
            break;
        case 2: // another record goes
            if (const auto other_record = model.lower_bound(keys.next());
                other_record != model.end() && other_record->second != at) {
                ASSERT_TRUE(patricia_delete(tree.root(), &other_record->second->node));
                model.erase(other_record);
            }
            break;
        case 3: // a step on the other tree
            if (const auto found = other_model.upper_bound(at_key); found != other_model.end()) {
                const auto after = std::next(found);
                ASSERT_EQ(other.next(found->second),
                          after == other_model.end() ? nullptr : after->second);
            }
            break;
        default:
            break;
        }
        const auto expected = model.upper_bound(at_key);
        at = tree.next(at);
        ASSERT_EQ(at, expected == model.end() ? nullptr : expected->second);
    }

    while (Record *lowest = tree.first()) { // first to last, each found again from the top
        ASSERT_EQ(lowest, model.begin()->second);
        ASSERT_TRUE(patricia_delete(tree.root(), &lowest->node));
        model.erase(model.begin());
    }
    EXPECT_TRUE(model.empty());
}

// Readers may walk one tree side by side: each thread's walk is its own.
TEST(Patricia, WalksOnSeveralThreads)
{
    constexpr Geometry geometry{4, 0};
    constexpr size_t count = 20000;
    PatriciaTree tree(geometry, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t scrambled = i * 2654435761u;
        Key key(4);
        for (size_t b = 0; b < 4; ++b)
            key[b] = static_cast<uint8_t>(scrambled >> (24 - 8 * b));
        ASSERT_TRUE(patricia_add(tree.root(), &tree.make(key)->node));
    }
    std::vector<size_t> walked(4);
    std::vector<std::thread> walkers;
    for (size_t t = 0; t < walked.size(); ++t)
        walkers.emplace_back([&tree, &walked, t] {
            Key last(4, 0);
            for (Record *record = tree.first(); record != nullptr; record = tree.next(record)) {
                const Key key = tree.key_of(record);
                if (walked[t] > 0 && !(last < key))
                    return; // out of order: the count falls short
                last = key;
                ++walked[t];
            }
        });
    for (std::thread &walker : walkers)
        walker.join();
    for (const size_t n : walked)
        EXPECT_EQ(n, count);
}

INSTANTIATE_TEST_SUITE_P(KeyGeometries, PatriciaAgainstMap,
                         ::testing::Values(Geometry{1, 0}, Geometry{2, 3}, Geometry{7, 1},
                                           Geometry{60, 0}, Geometry{60, 13}, Geometry{256, 0},
                                           Geometry{256, 255}),
                         [](const auto &info) {
                             return "bytes" + std::to_string(info.param.key_bytes) + "_offset" +
                                    std::to_string(info.param.key_offset);
                         });

// Every one-byte key, added in a scrambled order: the walk is 0x00 to 0xFF, find_geq of each
// value is its own record, and after taking out the even keys it is the next odd one.
TEST(Patricia, EveryOneByteKey)
{
    PatriciaTree tree({1, 0}, 256);
    std::array<Record *, 256> by_key{};
    for (unsigned i = 0; i < 256; ++i) {
        const auto value = static_cast<uint8_t>(i * 167 + 13); // 167 is odd: a permutation
        by_key[value] = tree.make({value});
        ASSERT_TRUE(patricia_add(tree.root(), &by_key[value]->node));
    }
    unsigned expected = 0;
    for (Record *record = tree.first(); record != nullptr; record = tree.next(record))
        ASSERT_EQ(record, by_key[expected++]);
    EXPECT_EQ(expected, 256u);
    for (unsigned i = 0; i < 256; i += 2)
        ASSERT_TRUE(patricia_delete(tree.root(), &by_key[i]->node));
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(tree.geq({static_cast<uint8_t>(i)}), by_key[i | 1]) << i;
}

TEST(Patricia, EmptyTreeAndNullArguments)
{
    PatriciaTree tree({4, 0}, 2);
    const Key key(4, 0);
    Record *record = tree.make(key);
    EXPECT_EQ(tree.first(), nullptr);
    EXPECT_EQ(tree.lookup(key), nullptr);
    EXPECT_EQ(tree.geq(key), nullptr);
    EXPECT_EQ(tree.next(record), nullptr);
    errno = 0;
    EXPECT_FALSE(patricia_delete(tree.root(), &record->node));
    EXPECT_EQ(errno, ENOENT);

    EXPECT_FALSE(patricia_add(nullptr, &record->node));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(patricia_add(tree.root(), nullptr));
    EXPECT_FALSE(patricia_delete(nullptr, &record->node));
    EXPECT_FALSE(patricia_delete(tree.root(), nullptr));
    EXPECT_EQ(patricia_lookup(nullptr, key.data()), nullptr);
    EXPECT_EQ(patricia_find_geq(nullptr, key.data()), nullptr);
    EXPECT_EQ(patricia_find_next(nullptr, nullptr), nullptr);
    patricia_root_delete(nullptr);

    ASSERT_TRUE(patricia_add(tree.root(), &record->node));
    EXPECT_EQ(patricia_lookup(tree.root(), nullptr), nullptr);
    EXPECT_EQ(patricia_find_geq(tree.root(), nullptr), nullptr);
}

// A record taken out is the caller's again, clean, and can go back in.
TEST(Patricia, DeletedRecordCanBeAddedAgain)
{
    PatriciaTree tree({60, 0}, 3);
    Record *low = tree.make(Key(60, 0x00));
    Record *high = tree.make(Key(60, 0xFF));
    ASSERT_TRUE(patricia_add(tree.root(), &low->node));
    ASSERT_TRUE(patricia_add(tree.root(), &high->node));
    ASSERT_TRUE(patricia_delete(tree.root(), &high->node));
    const patricia_node clean{};
    EXPECT_EQ(std::memcmp(&high->node, &clean, sizeof clean), 0);
    ASSERT_TRUE(patricia_add(tree.root(), &high->node));
    EXPECT_EQ(tree.first(), low);
    EXPECT_EQ(tree.next(low), high);
    EXPECT_EQ(tree.next(high), nullptr);
}

// A clear empties the tree at once, whatever it held: a walk finds nothing, a kept way of a
// walk no longer leads anywhere, and the records may go into a tree again. Every change gives
// the tree a stamp it never had.
TEST(Patricia, ClearEmptiesTheTreeAndEveryChangeStampsIt)
{
    PatriciaTree tree({4, 0}, 64);
    std::vector<uint64_t> stamps = {patricia_root_stamp(tree.root())};
    std::vector<Record *> records;
    for (uint8_t i = 0; i < 32; ++i) {
        records.push_back(tree.make(Key{i, 1, 2, 3}));
        ASSERT_TRUE(patricia_add(tree.root(), &records.back()->node));
        stamps.push_back(patricia_root_stamp(tree.root()));
    }
    EXPECT_EQ(tree.next(tree.first()), records[1]); // a walk keeps its way
    ASSERT_TRUE(patricia_delete(tree.root(), &records[31]->node));
    stamps.push_back(patricia_root_stamp(tree.root()));
    patricia_root_clear(tree.root());
    stamps.push_back(patricia_root_stamp(tree.root()));
    EXPECT_EQ(std::set<uint64_t>(stamps.begin(), stamps.end()).size(), stamps.size());
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), 0), 0);

    EXPECT_EQ(tree.first(), nullptr);
    EXPECT_EQ(tree.lookup(Key{1, 1, 2, 3}), nullptr);
    EXPECT_EQ(tree.geq(Key{0, 0, 0, 0}), nullptr);
    errno = 0;
    EXPECT_FALSE(patricia_delete(tree.root(), &records[1]->node));
    EXPECT_EQ(errno, ENOENT);
    for (Record *record : {records[7], records[3]})
        ASSERT_TRUE(patricia_add(tree.root(), &record->node));
    EXPECT_EQ(tree.first(), records[3]);
    EXPECT_EQ(tree.next(records[3]), records[7]);
    EXPECT_EQ(tree.next(records[7]), nullptr);

    patricia_root_clear(nullptr);
    EXPECT_EQ(patricia_root_stamp(nullptr), 0u);
}

// Records whose key lies behind a pointer at the key offset.
TEST(Patricia, KeyBehindPointer)
{
    struct Indirect {
        patricia_node node;
        uint8_t bytes[1 + sizeof(const uint8_t *)]; // the pointer at offset 1: not aligned
    };
    static constexpr std::array<std::array<uint8_t, 3>, 4> keys = {
        {{2, 0, 0}, {0, 0, 9}, {0xFF, 0, 0}, {0, 0, 1}}};
    patricia_root *root = patricia_root_init(nullptr, true, 3, 1);
    ASSERT_NE(root, nullptr);
    std::array<Indirect, keys.size()> records{};
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint8_t *key = keys[i].data();
        std::memcpy(records[i].bytes + 1, &key, sizeof key);
        ASSERT_TRUE(patricia_add(root, &records[i].node));
    }
    const std::array<uint8_t, 3> missing = {0, 0, 5};
    EXPECT_EQ(patricia_lookup(root, keys[2].data()), &records[2].node);
    EXPECT_EQ(patricia_lookup(root, missing.data()), nullptr);
    EXPECT_EQ(patricia_find_geq(root, missing.data()), &records[1].node);
    std::vector<patricia_node *> walk;
    for (patricia_node *node = patricia_find_next(root, nullptr);
         node != nullptr && walk.size() <= keys.size(); node = patricia_find_next(root, node))
        walk.push_back(node);
    EXPECT_EQ(walk, (std::vector<patricia_node *>{&records[3].node, &records[1].node,
                                                  &records[0].node, &records[2].node}));
    for (auto &record : records)
        ASSERT_TRUE(patricia_delete(root, &record.node));
    patricia_root_delete(root);
}

struct Reinit {
    const char *what;
    bool key_is_ptr;
    uint16_t key_bytes;
    uint8_t key_offset;
    bool keeps; // a root with records accepts it and keeps them
};

constexpr std::array<Reinit, 5> reinits = {{
    {"same geometry", false, 60, 0, true},
    {"other key length", false, 59, 0, false},
    {"other offset", false, 60, 1, false},
    {"key behind a pointer", true, 60, 0, false},
    {"key length out of range", false, 257, 0, false},
}};

// Initialising a root that holds records: the same geometry keeps them and takes more; any
// other is refused with the root and its records untouched.
TEST(Patricia, ReinitialisingAFilledRoot)
{
    for (const Reinit &reinit : reinits) {
        SCOPED_TRACE(reinit.what);
        PatriciaTree tree({60, 0}, 2);
        Record *first = tree.make(Key(60, 'a'));
        Record *second = tree.make(Key(60, 'b'));
        ASSERT_TRUE(patricia_add(tree.root(), &first->node));
        errno = 0;
        patricia_root *again =
            patricia_root_init(tree.root(), reinit.key_is_ptr, reinit.key_bytes, reinit.key_offset);
        EXPECT_EQ(again, reinit.keeps ? tree.root() : nullptr);
        EXPECT_EQ(errno, reinit.keeps ? 0 : EINVAL);
        EXPECT_EQ(tree.lookup(Key(60, 'a')), first);
        ASSERT_TRUE(patricia_add(tree.root(), &second->node));
        EXPECT_EQ(tree.next(first), second);
    }
}

// An empty root takes any valid geometry; key lengths outside 1 to 256 are refused.
TEST(Patricia, InitialisingGeometry)
{
    patricia_root *root = patricia_root_init(nullptr, false, 60, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(patricia_root_init(root, false, 2, 9), root);
    Record record{};
    record.bytes[9] = 1;
    record.bytes[10] = 2;
    ASSERT_TRUE(patricia_add(root, &record.node));
    const uint8_t key[] = {1, 2};
    EXPECT_EQ(patricia_lookup(root, key), &record.node);
    ASSERT_TRUE(patricia_delete(root, &record.node));
    patricia_root_delete(root);

    for (const uint16_t bytes : {0, 257, 65535}) {
        errno = 0;
        EXPECT_EQ(patricia_root_init(nullptr, false, bytes, 0), nullptr) << bytes;
        EXPECT_EQ(errno, EINVAL);
    }
    root = patricia_root_init(nullptr, false, 256, 255);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(patricia_root_init(root, false, 0, 0), nullptr);
    patricia_root_delete(root);
}

// A root with records is not released: they stay reachable. Emptied, it is released (the
// leak checkers of the sanitizer and valgrind runs see a root that is not).
TEST(Patricia, RootDeleteReleasesOnlyAnEmptyRoot)
{
    patricia_root *root = patricia_root_init(nullptr, false, 1, 0);
    ASSERT_NE(root, nullptr);
    Record record{};
    record.bytes[0] = 42;
    ASSERT_TRUE(patricia_add(root, &record.node));
    errno = 0;
    patricia_root_delete(root);
    EXPECT_EQ(errno, EBUSY);
    const uint8_t key = 42;
    EXPECT_EQ(patricia_lookup(root, &key), &record.node);
    ASSERT_TRUE(patricia_delete(root, &record.node));
    patricia_root_delete(root);
}

} // namespace

// The patricia tree against std::map keyed by the same DESC_KEY_SIZE-byte keys: loading N records,
// looking each one up, walking them in order. Each benchmark times both in the same run and
// reports the time a record of each and the ratio patricia / std::map (1 or less: the tree is
// no slower).

#include <quarn/interface_util.h>
#include <quarn/patricia.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace
{

using Key = std::array<uint8_t, DESC_KEY_SIZE>;

// Laid out like a description record: header, key, name, text pointer.
struct Record {
    patricia_node node;
    Key key;
    char name[DESC_NAME_MAX + 1];
    const char *text;
};

// Keys shaped like interface sort keys: a kind, then FPC, PIC, port and unit numbers, zero
// bytes behind. Neighbours share long prefixes.
Key make_key(size_t i)
{
    Key key{};
    const size_t port = i / 4;
    std::snprintf(reinterpret_cast<char *>(key.data()), key.size(), "%ce.%03zu.%zu.%02zu.%zu",
                  "gxat"[i % 4], port / 10000, port / 1000 % 10, port / 10 % 100, port % 10);
    return key;
}

struct Data {
    std::vector<Record> records; // in load order: shuffled
    std::vector<Key> probes;     // every key once, in another shuffled order
};

const Data &data(size_t count)
{
    static std::map<size_t, Data> made;
    auto [it, fresh] = made.try_emplace(count);
    if (fresh) {
        std::mt19937 random(1);
        it->second.records.resize(count);
        for (size_t i = 0; i < count; ++i)
            it->second.records[i].key = make_key(i);
        std::shuffle(it->second.records.begin(), it->second.records.end(), random);
        for (const Record &record : it->second.records)
            it->second.probes.push_back(record.key);
        std::shuffle(it->second.probes.begin(), it->second.probes.end(), random);
    }
    return it->second;
}

using Clock = std::chrono::steady_clock;

template <class Work> double seconds(Work &&work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both structures filled with the records of 'count' keys.
struct Trees {
    explicit Trees(size_t count) : records(data(count).records)
    {
        root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        for (Record &record : records) {
            patricia_add(root, &record.node);
            map.emplace(record.key, &record);
        }
    }
    ~Trees()
    {
        for (Record &record : records)
            patricia_delete(root, &record.node);
        patricia_root_delete(root);
    }

    std::vector<Record> records;
    patricia_root *root;
    std::map<Key, Record *> map;
};

void report(benchmark::State &state, double patricia, double map)
{
    const double per_record = 1e9 / double(state.iterations() * state.range(0));
    state.counters["patricia_ns"] = patricia * per_record;
    state.counters["map_ns"] = map * per_record;
    state.counters["ratio"] = patricia / map;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Load(benchmark::State &state)
{
    std::vector<Record> records = data(size_t(state.range(0))).records;
    double patricia = 0, map = 0;
    for (auto _ : state) {
        patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        const double tree_time = seconds([&] {
            for (Record &record : records)
                patricia_add(root, &record.node);
        });
        std::map<Key, Record *> reference;
        const double map_time = seconds([&] {
            for (Record &record : records)
                reference.emplace(record.key, &record);
        });
        patricia += tree_time;
        map += map_time;
        state.SetIterationTime(tree_time + map_time);
        for (Record &record : records)
            patricia_delete(root, &record.node);
        patricia_root_delete(root);
    }
    report(state, patricia, map);
}

void BM_Lookup(benchmark::State &state)
{
    Trees trees(size_t(state.range(0)));
    const std::vector<Key> &probes = data(size_t(state.range(0))).probes;
    double patricia = 0, map = 0;
    for (auto _ : state) {
        const double tree_time = seconds([&] {
            for (const Key &key : probes)
                benchmark::DoNotOptimize(patricia_lookup(trees.root, key.data()));
        });
        const double map_time = seconds([&] {
            for (const Key &key : probes)
                benchmark::DoNotOptimize(trees.map.find(key)->second);
        });
        patricia += tree_time;
        map += map_time;
        state.SetIterationTime(tree_time + map_time);
    }
    report(state, patricia, map);
}

void BM_Walk(benchmark::State &state)
{
    Trees trees(size_t(state.range(0)));
    double patricia = 0, map = 0;
    for (auto _ : state) {
        const double tree_time = seconds([&] {
            for (patricia_node *node = patricia_find_next(trees.root, nullptr); node != nullptr;
                 node = patricia_find_next(trees.root, node))
                benchmark::DoNotOptimize(node);
        });
        const double map_time = seconds([&] {
            for (const auto &entry : trees.map)
                benchmark::DoNotOptimize(entry.second);
        });
        patricia += tree_time;
        map += map_time;
        state.SetIterationTime(tree_time + map_time);
    }
    report(state, patricia, map);
}

BENCHMARK(BM_Load)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->UseManualTime();
BENCHMARK(BM_Lookup)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->UseManualTime();
BENCHMARK(BM_Walk)->RangeMultiplier(32)->Range(1 << 10, 1 << 20)->UseManualTime();

} // namespace

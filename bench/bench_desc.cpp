// The sort key over a router's interface names, and the description store at a million
// lines against the same load, lookups and walk through std::map keyed by the same
// DESC_KEY_SIZE-byte keys. The ratio counters are patricia time over std::map time (goal: at most 1
// for the load and the lookups); time_per_name is the sort key's cost and the parse's, and
// time_per_pair the hardware order's (goal: each under 100 ns).
// BM_RecordFloor times what the records alone cost at a million lines, the floor under the
// store's load, walk and release.

#include "temp_file.h"

#include <quarn/interface_util.h>
#include <quarn/log_trace.h>

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{

using tree_key = std::array<char, DESC_KEY_SIZE>;

tree_key key_of(const char *name)
{
    tree_key key{};
    char *buffer = key.data();
    desc_getkey(name, &buffer);
    return key;
}

// The names of a large router: ports of three kinds, channelised ports, logical units, and
// device interfaces with and without units.
std::vector<std::string> router_names()
{
    std::vector<std::string> names;
    const char *kinds[] = {"ge", "xe", "et"};
    for (int fpc = 0; fpc < 12; ++fpc)
        for (int pic = 0; pic < 4; ++pic)
            for (int port = 0; port < 48; ++port) {
                const std::string base = std::string(kinds[(fpc + pic + port) % 3]) + "-" +
                                         std::to_string(fpc) + "/" + std::to_string(pic) + "/" +
                                         std::to_string(port);
                names.push_back(base);
                names.push_back(base + "." + std::to_string(port * 10));
                if (port % 4 == 0)
                    names.push_back(base + ":" + std::to_string(pic) + ".0");
            }
    for (int device = 0; device < 64; ++device) {
        names.push_back("ae" + std::to_string(device));
        names.push_back("ae" + std::to_string(device) + "." + std::to_string(device * 3));
    }
    for (int unit = 0; unit < 200; ++unit)
        names.push_back("irb." + std::to_string(unit));
    for (const char *device : {"lo0", "lo0.0", "em0", "fxp0", "vlan.5", "et-0/0/0-rx"})
        names.emplace_back(device);
    return names;
}

// Times 'each' over every name of the router in turn: 'counter' is the time a name.
template <typename Each>
void time_each_name(benchmark::State &state, const char *counter, Each each)
{
    const std::vector<std::string> names = router_names();
    std::vector<std::string> others = names; // another name for each, at random
    std::shuffle(others.begin(), others.end(), std::mt19937(7));
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            each(names[i].c_str(), others[i].c_str());
            benchmark::ClobberMemory();
        }
    }
    state.counters[counter] = benchmark::Counter(static_cast<double>(names.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_DescGetkey(benchmark::State &state)
{
    char key[DESC_KEY_SIZE];
    char *buffer = key;
    time_each_name(state, "time_per_name", [&](const char *name, const char *) {
        desc_getkey(name, &buffer);
        benchmark::DoNotOptimize(key);
    });
}
BENCHMARK(BM_DescGetkey);

// The parse of each name into its fields (goal: under 100 ns a name).
void BM_IfnameParse(benchmark::State &state)
{
    quarn_ifname parsed{};
    parsed.size = sizeof parsed;
    time_each_name(state, "time_per_name", [&](const char *name, const char *) {
        quarn_ifname_parse(name, &parsed);
        benchmark::DoNotOptimize(parsed);
    });
}
BENCHMARK(BM_IfnameParse);

// The hardware order of each name and a name picked at random (goal: under 100 ns a pair).
void BM_IfnameCompare(benchmark::State &state)
{
    time_each_name(state, "time_per_pair", [](const char *name, const char *other) {
        benchmark::DoNotOptimize(quarn_ifname_compare(name, other));
    });
}
BENCHMARK(BM_IfnameCompare);

constexpr std::size_t file_lines = 1'000'000;

// A description file of a million distinct interfaces in shuffled order, written once.
struct description_file {
    std::string path = make_temp_file("quarn-bench-desc");
    std::vector<std::string> names;

    description_file()
    {
        for (const char *kind : {"ge", "xe"})
            for (int fpc = 0; fpc < 16; ++fpc)
                for (int pic = 0; pic < 4; ++pic)
                    for (int port = 0; port < 48; ++port)
                        for (int unit = 0; unit < 163; ++unit)
                            names.push_back(std::string(kind) + "-" + std::to_string(fpc) + "/" +
                                            std::to_string(pic) + "/" + std::to_string(port) + "." +
                                            std::to_string(unit));
        std::shuffle(names.begin(), names.end(), std::mt19937(5));
        names.resize(file_lines);
        std::FILE *out = std::fopen(path.c_str(), "w");
        for (std::size_t i = 0; i < names.size(); ++i)
            std::fprintf(out, "description %s customer circuit %zu\n", names[i].c_str(), i);
        std::fclose(out);
    }
    ~description_file() { std::remove(path.c_str()); }
};

const description_file &descriptions()
{
    static const description_file file;
    return file;
}

// A record as the loader makes one: the name cut to DESC_NAME_MAX, its key, a copy of 'text'.
desc_entry *new_record(std::string_view name, const char *text)
{
    auto *entry = static_cast<desc_entry *>(std::calloc(1, sizeof(desc_entry)));
    name.copy(entry->ifname, DESC_NAME_MAX);
    char *key = entry->ifkey;
    desc_getkey(entry->ifname, &key);
    entry->ifdesc = strdup(text);
    return entry;
}

void release_record(desc_entry *entry)
{
    std::free(entry->ifdesc);
    std::free(entry);
}

struct key_less {
    bool operator()(const tree_key &a, const tree_key &b) const
    {
        return std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};
using reference_store = std::map<tree_key, desc_entry *, key_less>;

// The loader's work with std::map in place of the tree: the same reading, splitting,
// records and keys.
void reference_load(const char *path, reference_store &store)
{
    std::FILE *in = std::fopen(path, "r");
    char line[1025];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        const std::string_view text(line);
        const std::size_t keyword_end = text.find(' ');
        const std::size_t name_end = text.find(' ', keyword_end + 1);
        if (text.substr(0, keyword_end) != "description" || name_end == std::string_view::npos)
            continue;
        desc_entry *entry = new_record(text.substr(keyword_end + 1, name_end - keyword_end - 1),
                                       line + name_end + 1);
        tree_key map_key;
        std::memcpy(map_key.data(), entry->ifkey, map_key.size());
        if (!store.emplace(map_key, entry).second)
            release_record(entry);
    }
    std::fclose(in);
}

void reference_clean(reference_store &store)
{
    for (auto &[key, entry] : store)
        release_record(entry);
    store.clear();
}

// Standard output goes to /dev/null while an object of this lives.
class output_discarded
{
  public:
    output_discarded()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~output_discarded()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    output_discarded(const output_discarded &) = delete;
    output_discarded &operator=(const output_discarded &) = delete;

  private:
    int saved_;
};

using seconds = std::chrono::duration<double>;

// Times steps one after another, adding the time of each to the total of its phase.
class phase_clock
{
  public:
    explicit phase_clock(std::vector<double> &totals) : totals_(totals) {}
    void lap(std::size_t phase)
    {
        const auto now = std::chrono::steady_clock::now();
        totals_.at(phase) += seconds(now - start_).count();
        start_ = now;
    }

  private:
    std::vector<double> &totals_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

enum phase { tree_load, tree_lookup, tree_list, map_load, map_lookup, map_walk, phase_count };

void BM_StoreAgainstMap(benchmark::State &state)
{
    const description_file &file = descriptions();
    logging_set_sink([](int, const char *, void *) {}, nullptr);
    patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    reference_store store;
    std::vector<double> totals(phase_count);
    output_discarded quiet;

    // The side that loads first grows the heap and takes its page faults; the sides take
    // turns at going first so that neither carries that alone.
    const auto tree_side = [&](phase_clock &clock) {
        desc_load(file.path.c_str(), &root);
        clock.lap(tree_load);
        for (const std::string &name : file.names)
            benchmark::DoNotOptimize(desc_if(name.c_str(), root));
        clock.lap(tree_lookup);
        desc_list(root);
        clock.lap(tree_list);
    };
    const auto map_side = [&](phase_clock &clock) {
        reference_load(file.path.c_str(), store);
        clock.lap(map_load);
        for (const std::string &name : file.names)
            benchmark::DoNotOptimize(store.find(key_of(name.c_str()))->second->ifdesc);
        clock.lap(map_lookup);
        for (const auto &[key, entry] : store)
            std::printf("%s -- %s\n", entry->ifname, entry->ifdesc);
        clock.lap(map_walk);
    };
    bool tree_first = true;
    for (auto _ : state) {
        phase_clock clock(totals);
        if (tree_first) {
            tree_side(clock);
            map_side(clock);
        } else {
            map_side(clock);
            tree_side(clock);
        }
        tree_first = !tree_first;
        state.PauseTiming();
        desc_clean(root);
        reference_clean(store);
        state.ResumeTiming();
    }
    patricia_root_delete(root);
    logging_set_sink(nullptr, nullptr);

    const double runs = static_cast<double>(state.iterations());
    state.counters["load_ratio"] = totals[tree_load] / totals[map_load];
    state.counters["lookup_ratio"] = totals[tree_lookup] / totals[map_lookup];
    state.counters["walk_ratio"] = totals[tree_list] / totals[map_walk];
    state.counters["tree_load_s"] = totals[tree_load] / runs;
    state.counters["tree_lookups_s"] = totals[tree_lookup] / runs;
    state.counters["tree_list_s"] = totals[tree_list] / runs;
    state.counters["map_load_s"] = totals[map_load] / runs;
    state.counters["map_lookups_s"] = totals[map_lookup] / runs;
    state.counters["map_walk_s"] = totals[map_walk] / runs;
}
BENCHMARK(BM_StoreAgainstMap)->Unit(benchmark::kMillisecond)->Iterations(4);

// The least that a store of one record and one text per line, allocated as the lines are
// read, costs in memory traffic alone: the records made in file order, then read (name and
// text) and released in key order, with no tree, no file and no output, and the records
// fetched well ahead of their turn. Their order is given by a sort of their addresses by key,
// timed apart (order_s). floor_s, the sum of making, visiting and releasing, is what any
// such store pays at a million lines whatever its tree.
void BM_RecordFloor(benchmark::State &state)
{
    const description_file &file = descriptions();
    std::vector<double> totals(4);
    enum { make, order, visit, release };
    std::vector<desc_entry *> records(file.names.size());
    for (auto _ : state) {
        phase_clock clock(totals);
        for (std::size_t i = 0; i < records.size(); ++i)
            records[i] = new_record(file.names[i], "customer circuit 123456");
        clock.lap(make);
        std::sort(records.begin(), records.end(), [](const desc_entry *a, const desc_entry *b) {
            return std::memcmp(a->ifkey, b->ifkey, DESC_KEY_SIZE) < 0;
        });
        clock.lap(order);
        constexpr std::size_t ahead = 16;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i + ahead < records.size())
                __builtin_prefetch(records[i + ahead]);
            if (i + ahead / 2 < records.size())
                __builtin_prefetch(records[i + ahead / 2]->ifdesc);
            bytes += static_cast<unsigned char>(records[i]->ifname[0]) +
                     static_cast<unsigned char>(records[i]->ifdesc[0]);
        }
        benchmark::DoNotOptimize(bytes);
        clock.lap(visit);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i + ahead < records.size())
                __builtin_prefetch(records[i + ahead]->ifdesc);
            release_record(records[i]);
        }
        clock.lap(release);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["make_s"] = totals[make] / runs;
    state.counters["order_s"] = totals[order] / runs;
    state.counters["visit_s"] = totals[visit] / runs;
    state.counters["release_s"] = totals[release] / runs;
    state.counters["floor_s"] = (totals[make] + totals[visit] + totals[release]) / runs;
}
BENCHMARK(BM_RecordFloor)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

// Description trees as a daemon reads them.
//
// PlaceOfMillion: one place (an FPC, a PIC, a port) of a tree of a million records, walked
// with quarn_desc_walk; 'place_ns_per_record' against 'tree_ns_per_record', the whole tree's
// walk, a record. A place found by one descent and walked to its end costs the same a record
// as the whole tree (ratio near 1), whatever its size; a filter over every record would cost
// a million records' walk for each place.
//
// StoreOfMillion: the tree of a store of the million-record file, through the snapshot calls:
// 'file_order_us', a lookup of each name in the order of the file's lines; 'random_us', in an
// order of their own; 'walk_ns', quarn_desc_snapshot_walk of the whole tree, a record; and
// 'tree_random_us', desc_if on the snapshot's root, down the tree, in the random order.
// Goals: lookups under 0.3 us in the file's order and under 0.5 us at random, a walk at most
// 30 ns a record.
//
// ReadersDuringReloads: reader threads acquire a snapshot of a store, look names up in it
// and release it, first alone, then while a thread reloads two versions of the file in turn,
// without pause or a few milliseconds apart. 'cpu_ns_busy' against 'cpu_ns_quiet' (goal: the
// ratio at most 1.25, that is, at least 0.8 of the throughput).
//
// SnapshotReaders/N: N threads look names up in a store of 100K records, first each in one
// snapshot it holds throughout ('held_ns', CPU a lookup), then each lookup in a snapshot of
// its own, acquired and released around it ('pair_ns', CPU a pair). Goals: 'ratio', pair over
// held, at most 1.5 at every N; and pairs a second growing with the threads: 'pair_ns' at N
// threads at most 1.5 times 'pair_ns' at one, up to the processors there are.
//
// ReadersDuringUnseenLoads: the same readers while the thread loads the same two versions
// back to back into trees of its own that it frees unpublished. What the readers lose here is
// the share of a thread loading trees in the same process, whatever the store does (ratio
// near 1: nothing that loads write may share a cache line with what lookups read); what they
// lose beyond it during reloads is the store's, mostly the new trees that each reader's
// caches must fetch after each publish.

#include "temp_file.h"

#include <quarn/interface_util.h>
#include <quarn/log_trace.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using seconds = std::chrono::duration<double>;

// Writes 'lines' to a new file of its own, removed with the object.
struct temp_file {
    std::string path;

    temp_file(const std::string &tag, const std::vector<std::string> &lines)
        : path(make_temp_file(("quarn-bench-store-" + tag).c_str()))
    {
        std::FILE *out = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
        if (out == nullptr) {
            std::perror("bench_desc_store: a temporary file");
            std::exit(1);
        }
        for (const std::string &line : lines)
            std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
    ~temp_file() { std::remove(path.c_str()); }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
};

// Interfaces of 'fpcs' FPCs, 4 PICs, 48 ports and 'units' units each, of two kinds.
std::vector<std::string> interface_names(int fpcs, int units)
{
    std::vector<std::string> names;
    for (const char *kind : {"ge", "xe"})
        for (int fpc = 0; fpc < fpcs; ++fpc)
            for (int pic = 0; pic < 4; ++pic)
                for (int port = 0; port < 48; ++port)
                    for (int unit = 0; unit < units; ++unit)
                        names.push_back(std::string(kind) + "-" + std::to_string(fpc) + "/" +
                                        std::to_string(pic) + "/" + std::to_string(port) + "." +
                                        std::to_string(unit));
    std::shuffle(names.begin(), names.end(), std::mt19937(3));
    return names;
}

std::vector<std::string> description_lines(const std::vector<std::string> &names,
                                           const std::string &text)
{
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string &name : names)
        lines.push_back("description " + name + " " + text);
    return lines;
}

// The names of the million-record file, 16 * 4 * 48 * 163 * 2 = 1,001,472 of them.
const std::vector<std::string> &million_names()
{
    static const std::vector<std::string> names = interface_names(16, 163);
    return names;
}

// A tree of 16 * 4 * 48 * 163 * 2 = 1,001,472 records, loaded once.
patricia_root *million_tree()
{
    static patricia_root *const root = [] {
        const temp_file file("million", description_lines(million_names(), "circuit"));
        patricia_root *tree = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
        desc_load(file.path.c_str(), &tree);
        return tree;
    }();
    return root;
}

int count_record(const desc_entry *entry, void *arg)
{
    benchmark::DoNotOptimize(entry);
    ++*static_cast<long *>(arg);
    return 0;
}

// Seconds a call of 'lookup' for each of 'names'.
template <typename Lookup>
double lookup_time(const std::vector<std::string> &names, const Lookup &lookup)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &name : names)
        benchmark::DoNotOptimize(lookup(name.c_str()));
    return seconds(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(names.size());
}

void BM_StoreOfMillion(benchmark::State &state)
{
    const temp_file file("store-million", description_lines(million_names(), "circuit"));
    quarn_desc_store *store = quarn_desc_store_open(file.path.c_str(), QUARN_DESC_DESCRIPTIONS);
    if (store == nullptr) {
        state.SkipWithError("the store does not open");
        return;
    }
    const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
    std::vector<std::string> shuffled = million_names();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    const auto by_index = [snapshot](const char *name) {
        return quarn_desc_snapshot_lookup(snapshot, name, 0);
    };
    patricia_root *root = quarn_desc_snapshot_root(snapshot);
    const auto by_tree = [root](const char *name) { return desc_if(name, root); };
    double file_order = 0, random = 0, walk = 0, tree = 0;
    for (auto _ : state) {
        file_order += lookup_time(million_names(), by_index);
        random += lookup_time(shuffled, by_index);
        tree += lookup_time(shuffled, by_tree);
        long records = 0;
        const auto start = std::chrono::steady_clock::now();
        quarn_desc_snapshot_walk(snapshot, nullptr, count_record, &records);
        walk += seconds(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(records);
    }
    quarn_desc_snapshot_release(snapshot);
    quarn_desc_store_close(store);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["file_order_us"] = file_order / runs * 1e6;
    state.counters["random_us"] = random / runs * 1e6;
    state.counters["tree_random_us"] = tree / runs * 1e6;
    state.counters["walk_ns"] = walk / runs * 1e9;
}
BENCHMARK(BM_StoreOfMillion)->Iterations(3)->Unit(benchmark::kMillisecond);

// Seconds a record of walking 'place' of 'root', and the records walked.
std::pair<double, long> walk_time(patricia_root *root, const char *place, int repetitions)
{
    long records = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i)
        quarn_desc_walk(root, place, count_record, &records);
    const double total = seconds(std::chrono::steady_clock::now() - start).count();
    return {total / static_cast<double>(records), records / repetitions};
}

const char *const places[] = {"7", "7/2", "7/2/31"}; // an FPC, a PIC, a port

void BM_PlaceOfMillion(benchmark::State &state)
{
    patricia_root *root = million_tree();
    const char *place = places[state.range(0)];
    // Each side walks about a million records per iteration.
    const long in_place = walk_time(root, place, 1).second;
    const int place_repetitions = static_cast<int>(1'000'000 / in_place);
    double place_total = 0, tree_total = 0;
    for (auto _ : state) {
        place_total += walk_time(root, place, place_repetitions).first;
        tree_total += walk_time(root, nullptr, 1).first;
    }
    const double runs = static_cast<double>(state.iterations());
    state.SetLabel(place);
    state.counters["records"] = static_cast<double>(in_place);
    state.counters["place_ns_per_record"] = place_total / runs * 1e9;
    state.counters["tree_ns_per_record"] = tree_total / runs * 1e9;
    state.counters["ratio"] = place_total / tree_total;
}
BENCHMARK(BM_PlaceOfMillion)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

constexpr int reader_count = 4;
constexpr int lookups_per_snapshot = 16;
constexpr auto phase_length = std::chrono::milliseconds(400);

// The file a store reads, made a link to one of two versions in turn: each turn renames a
// link to the other version over it, so that every reload finds a new file. Its names are
// the first version's, which mkstemp made, with a suffix.
struct alternating_file {
    const temp_file first, second;
    const std::string path = first.path + "-current";
    int turn = 0;

    explicit alternating_file(const std::vector<std::string> &names)
        : first("a", description_lines(names, "version a")),
          second("b", description_lines(names, "version bb"))
    {
        next();
    }
    ~alternating_file() { std::remove(path.c_str()); }
    alternating_file(const alternating_file &) = delete;
    alternating_file &operator=(const alternating_file &) = delete;

    void next()
    {
        const std::string link_path = path + "-next";
        link((turn++ % 2 == 0 ? first : second).path.c_str(), link_path.c_str());
        std::rename(link_path.c_str(), path.c_str());
    }
};

double thread_cpu_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void add_seconds(std::atomic<double> &total, double more)
{
    double seen = total.load();
    while (!total.compare_exchange_weak(seen, seen + more)) {
    }
}

struct phase_figures {
    double wall_ns_per_lookup; // the readers' time, waits and preemption included
    double cpu_ns_per_lookup;  // the readers' own processor time
    long rounds;               // reloads that published a tree, or trees loaded unseen
};

// What this thread does while the readers read.
enum class busy { idle, reloading, unseen_loads };

// Switches 'file' to its other version and either reloads 'store' from it or loads it into a
// tree of this thread's own, freed unpublished; whether a tree was published or loaded.
bool busy_round(busy what, quarn_desc_store *store, alternating_file &file)
{
    file.next();
    if (what == busy::reloading)
        return quarn_desc_store_reload(store) == 0;
    patricia_root *root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    const bool loaded = desc_load(file.path.c_str(), &root) == 0;
    desc_clean(root);
    patricia_root_delete(root);
    return loaded;
}

// Nanoseconds a lookup of the reader threads reading 'store' for one phase, each taking a
// snapshot for every few lookups, while this thread does 'what' again and again with 'pause'
// between.
phase_figures reader_phase(quarn_desc_store *store, const std::vector<std::string> &names,
                           alternating_file &file, busy what, std::chrono::milliseconds pause)
{
    std::atomic<bool> done{false};
    std::atomic<long> lookups{0};
    std::atomic<double> reader_cpu{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < reader_count; ++r)
        readers.emplace_back([&, r] {
            std::mt19937 random(static_cast<unsigned>(r));
            std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
            long mine = 0;
            const double cpu_start = thread_cpu_seconds();
            while (!done.load(std::memory_order_relaxed)) {
                const quarn_desc_snapshot *snapshot = quarn_desc_store_acquire(store);
                patricia_root *root = quarn_desc_snapshot_root(snapshot);
                for (int i = 0; i < lookups_per_snapshot; ++i)
                    benchmark::DoNotOptimize(desc_if(names[pick(random)].c_str(), root));
                quarn_desc_snapshot_release(snapshot);
                mine += lookups_per_snapshot;
            }
            lookups += mine;
            add_seconds(reader_cpu, thread_cpu_seconds() - cpu_start);
        });
    long rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    if (what != busy::idle) {
        while (std::chrono::steady_clock::now() - start < phase_length) {
            rounds += busy_round(what, store, file);
            std::this_thread::sleep_for(pause);
        }
    } else {
        std::this_thread::sleep_for(phase_length);
    }
    done = true;
    for (std::thread &reader : readers)
        reader.join();
    const double elapsed = seconds(std::chrono::steady_clock::now() - start).count();
    const double count = static_cast<double>(lookups.load());
    return {elapsed * reader_count / count * 1e9, reader_cpu.load() / count * 1e9, rounds};
}

// The readers' figures alone and while this thread does 'what', 'state.range(0)' ms apart.
void readers_against(benchmark::State &state, busy what)
{
    logging_set_sink([](int, const char *, void *) {}, nullptr);
    const std::vector<std::string> names = interface_names(4, 16); // 12,288 interfaces
    alternating_file file(names);
    quarn_desc_store *store = quarn_desc_store_open(file.path.c_str(), QUARN_DESC_DESCRIPTIONS);
    if (store == nullptr) {
        state.SkipWithError("the store cannot be opened");
        return;
    }
    const std::chrono::milliseconds pause(state.range(0));
    phase_figures quiet{}, busy_figures{};
    for (auto _ : state) {
        const phase_figures alone = reader_phase(store, names, file, busy::idle, {});
        const phase_figures during = reader_phase(store, names, file, what, pause);
        quiet.wall_ns_per_lookup += alone.wall_ns_per_lookup;
        quiet.cpu_ns_per_lookup += alone.cpu_ns_per_lookup;
        busy_figures.wall_ns_per_lookup += during.wall_ns_per_lookup;
        busy_figures.cpu_ns_per_lookup += during.cpu_ns_per_lookup;
        busy_figures.rounds += during.rounds;
    }
    quarn_desc_store_close(store);
    logging_set_sink(nullptr, nullptr);
    const double runs = static_cast<double>(state.iterations());
    state.counters["wall_ns_quiet"] = quiet.wall_ns_per_lookup / runs;
    state.counters["wall_ns_busy"] = busy_figures.wall_ns_per_lookup / runs;
    state.counters["cpu_ns_quiet"] = quiet.cpu_ns_per_lookup / runs;
    state.counters["cpu_ns_busy"] = busy_figures.cpu_ns_per_lookup / runs;
    state.counters["rounds_per_phase"] = static_cast<double>(busy_figures.rounds) / runs;
    state.counters["wall_ratio"] = busy_figures.wall_ns_per_lookup / quiet.wall_ns_per_lookup;
    state.counters["cpu_ratio"] = busy_figures.cpu_ns_per_lookup / quiet.cpu_ns_per_lookup;
}

// A store of 100K records and the names of its records, made once.
struct reader_store {
    std::vector<std::string> names = interface_names(16, 16);
    temp_file file{"readers", description_lines(names, "circuit")};
    quarn_desc_store *store = quarn_desc_store_open(file.path.c_str(), QUARN_DESC_DESCRIPTIONS);
};

reader_store &shared_reader_store()
{
    static reader_store shared;
    if (shared.store == nullptr) {
        std::perror("bench_desc_store: the store");
        std::exit(1);
    }
    return shared;
}

double thread_cpu_ns()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// CPU nanoseconds an operation, the mean over 'threads' threads each doing 'per_thread' of
// them: a lookup in a snapshot held throughout, or with 'pairs' an acquire, a lookup and a
// release.
double reader_cpu_ns(int threads, int per_thread, bool pairs)
{
    reader_store &shared = shared_reader_store();
    std::vector<double> cpu(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 pick(static_cast<unsigned>(t));
            const quarn_desc_snapshot *held =
                pairs ? nullptr : quarn_desc_store_acquire(shared.store);
            const double start = thread_cpu_ns();
            for (int i = 0; i < per_thread; ++i) {
                const std::string &name = shared.names[pick() % shared.names.size()];
                const quarn_desc_snapshot *snapshot =
                    pairs ? quarn_desc_store_acquire(shared.store) : held;
                benchmark::DoNotOptimize(quarn_desc_snapshot_lookup(snapshot, name.c_str(), 0));
                if (pairs)
                    quarn_desc_snapshot_release(snapshot);
            }
            cpu[static_cast<std::size_t>(t)] = (thread_cpu_ns() - start) / per_thread;
            quarn_desc_snapshot_release(held);
        });
    for (std::thread &w : workers)
        w.join();
    double total = 0;
    for (const double c : cpu)
        total += c;
    return total / threads;
}

void BM_SnapshotReaders(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    constexpr int per_thread = 200000;
    double held = 0, pair = 0;
    int runs = 0;
    for (auto _ : state) {
        held += reader_cpu_ns(threads, per_thread, false);
        pair += reader_cpu_ns(threads, per_thread, true);
        ++runs;
    }
    state.counters["held_ns"] = held / runs;
    state.counters["pair_ns"] = pair / runs;
    state.counters["ratio"] = pair / held;
}
BENCHMARK(BM_SnapshotReaders)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ReadersDuringReloads(benchmark::State &state)
{
    readers_against(state, busy::reloading);
}
BENCHMARK(BM_ReadersDuringReloads)
    ->Arg(0)
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadersDuringUnseenLoads(benchmark::State &state)
{
    readers_against(state, busy::unseen_loads);
}
BENCHMARK(BM_ReadersDuringUnseenLoads)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// The catalogue's lookups. The uncached exact lookup is timed against the plain scan of the
// rows over the same keys in the same run; its "speedup_vs_scan" counter is the ratio.

#include "catalogue_scan.h"
#include <quarn/interface_util.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace
{

// Every name and long name once, in table order: no key follows itself, so the lookup
// cache never answers.
const std::vector<std::string> &all_keys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        // The table ends at the row whose name is null. A long name may be null and is then
        // skipped; one that spells the same as the key just added is dropped, since the comparison
        // is of text, not pointers.
        for (const interface_info *row = interface_info_data(); row->name; ++row)
            for (const char *text : {row->name, row->long_name})
                if (text && (out.empty() || out.back() != text))
                    out.emplace_back(text);
        return out;
    }();
    return keys;
}

void BM_ExactCached(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(interface_info_byname("xe", 0));
}
BENCHMARK(BM_ExactCached);

void BM_ExactUncached(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    // Fetched before the loop, so that building the list falls outside both timings.
    const std::vector<std::string> &keys = all_keys();
    const interface_info *rows = interface_info_data();
    clock::duration index_time{}, scan_time{};
    for (auto _ : state) {
        // Three clock readings bound two whole passes, which spreads the cost of reading the clock
        // over all the keys.
        const auto start = clock::now();
        for (const std::string &key : keys)
            benchmark::DoNotOptimize(interface_info_byname(key.c_str(), 0));
        const auto indexed = clock::now();
        for (const std::string &key : keys)
            benchmark::DoNotOptimize(scan_exact(rows, key.c_str(), 0));
        const auto scanned = clock::now();
        index_time += indexed - start;
        scan_time += scanned - indexed;
        // Only the indexed pass counts as the iteration's time; the scan reaches the results
        // through the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(indexed - start).count());
    }
    // Each iteration looks every key up once per method: 10 iterations over 200 keys make 2000
    // calls, so a total of 100000 ns reports 50 ns a lookup.
    const double calls = static_cast<double>(state.iterations() * keys.size());
    const auto ns = [calls](clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / calls;
    };
    state.counters["ns_per_lookup"] = ns(index_time);
    state.counters["scan_ns_per_lookup"] = ns(scan_time);
    // Above 1 the indexed lookup is faster: 300 ns against 50 ns gives 6.
    state.counters["speedup_vs_scan"] = ns(scan_time) / ns(index_time);
}
// Without manual time the library would ignore SetIterationTime and count the scan as well.
BENCHMARK(BM_ExactUncached)->UseManualTime();

void BM_ExactMiss(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(interface_info_byname("gigetherx", 0));
}
BENCHMARK(BM_ExactMiss);

void BM_PrefixMatch(benchmark::State &state)
{
    static const char *const names[] = {"xe-0/1/2",     "ge-1/0/0", "ae12",       "irb.100",
                                        "cstm16-1/0/0", "lo0",      "et-2/0/0:1", "fxp0"};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(interface_info_by_pfx_match(names[next], 0));
        // Wraps from index 7 to 0, so consecutive calls never pass the same name.
        next = (next + 1) % std::size(names);
    }
}
BENCHMARK(BM_PrefixMatch);

void BM_ClassQuery(benchmark::State &state)
{
    intf_mask set;
    for (auto _ : state) {
        // The set is initialised again in each iteration, so no query starts from the previous
        // one's result.
        interface_info_mask_from_class(intf_init(&set), IFINFO_CLASS_BIT3);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_ClassQuery);

} // namespace

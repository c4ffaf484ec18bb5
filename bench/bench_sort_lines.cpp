// quarn-ifutil sort's core on a million-line input, against the plain way of sorting by the
// same key: a stable sort whose comparison makes both keys each time it is called.

#include "sort_lines.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Names of a large router: every kind of numbering, shuffled, some of them repeated.
const std::string &router_names(size_t count)
{
    static std::string text;
    static size_t made = 0;
    if (made == count)
        return text;
    std::mt19937 random(1);
    const char *kinds[] = {"ge", "xe", "et", "so", "ae", "lo", "irb", "fxp"};
    text.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string kind = kinds[random() % 8];
        if (random() % 4 == 0)
            text += kind + std::to_string(random() % 1000) + "." + std::to_string(random() % 100);
        else
            text += kind + "-" + std::to_string(random() % 16) + "/" +
                    std::to_string(random() % 8) + "/" + std::to_string(random() % 64) + ":" +
                    std::to_string(random() % 4) + "." + std::to_string(random() % 4096);
        text += '\n';
    }
    made = count;
    return text;
}

std::string key_of(std::string_view line)
{
    char name[DESC_KEY_SIZE] = {};
    std::memcpy(name, line.data(), std::min<size_t>(line.size(), DESC_NAME_MAX));
    char key[DESC_KEY_SIZE] = {};
    char *p = key;
    desc_getkey(name, &p);
    return key;
}

void BM_SortLines(benchmark::State &state)
{
    const std::string &text = router_names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        quarn::ifutil::sorted_lines sorted(text, {});
        for (std::string_view line; sorted.next(line);)
            benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_KeyPerComparison(benchmark::State &state)
{
    const std::string &text = router_names(static_cast<size_t>(state.range(0)));
    std::vector<std::string_view> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(std::string_view(text).substr(start, end - start));
    }
    for (auto _ : state) {
        std::vector<std::string_view> sorted = lines;
        std::stable_sort(sorted.begin(), sorted.end(), [](std::string_view a, std::string_view b) {
            return key_of(a) < key_of(b);
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyPerComparison)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

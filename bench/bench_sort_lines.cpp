// quarn-ifutil sort's core on a million-line input, in hardware order and in key order, its lines
// written to /dev/null, against the plain way of sorting in the same order: a stable sort whose
// comparison reads both names again each time it is called (quarn_ifname_compare, or two sort
// keys made).

#include "sort_lines.h"

#include <quarn/interface_util.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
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

// Args: lines, and 1 for key order (0: hardware order).
void BM_SortLines(benchmark::State &state)
{
    const std::string &text = router_names(static_cast<size_t>(state.range(0)));
    const quarn::ifutil::sort_order order{.key_order = state.range(1) != 0};
    std::FILE *sink = std::fopen("/dev/null", "w");
    for (auto _ : state)
        quarn::ifutil::sorted_lines(text, order).write(sink);
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortLines)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "key_order"})
    ->Unit(benchmark::kMillisecond);

std::vector<std::string_view> lines_of(const std::string &text)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(std::string_view(text).substr(start, end - start));
    }
    return lines;
}

// The names as C strings, as quarn_ifname_compare takes them.
std::vector<std::string> names_of(const std::string &text)
{
    std::vector<std::string> names;
    for (std::string_view line : lines_of(text))
        names.emplace_back(line);
    return names;
}

void BM_ComparePerComparison(benchmark::State &state)
{
    const std::vector<std::string> names =
        names_of(router_names(static_cast<size_t>(state.range(0))));
    std::vector<const char *> unsorted;
    for (const std::string &name : names)
        unsorted.push_back(name.c_str());
    for (auto _ : state) {
        std::vector<const char *> sorted = unsorted;
        std::stable_sort(sorted.begin(), sorted.end(), [](const char *a, const char *b) {
            return quarn_ifname_compare(a, b) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComparePerComparison)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_KeyPerComparison(benchmark::State &state)
{
    const std::vector<std::string_view> lines =
        lines_of(router_names(static_cast<size_t>(state.range(0))));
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

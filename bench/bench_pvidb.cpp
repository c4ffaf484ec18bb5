// A platform variable query through the hook service, against reading the same file straight.

#include "interface_util_internal.h"
#include "temp_file.h"

#include <quarn/platform_hook.h>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

const std::string &pvidb_file()
{
    static const std::string path = [] {
        std::string p = make_temp_file("quarn-bench-pvidb");
        std::ofstream(p) << "chasd.max_pics_per_fpc = 6\nglobal.max_ae_devs = 96\n";
        setenv("QUARN_PVIDB", p.c_str(), 1);
        return p;
    }();
    return path;
}

void BM_PvidbQuery(benchmark::State &state)
{
    pvidb_file();
    for (auto _ : state)
        benchmark::DoNotOptimize(pvidb_get_int("global.max_ae_devs"));
}
BENCHMARK(BM_PvidbQuery);

} // namespace

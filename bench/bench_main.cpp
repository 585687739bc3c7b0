// Entry of the benchmark programs: the library and the real catalogue first.
#include <benchmark/benchmark.h>

#include "bench_support.h"

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    start_bench_allegro();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What a trace record costs while tracing is off: a traced function against the same function
// without its records. Run: build/bin/tw_trace_bench
#include <benchmark/benchmark.h>

#include "Trace.h"

namespace {

[[gnu::noinline]] int Plain(int x) {
    return x * 3 + 1;
}

[[gnu::noinline]] int Traced(int x) {
    TRACE_FUNCTION("Bench::Traced");
    TRACE_INTERNAL(tw::trace::kVerbose, "value", "x=%d, text=%s", x,
                   "some text that is never formatted");
    return x * 3 + 1;
}

void BM_Untraced(benchmark::State& state) {
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = Plain(x));
}

void BM_TracedWithTracingOff(benchmark::State& state) {
    ModuleTrace().Unconfigure();  // off, whatever the machine's registry says
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = Traced(x));
}

}  // namespace

BENCHMARK(BM_Untraced);
BENCHMARK(BM_TracedWithTracingOff);
BENCHMARK_MAIN();

// Section-run speed of the script engine and its heap use. A TIMER section of
// about 500 statements mixing arithmetic, conditions and text building runs
// repeatedly; counters report statements per second and heap allocations per
// run (a replaced global operator new counts them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/common/heap_count.h"
#include "engine/engine.h"

namespace {

using namespace tarvolink::engine;

// Sixteen statements run per block: twelve top-level ones and one branch
// statement in each of the four IFs.
constexpr int kStatementsPerBlock = 16;
constexpr int kBlocks = 31;

const char* const kBlock = "#3C = #3C + 1\n"
                           "#3D = (#3C * 3 - 7) / 2 % 5\n"
                           "#3E = #3C & 15 | 32 ^ 7\n"
                           "#3F = #3D - #3E * 2 + 1.5\n"
                           "IF #3C > 10 AND #3D < 100 OR #3E = 3 { #40 = #40 + 1 } ELSE { #40 = #40 - 1 }\n"
                           "IF (#3F >= 0) #41++ ELSE #41--\n"
                           "$05 = \"T=\" + #3C + \" D=\" + #3D\n"
                           "$06 = SUBSTRING($05, 2, 4) + \"x\" + #3F * 2\n"
                           "#42 = STRINGPOS($05, \"D=\") + STRINGLENGTH($06)\n"
                           "#43++\n"
                           "#44--\n"
                           "IF #42 != 0 { #45 = #42 * 2 } ELSE #45 = 0\n"
                           "IF $06 = \"abc\" #46 = 1\n"
                           "#3C = #3C % 1000\n";

struct Fixture {
    ProgramImage image;
    VariableStore vars;
    FlashStore flash;
    EngineHost host;
    std::unique_ptr<Engine> engine;

    Fixture()
    {
        std::string timer;
        for (int i = 0; i < kBlocks; ++i)
            timer += kBlock;
        // STARTUP is empty; TIMER follows its NUL.
        std::memcpy(image.bytes.data() + 1, timer.data(), timer.size());
        engine = std::make_unique<Engine>(image, vars, flash, host);
        engine->prepareProgramStart();
        (void)engine->runSection(STARTUP);
    }
};

void BM_TimerSection(benchmark::State& state)
{
    Fixture f;
    long allocations = 0;
    long runs = 0;
    bool ok = true;
    for (auto _ : state) {
        const long before = tarvolink::bench::heapAllocations();
        ok &= f.engine->runSection(TIMER);
        allocations += tarvolink::bench::heapAllocations() - before;
        ++runs;
    }
    if (!ok || f.vars.number(PROGRAM_ERRORS) != 0.0f)
        state.SkipWithError("section run failed");
    const double statements = static_cast<double>(runs) * kStatementsPerBlock * kBlocks;
    state.counters["statements_per_s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
    state.counters["statements_per_run"] = kStatementsPerBlock * kBlocks;
    state.counters["heap_allocs_per_run"] = runs ? static_cast<double>(allocations) / static_cast<double>(runs) : 0.0;
}
BENCHMARK(BM_TimerSection);

}  // namespace

// What the debugger costs a running section. The engine benchmark's TIMER
// section of about 500 statements, written with names, runs plain (the
// debugger idle, so not installed) and with 20 breakpoints on lines the run
// never reaches and 5 watched variables that it does not change. Goal: the watched run at 80 % or
// more of the plain run's statements per second; the plain run allocates
// nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/common/heap_count.h"
#include "engine/system_variables.h"
#include "workbench/core/script_debugger.h"
#include "workbench/core/script_session.h"

namespace {

using namespace tarvolink;
using namespace tarvolink::workbench;

constexpr int kStatementsPerBlock = 16;
constexpr int kBlocks = 31;
constexpr int kUnreachedLines = 20;

const char* const kBlock = "A = A + 1\r\n"
                           "B = (A * 3 - 7) / 2 % 5\r\n"
                           "C = A & 15 | 32 ^ 7\r\n"
                           "D = B - C * 2 + 1.5\r\n"
                           "IF A > 10 AND B < 100 OR C = 3 { E = E + 1 } ELSE { E = E - 1 }\r\n"
                           "IF (D >= 0) F++ ELSE F--\r\n"
                           "S$ = \"T=\" + A + \" D=\" + B\r\n"
                           "T$ = SUBSTRING(S$, 2, 4) + \"x\" + D * 2\r\n"
                           "G = STRINGPOS(S$, \"D=\") + STRINGLENGTH(T$)\r\n"
                           "H++\r\n"
                           "I--\r\n"
                           "IF G != 0 { J = G * 2 } ELSE J = 0\r\n"
                           "IF T$ = \"abc\" K = 1\r\n"
                           "A = A % 1000\r\n";

class QuietHost : public SessionHost, public PauseHandler {
public:
    Resume paused(const PausePlace&) override
    {
        ++pauses;
        return {};
    }
    long pauses = 0;
};

struct Fixture {
    QuietHost host;
    ScriptSession session{host};
    ScriptDebugger debugger{session, host};
    int firstUnreachedLine = 0;

    Fixture()
    {
        std::string timer;
        for (int i = 0; i < kBlocks; ++i)
            timer += kBlock;
        // Statements the run never reaches: the breakpoints' lines.
        timer += "IF A < 0 THEN BEGIN\r\n";
        firstUnreachedLine = kBlocks * 14 + 1;
        for (int i = 0; i < kUnreachedLines; ++i)
            timer += "  Z = Z + " + std::to_string(i) + "\r\n";
        timer += "END\r\n";
        session.setSectionText(engine::STARTUP, "W$ = \"watched\"\r\nY = 1");
        session.setSectionText(engine::TIMER, timer);
        (void)session.startProgram();
    }
};

void runTimer(benchmark::State& state, Fixture& f)
{
    long allocations = 0;
    long runs = 0;
    bool ok = true;
    for (auto _ : state) {
        const long before = tarvolink::bench::heapAllocations();
        ok &= f.session.runSection(engine::TIMER) == RunOutcome::Succeeded;
        allocations += tarvolink::bench::heapAllocations() - before;
        ++runs;
    }
    if (!ok || f.session.variables().number(engine::PROGRAM_ERRORS) != 0.0f || f.host.pauses != 0)
        state.SkipWithError("section run failed or paused");
    const double statements = static_cast<double>(runs) * kStatementsPerBlock * kBlocks;
    state.counters["statements_per_s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
    state.counters["heap_allocs_per_run"] = runs ? static_cast<double>(allocations) / static_cast<double>(runs) : 0.0;
}

void BM_TimerSectionPlain(benchmark::State& state)
{
    Fixture f;
    runTimer(state, f);
}
BENCHMARK(BM_TimerSectionPlain);

void BM_TimerSection20Breakpoints5Watches(benchmark::State& state)
{
    Fixture f;
    std::vector<int> lines;
    for (int i = 0; i < kUnreachedLines; ++i)
        lines.push_back(f.firstUnreachedLine + i);
    f.debugger.setBreakpoints(engine::TIMER, lines);
    // Two strings and three numbers the run reads but never changes.
    for (const char* name : {"W$", "SMS_MESSAGE$", "Y", "Z", "LED"})
        if (f.debugger.addWatch(name) != WatchOutcome::Added)
            state.SkipWithError("watch not added");
    runTimer(state, f);
}
BENCHMARK(BM_TimerSection20Breakpoints5Watches);

}  // namespace

#pragma once
// For the transfer benchmarks: the rounds of one benchmark, each a whole
// transfer to the virtual unit timed from its first line to the answer that
// ends it, with the worst round and the worst event-loop gap kept.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/devicelink/qt/transfer_timing.h"

namespace tarvolink::bench {

struct TransferRounds {
    double worstMs = 0;
    double worstGapMs = 0;
};

// Runs `transfer` (true when it ended as it should) once per iteration,
// timed from the first line sent starting `start` to the answer to the line
// starting `end`. A failed round skips the benchmark with `failure`.
template <typename Transfer>
TransferRounds timeTransfers(benchmark::State& state, VirtualUnitProgram& program, const std::string& start,
                             const std::string& end, const char* failure, Transfer transfer)
{
    TransferRounds rounds;
    for (auto _ : state) {
        EventLoopGaps gaps;
        program.measure(start, end);
        if (!transfer() || program.measuredMs() < 0) {
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(program.measuredMs() / 1000.0);
        rounds.worstMs = std::max(rounds.worstMs, program.measuredMs());
        rounds.worstGapMs = std::max(rounds.worstGapMs, gaps.maxGapMs());
    }
    return rounds;
}

}  // namespace tarvolink::bench

// A full 16384-byte program image to the virtual unit through the reader
// thread: time from the announcement to the answer to "AT+SOURCE=", and how
// long the event loop was ever kept from running meanwhile. Then the same for
// a unit that answers every line 1.5 s late, past the one-second block wait.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/devicelink/qt/transfer_timing.h"
#include "devicelink/qt/qt_link_port.h"
#include "workbench/core/code_download.h"

using namespace tarvolink;

namespace {

void BM_FullImageDownload(benchmark::State& state)
{
    bench::VirtualUnitProgram program;
    if (!program.connected) {
        state.SkipWithError("the virtual unit did not connect");
        return;
    }
    engine::ProgramImage image;
    std::memset(image.bytes.data(), 'A', image.bytes.size());  // no NULs: all 64 blocks
    link::QtLinkPort port(program.comms, program.usb);
    workbench::CodeDownload download;
    double worstMs = 0;
    double worstGapMs = 0;
    for (auto _ : state) {
        bench::EventLoopGaps gaps;
        program.measure("^FW", "AT+SOURCE=");
        const workbench::DownloadOutcome outcome = download.transfer(port, image, {});
        if (outcome != workbench::DownloadOutcome::Sent || program.measuredMs() < 0) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(program.measuredMs() / 1000.0);
        worstMs = std::max(worstMs, program.measuredMs());
        worstGapMs = std::max(worstGapMs, gaps.maxGapMs());
    }
    state.counters["announcement_to_end_answer_ms_worst"] = worstMs;
    state.counters["event_loop_gap_ms_worst"] = worstGapMs;
    state.counters["blocks"] = 64;
}
BENCHMARK(BM_FullImageDownload)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SlowUnitDownload(benchmark::State& state)
{
    constexpr unsigned kSlowMs = 1500;
    constexpr size_t kBlocks = 2;
    bench::VirtualUnitProgram program;
    if (!program.connected) {
        state.SkipWithError("the virtual unit did not connect");
        return;
    }
    link::VirtualUnitFaults faults = program.unit.faults();
    faults.slowMs = kSlowMs;
    program.unit.setFaults(faults);
    engine::ProgramImage image;
    std::memset(image.bytes.data(), 'A', kBlocks * 256 - 7);  // the seven NULs end the second block
    link::QtLinkPort port(program.comms, program.usb);
    workbench::CodeDownload download;
    for (auto _ : state) {
        program.measure("^FW", "AT+SOURCE=");
        const workbench::DownloadOutcome outcome = download.transfer(port, image, {});
        if (outcome != workbench::DownloadOutcome::Sent || program.measuredMs() < 0) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.SetIterationTime(program.measuredMs() / 1000.0);
        // The announcement, the blocks and "AT+SOURCE=", one answer at a time.
        state.counters["ms_per_line"] = program.measuredMs() / (kBlocks + 2);
    }
    state.counters["unit_answers_after_ms"] = kSlowMs;
    state.counters["blocks"] = kBlocks;
}
BENCHMARK(BM_SlowUnitDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

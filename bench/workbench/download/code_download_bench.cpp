// A full 16384-byte program image to the virtual unit through the reader
// thread: time from the announcement to the answer to "AT+SOURCE=", and how
// long the event loop was ever kept from running meanwhile. Then the same for
// a unit that answers every line 1.5 s late, past the one-second block wait.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "bench/devicelink/qt/transfer_rounds.h"
#include "devicelink/qt/qt_link_port.h"
#include "workbench/core/code_download.h"

using namespace tarvolink;

namespace {

// Arguments: how many blocks the image fills, how late the unit answers (ms).
void BM_Download(benchmark::State& state)
{
    const auto blocks = static_cast<size_t>(state.range(0));
    const auto slowMs = static_cast<unsigned>(state.range(1));
    bench::VirtualUnitProgram program;
    if (!program.connected) {
        state.SkipWithError("the virtual unit did not connect");
        return;
    }
    link::VirtualUnitFaults faults = program.unit.faults();
    faults.slowMs = slowMs;
    program.unit.setFaults(faults);
    engine::ProgramImage image;
    // Text fills the blocks; with 64 there is no room for the seven NULs.
    std::memset(image.bytes.data(), 'A', std::min(blocks * 256, image.bytes.size()) - (blocks < 64 ? 7 : 0));
    link::QtLinkPort port(program.comms, program.usb);
    workbench::CodeDownload download;
    const bench::TransferRounds rounds =
        bench::timeTransfers(state, program, "^FW", "AT+SOURCE=", "the transfer failed",
                             [&] { return download.transfer(port, image, {}) == workbench::DownloadOutcome::Sent; });
    state.counters["announcement_to_end_answer_ms_worst"] = rounds.worstMs;
    state.counters["event_loop_gap_ms_worst"] = rounds.worstGapMs;
    // The announcement, the blocks and "AT+SOURCE=", one answer at a time.
    state.counters["ms_per_line_worst"] = rounds.worstMs / static_cast<double>(blocks + 2);
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_Download)
    ->ArgNames({"blocks", "slow_ms"})
    ->Args({64, 0})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download)
    ->ArgNames({"blocks", "slow_ms"})
    ->Args({2, 1500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// A 256 KB firmware image (1024 blocks) to the virtual unit through the
// reader thread: time from the first block to the answer to "AT+FWUPGRADE=",
// and how long the event loop was ever kept from running meanwhile. Then a
// short image to a unit that answers every line 1.5 s late.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/devicelink/qt/transfer_rounds.h"
#include "devicelink/qt/qt_link_port.h"
#include "upgrade/core/firmware_upgrade.h"

using namespace tarvolink;

namespace {

std::filesystem::path writeUpgradeFile(size_t imageBytes)
{
    const auto path = std::filesystem::temp_directory_path() / ("upgrade-bench-" + std::to_string(::getpid()) + ".fw");
    std::string bytes = "Tarvolink,9.99";
    bytes.resize(256, '\0');
    for (size_t i = 0; i < imageBytes; ++i)
        bytes.push_back(static_cast<char>(i * 31 + 7));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Arguments: image size in blocks, how late the unit answers (ms).
void BM_Upgrade(benchmark::State& state)
{
    const auto blocks = static_cast<size_t>(state.range(0));
    bench::VirtualUnitProgram program;
    if (!program.connected) {
        state.SkipWithError("the virtual unit did not connect");
        return;
    }
    // The unit stays on the bus after installing, ready for the next round;
    // its restart comes after the answer that ends the measurement anyway.
    link::VirtualUnitFaults faults = program.unit.faults();
    faults.firmwareRestartMs = 0;
    faults.slowMs = static_cast<unsigned>(state.range(1));
    program.unit.setFaults(faults);
    const auto file = writeUpgradeFile(blocks * 256);
    link::QtLinkPort port(program.comms, program.usb);
    upgrade::FirmwareUpgrade procedure(upgrade::UpgradeProgram::Workbench);
    upgrade::UpgradeCallbacks callbacks;
    callbacks.confirm = [](std::string_view, const upgrade::UpgradeHeader&) { return true; };
    const bench::TransferRounds rounds =
        bench::timeTransfers(state, program, "^^0000", "AT+FWUPGRADE=", "the upgrade failed", [&] {
            return procedure.runUpgrade(port, file, {}, callbacks) == upgrade::UpgradeOutcome::Upgraded;
        });
    std::filesystem::remove(file);
    state.counters["first_block_to_final_answer_ms_worst"] = rounds.worstMs;
    state.counters["event_loop_gap_ms_worst"] = rounds.worstGapMs;
    state.counters["blocks"] = static_cast<double>(blocks);
}
// 256 KB, then a short image to a unit that answers 1.5 s late.
BENCHMARK(BM_Upgrade)
    ->ArgNames({"blocks", "slow_ms"})
    ->Args({1024, 0})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upgrade)
    ->ArgNames({"blocks", "slow_ms"})
    ->Args({3, 1500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

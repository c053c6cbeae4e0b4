// The device link's GUI-thread side: acknowledgement round trip through the
// virtual unit, CPU use of an idle program and of a responsive wait, and the
// cost of appending to the debug terminal.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/common/bench_app.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

using namespace tarvolink;
using namespace tarvolink::link;

namespace {

QApplication& app()
{
    return bench::benchApplication();
}

// A program's link with its terminal, as at start-up, on the virtual unit.
struct Program {
    explicit Program(bool plugged)
    {
        app();
        if (!plugged)
            static_cast<VirtualUnit&>(link.transport()).unplug();
        terminal = std::make_unique<TfrmComms>(link.usb(), false);
        link.attachTerminal(*terminal, CommandEcho::None);
        link.start();
    }
    ~Program() { (void)link.stop(); }

    DeviceLink link{std::make_unique<VirtualUnit>()};
    std::unique_ptr<TfrmComms> terminal;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Clear flags, send, see the flag: the path every acknowledged sender takes.
void BM_AckRoundTrip(benchmark::State& state)
{
    Program program(true);
    if (!pumpWaitUntil(5000, [&] { return program.link.isConnected(); })) {
        state.SkipWithError("the virtual unit did not connect");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const AckWait result = sendAndWait(program.link.port(), "AT", 200, 10);
        const auto end = std::chrono::steady_clock::now();
        if (!acceptedAfter(result, program.link.port())) {
            state.SkipWithError("no OK");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_AckRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// No unit present: the reader retries about once a second and the event loop
// otherwise sleeps.
void BM_IdleCpuNoUnit(benchmark::State& state)
{
    Program program(false);
    pumpWait(200);  // start-up settles
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const double wall0 = wallSeconds();
        QTimer::singleShot(3000, &app(), &QCoreApplication::quit);
        QApplication::exec();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / (wallSeconds() - wall0);
    }
}
BENCHMARK(BM_IdleCpuNoUnit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sender's wait: one pumpWait of a second, same idle program.
void BM_PumpWaitCpu(benchmark::State& state)
{
    Program program(false);
    pumpWait(200);
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const double wall0 = wallSeconds();
        pumpWait(1000);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / (wallSeconds() - wall0);
    }
}
BENCHMARK(BM_PumpWaitCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Appending to a terminal that already holds state.range(0) lines.
void BM_TerminalAppend(benchmark::State& state)
{
    app();
    VirtualUnit unit;
    ReceiveBuffer buffer;
    TfrmUSB usb{unit, buffer};
    TfrmComms terminal(usb, false);
    terminal.show();
    for (int64_t i = 0; i < state.range(0); ++i)
        terminal.appendLine(std::string_view("+STATS,3,0,1,4.07,0.00,4.06,14.0,14,1,1,4,0,99,0,296,58.3,26.7"));
    for (auto _ : state)
        terminal.appendLine(std::string_view("+STATS,3,0,1,4.07,0.00,4.06,14.0,14,1,1,4,0,99,0,296,58.3,26.7"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerminalAppend)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

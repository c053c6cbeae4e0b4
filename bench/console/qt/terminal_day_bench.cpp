// One day of the console's status poll, as fast as it can go: every second's
// "AT+STATS" with its echo in the debug terminal, and the unit's answer
// through the reader's dispatch, the console's line handling and the
// terminal. Prints the heap in use and the resident size every two
// simulated hours: once the terminal holds its last TfrmComms::kHistoryLines
// lines (and the chart its last four hours) they stay flat.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "apps/TarvolinkTrack/console_app.h"
#include "apps/common/device_link.h"
#include "bench/common/bench_app.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/usb_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

using namespace tarvolink;

namespace {

QApplication& app()
{
    return bench::benchApplication();
}

// The virtual unit's answer to one status poll, as it arrives on USB.
std::string statusAnswer()
{
    link::VirtualUnit unit;
    const link::UsbDeviceEntry device = unit.enumerate().front();
    (void)unit.open(device);
    (void)unit.claimInterface(link::kUnitInterface);
    const std::string poll = "AT+STATS\r";
    (void)unit.bulkWrite(link::kUnitEndpointOut, reinterpret_cast<const uint8_t*>(poll.data()),
                         static_cast<int>(poll.size()), 500);
    std::string answer;
    uint8_t chunk[4096];
    while (answer.find("OK\r\n") == std::string::npos) {
        const int n = unit.bulkRead(link::kUnitEndpointIn, chunk, sizeof chunk, 1000);
        if (n <= 0)
            break;
        answer.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    }
    return answer;
}

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DayOfStatusPolling(benchmark::State& state)
{
    constexpr int kPollsPerHour = 3600;  // the Quick poll: one a second
    constexpr int kHours = 24;
    constexpr int kReportEveryHours = 2;
    constexpr int kSettleHours = 4;  // by then the terminal and the chart are full
    app();
    QStandardPaths::setTestModeEnabled(true);
    const std::string answer = statusAnswer();

    for (auto _ : state) {
        QTemporaryDir dir;
        std::string error;
        auto deviceLink = link::createDeviceLink({true, ""}, error);
        console::ConsoleApp console(*deviceLink, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                    console::ConsolePrompts::desktop());
        link::TfrmComms& terminal = console.frmComms();
        console.frmMain.show();
        terminal.show();
        QApplication::processEvents();

        std::printf("one day of status polls (%zu-byte answer), console window and terminal shown:\n", answer.size());
        std::printf("  %5s %9s %15s %9s %9s\n", "hour", "polls", "terminal lines", "heap MB", "RSS MB");
        double heapAtSettle = 0;
        double rssAtSettle = 0;
        const double cpuAtStart = cpuSeconds();
        for (int poll = 1; poll <= kHours * kPollsPerHour; ++poll) {
            console.frmMain.sendCommand("AT+STATS");
            for (const char c : answer)
                deviceLink->buffer().putByte(link::TfrmUSB::kReceiveChannel, static_cast<uint8_t>(c));
            deviceLink->dispatchPending();
            if (poll % 60 == 0)
                QApplication::processEvents();  // a minute's repaints
            if (poll % (kReportEveryHours * kPollsPerHour) == 0) {
                const int hour = poll / kPollsPerHour;
                std::printf("  %5d %9d %15d %9.2f %9.2f\n", hour, poll, terminal.redtDebug->document()->blockCount(),
                            heapMb(), residentMb());
                if (hour == kSettleHours) {
                    heapAtSettle = heapMb();
                    rssAtSettle = residentMb();
                }
            }
        }
        const double heapGrowth = (heapMb() - heapAtSettle) * 1024.0;
        const double rssGrowth = (residentMb() - rssAtSettle) * 1024.0;
        std::printf("  growth from hour %d to hour %d: heap %+.0f KB, RSS %+.0f KB   (goal: flat)\n", kSettleHours,
                    kHours, heapGrowth, rssGrowth);
        const double cpuPerPollMs = (cpuSeconds() - cpuAtStart) * 1000.0 / (kHours * kPollsPerHour);
        std::printf("  CPU per poll (command, answer, terminal, window): %.3f ms\n", cpuPerPollMs);
        std::fflush(stdout);
        state.counters["cpu_ms_per_poll"] = cpuPerPollMs;
        state.counters["heap_growth_KB"] = heapGrowth;
        state.counters["rss_growth_KB"] = rssGrowth;
        state.counters["terminal_lines"] = terminal.redtDebug->document()->blockCount();
    }
}
BENCHMARK(BM_DayOfStatusPolling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

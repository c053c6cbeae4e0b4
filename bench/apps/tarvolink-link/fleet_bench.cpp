// Fleet runs (--unit all) against virtual units: a 256 KB firmware upgrade
// and a profile of every setting, on 8 units at once and on one, through
// runFleet as the program runs it, timed until the results are out. The time
// is the 8-unit run's; the counters give both runs and their ratio (goals: at
// most 1.5 for the upgrade, 2 for the settings).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/common/unit_source.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/fleet_run.h"

using namespace tarvolink::link;

namespace {

// The program's one QCoreApplication, never destroyed (see bench/common/bench_app.h).
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "fleet_bench";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

std::filesystem::path benchFile(const char* name)
{
    return std::filesystem::temp_directory_path() / ("fleet-bench-" + std::to_string(::getpid()) + "-" + name);
}

std::filesystem::path writeUpgradeFile()
{
    const auto path = benchFile("upgrade.fw");
    std::string bytes = "Tarvolink,9.99";
    bytes.resize(256, '\0');
    for (size_t i = 0; i < 256 * 1024; ++i)
        bytes.push_back(static_cast<char>(i * 31 + 7));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A value for every key, each unlike the virtual unit's.
std::filesystem::path writeProfile()
{
    const auto path = benchFile("profile.ini");
    std::ofstream(path) << "[Trip]\nstationary_minutes = 10\ntrack_value_1 = 21000\ntrack_value_2 = 31\n"
                           "track_value_4 = 9000\ntrack_value_5 = 21\n"
                           "[Unit]\nlow_power = no\nignition = 2\n"
                           "[Airtime]\nussd = *101#\ninterval_hours = 12\n"
                           "[GPRS]\napn = fleet\nuser = me\npassword = pw\n"
                           "[Server]\nhost = fleet.example.com\nport = 8081\nflag = 1\n";
    return path;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct FleetTimes {
    double results = -1;  // from the start until the results are out; negative when a unit failed
    double wall = 0;      // runFleet, until every link has gone
    double cpu = 0;       // the process's CPU time meanwhile, every thread
};

// One fleet run of `cl` on `count` fresh units.
FleetTimes timeFleet(const LinkCommandLine& cl, int count)
{
    FleetTimes times;
    std::unique_ptr<UnitSource> source;
    std::string error;
    // The units stay on the bus after installing a firmware.
    const LinkOptions options{true, "count=" + std::to_string(count) + ",fw-restart=0"};
    if (UnitSource::make(options, source, error) != UnitSource::Made::Made)
        return times;
    const std::vector<PresentUnit> units = source->present();
    FILE* sink = std::fopen("/dev/null", "w");
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const FleetEnd end = runFleetWith(*source, units, cl, {}, FleetStreams{sink, sink, false});
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cpu = cpuSeconds() - cpuBefore;
    std::fclose(sink);
    if (end.exitCode == kExitOk)
        times.results = end.resultsAfterS;
    return times;
}

void timeOneAndEight(benchmark::State& state, const LinkCommandLine& cl)
{
    (void)application();
    FleetTimes one{0, 0, 0};
    FleetTimes eight{0, 0, 0};
    for (auto _ : state) {
        const FleetTimes oneUnit = timeFleet(cl, 1);
        const FleetTimes eightUnits = timeFleet(cl, 8);
        if (oneUnit.results < 0 || eightUnits.results < 0) {
            state.SkipWithError("a unit failed");
            return;
        }
        for (auto [sum, run] : {std::pair{&one, &oneUnit}, std::pair{&eight, &eightUnits}}) {
            sum->results += run->results;
            sum->wall += run->wall;
            sum->cpu += run->cpu;
        }
        state.SetIterationTime(eightUnits.results);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["one_unit_s"] = one.results / rounds;
    state.counters["eight_units_s"] = eight.results / rounds;
    state.counters["ratio"] = eight.results / one.results;
    // Where the time goes: until every link has gone (a reader in a read
    // holds its thread up to the read time-out), and the CPU time of all threads.
    state.counters["one_unit_with_link_end_s"] = one.wall / rounds;
    state.counters["eight_units_with_link_end_s"] = eight.wall / rounds;
    state.counters["one_unit_cpu_s"] = one.cpu / rounds;
    state.counters["eight_units_cpu_s"] = eight.cpu / rounds;
}

void BM_FleetUpgrade256KB(benchmark::State& state)
{
    const auto file = writeUpgradeFile();
    LinkCommandLine cl;
    cl.command = LinkCommand::Upgrade;
    cl.transfer.file = file.string();
    cl.transfer.yes = true;
    timeOneAndEight(state, cl);
    std::filesystem::remove(file);
}
BENCHMARK(BM_FleetUpgrade256KB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FleetSettingsApply(benchmark::State& state)
{
    const auto file = writeProfile();
    LinkCommandLine cl;
    cl.command = LinkCommand::Settings;
    cl.settings.apply = true;
    cl.settings.file = file.string();
    timeOneAndEight(state, cl);
    std::filesystem::remove(file);
}
BENCHMARK(BM_FleetSettingsApply)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

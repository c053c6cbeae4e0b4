// Minimising a full script: seven sections that fill most of the 16 KB
// image and use all 195 user variables and 25 user strings. Goal: at most
// 10 ms for the seven sections, log lines included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "workbench/core/minimiser.h"
#include "workbench/core/script_session.h"

namespace {

using namespace tarvolink;
using namespace tarvolink::workbench;

std::string scriptLine(int i)
{
    // Each group of three lines uses two variables and one string.
    const int group = i / 3;
    const std::string v = "counter_" + std::to_string(group * 2 % 195);
    const std::string w = "counter_" + std::to_string((group * 2 + 1) % 195);
    const std::string s = "message_" + std::to_string(group % 25) + "$";
    switch (i % 3) {
    case 0:
        return "IF " + v + " > " + std::to_string(i) + " AND io1 < 5 THEN BEGIN // check\r\n";
    case 1:
        return "    " + s + " = \"Value // kept: \" + " + w + "\r\n";
    default:
        return "    " + v + " = " + v + " + 0x1f END\r\n\r\n";
    }
}

struct FullScript {
    SectionTexts sections;
    size_t minimisedBytes = 0;
};

size_t minimisedSize(const SectionTexts& sections)
{
    engine::ProgramImage image;
    VariableNameTable names;
    Minimiser minimiser;
    minimiser.minimiseProgram(sections, image, names, [](std::string_view) {});
    return minimiser.memoryTotal();
}

// Lines round-robin over the sections until the image is about 95 % full.
const FullScript& fullScript()
{
    static const FullScript script = [] {
        FullScript s;
        for (int i = 0;; ++i) {
            SectionTexts next = s.sections;
            next[static_cast<size_t>((i / 3) % engine::kSectionCount)] += scriptLine(i);
            const size_t size = minimisedSize(next);
            if (size > engine::kProgramImageSize * 95 / 100)
                break;
            s.sections = std::move(next);
            s.minimisedBytes = size;
        }
        return s;
    }();
    return script;
}

void BM_MinimiseFullScript(benchmark::State& state)
{
    const FullScript& script = fullScript();
    engine::ProgramImage image;
    VariableNameTable names;
    Minimiser minimiser;
    std::vector<std::string> log;
    const LineSink sink = [&log](std::string_view line) { log.emplace_back(line); };
    for (auto _ : state) {
        log.clear();
        minimiser.minimiseProgram(script.sections, image, names, sink);
        benchmark::DoNotOptimize(image.bytes.data());
    }
    size_t sourceBytes = 0;
    for (const std::string& s : script.sections)
        sourceBytes += s.size();
    state.counters["source_bytes"] = static_cast<double>(sourceBytes);
    state.counters["image_bytes"] = static_cast<double>(minimiser.memoryTotal());
    state.counters["user_vars"] = names.nextNumericSlot() - 60;
    state.counters["user_strings"] = names.nextStringSlot() - 5;
    state.counters["log_lines"] = static_cast<double>(log.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sourceBytes));
}
BENCHMARK(BM_MinimiseFullScript)->Unit(benchmark::kMillisecond);

// The whole program start: minimise, reset the store, run STARTUP.
void BM_StartProgramFullScript(benchmark::State& state)
{
    SessionHost host;
    ScriptSession session(host);
    session.setSections(fullScript().sections);
    for (auto _ : state)
        benchmark::DoNotOptimize(session.startProgram());
}
BENCHMARK(BM_StartProgramFullScript)->Unit(benchmark::kMillisecond);

}  // namespace

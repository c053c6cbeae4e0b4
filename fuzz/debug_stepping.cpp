// Any bytes as a script (sections split at 0x1E bytes, as minimise_and_run
// does), run twice from the start: plain, and stepped statement by statement
// under the debugger. Stepping must not change what a run does (the same
// output and variables), every pause is on a line where codeLines() says a
// statement starts, and a stop at any pause ends that run without an error.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system_variables.h"
#include "fuzz/fuzz_sections.h"
#include "workbench/core/script_debugger.h"
#include "workbench/core/script_session.h"

namespace {

using namespace tarvolink;
using namespace tarvolink::workbench;

[[noreturn]] void fail(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "debug_stepping: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

class Host : public SessionHost, public PauseHandler {
public:
    void appendDebugLine(std::string_view line) override { output.append(line).push_back('\n'); }
    uint32_t currentTimeSeconds() override { return 1; }
    Resume paused(const PausePlace& place) override
    {
        ++pauses;
        if (place.sourceLine >= 0) {
            const std::vector<int>& code = codeLinesOf[static_cast<size_t>(place.section)];
            bool found = false;
            for (const int line : code)
                found = found || line == place.sourceLine;
            if (!found)
                fail("pause on a line without code: section, line", place.section, place.sourceLine);
        }
        if (stopAt > 0 && pauses == stopAt) {
            errorsAtStop = errors();
            return {ResumeKind::Stop};
        }
        return {ResumeKind::Step};
    }

    float errors() const { return session->variables().number(engine::PROGRAM_ERRORS); }

    const ScriptSession* session = nullptr;
    std::string output;
    float errorsAtStop = -1.0f;
    long pauses = 0;
    long stopAt = 0;
    std::array<std::vector<int>, engine::kSectionCount> codeLinesOf;
};

struct Run {
    Host host;
    ScriptSession session{host};
    ScriptDebugger debugger{session, host};

    Run(const SectionTexts& sections, bool stepped, long stopAt)
    {
        host.stopAt = stopAt;
        host.session = &session;
        for (int k = 0; k < engine::kSectionCount; ++k)
            host.codeLinesOf[static_cast<size_t>(k)] = codeLines(sections[static_cast<size_t>(k)]);
        session.setSections(sections);
        session.engine().seedRandom(7);
        debugger.setStopOnEntry(stepped);
        (void)session.startProgram();
        checkStop();
        for (int k = 1; k < engine::kSectionCount; ++k) {
            const RunOutcome outcome = session.runSection(k);
            if (checkStop() && outcome != RunOutcome::Stopped)
                fail("a stopped run was not reported as stopped: section", k);
        }
    }

    // After the run the stop was in: nothing was reported after the stop.
    bool checkStop()
    {
        if (host.errorsAtStop < 0.0f)
            return false;
        if (host.errors() != host.errorsAtStop)
            fail("a stopped run reported an error: stop at", host.stopAt);
        host.errorsAtStop = -1.0f;
        return true;
    }
};

bool sameStore(const engine::VariableStore& a, const engine::VariableStore& b)
{
    for (int slot = 0; slot < engine::kNumericSlots; ++slot) {
        const float x = a.number(slot);
        const float y = b.number(slot);
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return false;
    }
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        if (a.string(slot) != b.string(slot))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SectionTexts sections = fuzzSections(data, size);

    const Run plain(sections, false, 0);
    const Run stepped(sections, true, 0);
    if (plain.host.pauses != 0)
        fail("a plain run paused");
    if (plain.host.output != stepped.host.output)
        fail("stepping changed the output");
    if (!sameStore(plain.session.variables(), stepped.session.variables()))
        fail("stepping changed the variables");

    // A stop at some pause (checked inside the run).
    if (stepped.host.pauses > 0)
        const Run stopped(sections, true, 1 + static_cast<long>(size % static_cast<size_t>(stepped.host.pauses)));
    return 0;
}

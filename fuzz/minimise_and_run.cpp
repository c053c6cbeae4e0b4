// Any bytes as a script: split into the seven section texts at 0x1E bytes
// (the rest of the input after the sixth goes to GPRS), minimised, started,
// and every section run, with the simulated events and a shake on top.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/program_image.h"
#include "fuzz/fuzz_sections.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulation.h"

namespace {

// Keeps nothing and never waits.
class QuietHost : public tarvolink::workbench::SessionHost {
public:
    void appendDebugLine(std::string_view line) override { lineBytes += line.size(); }
    size_t lineBytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarvolink;
    using namespace tarvolink::workbench;
    const SectionTexts sections = fuzzSections(data, size);

    QuietHost host;
    ScriptSession session(host);
    Simulation sim(session);
    session.engine().seedRandom(static_cast<uint32_t>(size));
    session.setSections(sections);
    (void)session.startProgram();

    // Seven NULs, then nothing but zeros.
    const engine::ProgramImage& image = session.image();
    size_t nuls = 0;
    for (size_t i = 0; i < engine::kProgramImageSize; ++i) {
        if (nuls == engine::kSectionCount && image.bytes[i] != '\0')
            std::abort();
        if (image.bytes[i] == '\0')
            ++nuls;
    }
    if (session.names().nextNumericSlot() > engine::kNumericSlots ||
        session.names().nextStringSlot() > engine::kStringSlots)
        std::abort();

    for (int k = 1; k < engine::kSectionCount; ++k)
        (void)session.runSection(k);
    sim.simulate(Trigger::IncomingCall, sections[0], sections[1]);
    sim.simulate(Trigger::IncomingSms, sections[2], sections[3]);
    sim.simulate(Trigger::IncomingUssd, "", sections[5]);
    sim.simulate(Trigger::IncomingGprs, "", sections[6]);
    sim.addMilliseconds(1000);
    sim.intervalTick();
    sim.intervalTick();
    sim.shake(static_cast<int>(size % 11));
    return 0;
}

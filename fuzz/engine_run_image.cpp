// Runs arbitrary bytes as a program image: program start, then all seven
// sections, with a host that returns from WAIT at once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/engine.h"

namespace {

class QuietHost : public tarvolink::engine::EngineHost {
public:
    void appendDebugLine(std::string_view line) override { bytes += line.size(); }
    uint32_t currentTimeSeconds() override { return 12345; }
    size_t bytes = 0;
};

struct World {
    tarvolink::engine::ProgramImage image;
    tarvolink::engine::VariableStore vars;
    tarvolink::engine::FlashStore flash;
    QuietHost host;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarvolink::engine;
    auto world = std::make_unique<World>();
    std::memcpy(world->image.bytes.data(), data, std::min(size, kProgramImageSize));
    Engine engine(world->image, world->vars, world->flash, world->host);
    engine.seedRandom(1);
    engine.prepareProgramStart();
    for (int section = 0; section < kSectionCount; ++section)
        (void)engine.runSection(section);  // script errors are expected here
    return 0;
}

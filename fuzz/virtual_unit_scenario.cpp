// Reads a scenario file's text and, when it reads, plays it on a unit model:
// status at several moments, every event up to ten minutes (loops included), the
// status and trip replies. Checks that entries stay in time order and that the
// replies keep their shape.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/scenario.h"
#include "devicelink/virtualunit/unit_model.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::link;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto scenario = std::make_shared<Scenario>();
    std::string error;
    if (!parseScenario(text, *scenario, error)) {
        CHECK(error.starts_with("line ") || error.find("loop") != std::string::npos);
        return 0;
    }
    for (size_t i = 1; i < scenario->entries.size(); ++i)
        CHECK(scenario->entries[i - 1].atMs <= scenario->entries[i].atMs);

    UnitModel model("3.05", "358811047623914", 0);
    model.setScenario(scenario);
    std::vector<std::string> said;
    int64_t previous = 0;
    for (const int64_t ms : {0LL, 999LL, 61000LL, 600000LL}) {
        // Steps of at most a minute, as a reader waking now and then would.
        for (int64_t t = previous; t <= ms; t += 60000) {
            model.advance(std::chrono::milliseconds(t), said);
            if (said.size() > 100000)
                said.clear();
        }
        model.advance(std::chrono::milliseconds(ms), said);
        previous = ms;
        const std::string stats = model.statsLine(std::chrono::milliseconds(ms));
        CHECK(stats.starts_with("+STATS,"));
        std::vector<std::string> out;
        (void)model.handle("AT+TRIPS", std::chrono::milliseconds(ms), out);
        CHECK(!out.empty() && out.back() == "OK");
        out.clear();
        (void)model.handle("?", std::chrono::milliseconds(ms), out);
        CHECK(out.size() == 33);
    }
    return 0;
}

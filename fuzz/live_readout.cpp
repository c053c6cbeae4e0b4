// Feeds arbitrary lines to the live readout. The input is split at LF into
// lines, as the receive buffer delivers them. Checks that the version is
// matched for every line that wrote values, that user slots past the 100 read
// from the unit are never written, and (under ASan) that nothing is written
// outside the store.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/variable_store.h"
#include "fuzz/fuzz_check.h"
#include "workbench/core/live_readout.h"

namespace {

constexpr float kSentinel = 12345.0f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarvolink;
    engine::VariableStore store;
    for (int slot = 160; slot < engine::kNumericSlots; ++slot)
        store.setNumber(slot, kSentinel);
    workbench::LiveReadout readout(store);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const size_t lf = input.find('\n');
        const std::string_view line = input.substr(0, lf);
        const workbench::ReadoutLine kind = readout.handleLine(line);
        if (kind == workbench::ReadoutLine::SystemVariables || kind == workbench::ReadoutLine::String ||
            kind == workbench::ReadoutLine::UserVariables)
            CHECK(readout.versionMatches());
        input = lf == std::string_view::npos ? std::string_view{} : input.substr(lf + 1);
    }
    for (int slot = 160; slot < engine::kNumericSlots; ++slot)
        CHECK(store.number(slot) == kSentinel);
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        CHECK(store.string(slot).size() <= 160);
    return 0;
}

// Reads a Settings.ini file's bytes as the network wizard does and takes
// every operator's preset apart.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/core/coord_names.h"
#include "console/core/operator_table.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::console;

}  // namespace

// Each entry parsed from arbitrary bytes must have a non-empty name without '=' or line breaks,
// and a value without line breaks. No earlier entry may match its name under sameName, which makes
// the check quadratic in the entry count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = parseIniSection(text);
    for (size_t i = 0; i < entries.size(); ++i) {
        const OperatorEntry& e = entries[i];
        CHECK(!e.name.empty());
        CHECK(e.name.find_first_of("=\r\n") == std::string::npos);
        CHECK(e.value.find_first_of("\r\n") == std::string::npos);
        for (size_t j = 0; j < i; ++j)
            CHECK(!sameName(entries[j].name, e.name));
        const OperatorPreset p = presetFromValue(e.value);
        // Whatever the value held, none of the preset's four text fields keeps a comma.
        for (const std::string* field : {&p.apn, &p.user, &p.password, &p.ussd})
            CHECK(field->find(',') == std::string::npos);
        // The interval always comes out as the text "24", whatever the value says.
        CHECK(p.intervalHours == "24");
    }
    return 0;
}

#pragma once
// Choosing units by "--unit SELECTOR" when several are plugged in: a unit's
// bus and address ("1:7", "001:007"), its device ID (15 digits, as "ATI"
// reports it) or "all". Plain C++: the choice is made over a list of the
// units found, however they were found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/unit_list.h"

namespace tarvolink::link {

struct UnitSelector {
    enum class Kind { BusAddress, DeviceId, All };
    Kind kind = Kind::All;
    int bus = 0;
    int address = 0;
    std::string deviceId;
    friend bool operator==(const UnitSelector&, const UnitSelector&) = default;
};

enum class SelectorParse { Parsed, Invalid };
// `text` as given after --unit; Invalid with a one-line `error` saying why.
[[nodiscard]] SelectorParse parseUnitSelector(std::string_view text, UnitSelector& selector, std::string& error);

enum class UnitChoice {
    One,                // exactly one unit chosen
    Several,            // "all" with more than one unit
    NoneMatches,        // nothing fits the selector (or no unit at all)
    SeveralUnselected,  // several units present and no selector given: the caller lists them
};
// The units of `found` that `selector` picks (no selector: the only unit),
// indices into `found` in its order.
[[nodiscard]] UnitChoice chooseUnits(const std::vector<PresentUnit>& found, const std::optional<UnitSelector>& selector,
                                     std::vector<size_t>& chosen);

// One line a unit, for the refusal: "  --unit 1:7  16d0:06af  ID 358811047623914  can be opened".
std::string unitListText(const std::vector<PresentUnit>& found);

}  // namespace tarvolink::link

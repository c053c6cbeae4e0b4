/*
 * Reads the --unit text into a UnitSelector, picks the matching units from a list of present ones,
 * and writes that list for a refusal message. parseUnitSelector tries "all" first, then a
 * bus:address split at the first colon, then a run of digits as a device ID. chooseUnits then
 * applies the selector to the list, returning the chosen units as indices.
 */
#include "apps/common/unit_selector.h"

#include <algorithm>
#include <cstdio>

namespace tarvolink::link {

namespace {

constexpr size_t kDeviceIdDigits = 15;

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A bus or address number of at most three digits within [min, max].
bool readPart(std::string_view text, std::string_view what, int min, int max, int& value, std::string& error)
{
    if (text.empty()) {
        error = "bus:address needs the " + std::string(what) + " number";
        return false;
    }
    // The three-digit limit is checked before stoi, so the conversion cannot overflow. "007" reads
    // as 7, and "0007" is refused.
    if (!allDigits(text) || text.size() > 3) {
        error = "the " + std::string(what) + " in bus:address is a number, not \"" + std::string(text) + "\"";
        return false;
    }
    value = std::stoi(std::string(text));
    if (value < min || value > max) {
        error = "the " + std::string(what) + " " + std::to_string(value) + " is not one of " + std::to_string(min) +
                " to " + std::to_string(max);
        return false;
    }
    return true;
}

bool matches(const PresentUnit& unit, const UnitSelector& selector)
{
    switch (selector.kind) {
    case UnitSelector::Kind::BusAddress:
        return unit.device.bus == selector.bus && unit.device.address == selector.address;
    case UnitSelector::Kind::DeviceId:
        // When a unit's device ID is unknown, its optional is empty and never equals the
        // selector's ID.
        return unit.deviceId == selector.deviceId;
    case UnitSelector::Kind::All:
        return true;
    }
    return false;
}

}  // namespace

SelectorParse parseUnitSelector(std::string_view text, UnitSelector& selector, std::string& error)
{
    if (text == "all") {
        selector = {};
        return SelectorParse::Parsed;
    }
    // Only the first colon splits. In "1:2:3" the address part "2:3" is not all digits, so it is
    // refused.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        UnitSelector parsed;
        parsed.kind = UnitSelector::Kind::BusAddress;
        if (!readPart(text.substr(0, colon), "bus", 1, 255, parsed.bus, error) ||
            !readPart(text.substr(colon + 1), "address", 1, 127, parsed.address, error))
            return SelectorParse::Invalid;
        // `selector` is written only once both parts have read, so a failure leaves it unchanged.
        selector = parsed;
        return SelectorParse::Parsed;
    }
    if (allDigits(text)) {
        if (text.size() != kDeviceIdDigits) {
            error = "a device ID has 15 digits, \"" + std::string(text) + "\" has " + std::to_string(text.size());
            return SelectorParse::Invalid;
        }
        selector = {UnitSelector::Kind::DeviceId, 0, 0, std::string(text)};
        return SelectorParse::Parsed;
    }
    error = "--unit takes bus:address (1:7), a 15-digit device ID or all, not \"" + std::string(text) + "\"";
    return SelectorParse::Invalid;
}

UnitChoice chooseUnits(const std::vector<PresentUnit>& found, const std::optional<UnitSelector>& selector,
                       std::vector<size_t>& chosen)
{
    chosen.clear();
    // Without a selector the only unit is taken, if there is one: no units gives NoneMatches, one
    // unit gives One.
    if (!selector && found.size() > 1)
        return UnitChoice::SeveralUnselected;
    for (size_t i = 0; i < found.size(); ++i)
        if (!selector || matches(found[i], *selector))
            chosen.push_back(i);
    if (chosen.empty())
        return UnitChoice::NoneMatches;
    // For example, "all" over two units gives Several, and a bus:address that fits one unit gives
    // One.
    return chosen.size() == 1 ? UnitChoice::One : UnitChoice::Several;
}

std::string unitListText(const std::vector<PresentUnit>& found)
{
    std::string text;
    for (const PresentUnit& unit : found) {
        char ids[16];
        // Masking keeps each id to four hex digits, so the nine characters and the terminator fit
        // in `ids`.
        std::snprintf(ids, sizeof ids, "%04x:%04x", unit.device.vendorId & 0xFFFFU, unit.device.productId & 0xFFFFU);
        text += "  --unit " + busAddress(unit.device) + "  " + ids + "  " +
                (unit.deviceId ? "ID " + *unit.deviceId : std::string("ID unknown")) + "  " + accessText(unit.access) +
                "\n";
    }
    return text;
}

}  // namespace tarvolink::link

/*
 * Finds unit devices among a transport's listing and names them for display; presentUnits() builds
 * on listedUnits() by checking each entry's openability in order.
 */
#include "devicelink/core/unit_list.h"

#include <algorithm>

namespace tarvolink::link {

std::string busAddress(const UsbDeviceEntry& device)
{
    // to_string gets numbers, not characters, as the uint8_t fields widen to int: bus 1, address 7
    // gives "1:7".
    return std::to_string(device.bus) + ":" + std::to_string(device.address);
}

std::string unitName(const PresentUnit& unit)
{
    // A known but empty device ID falls back to the bus address too.
    return unit.deviceId && !unit.deviceId->empty() ? *unit.deviceId : busAddress(unit.device);
}

const char* accessText(OpenCheck access)
{
    switch (access) {
    case OpenCheck::Openable:
        return "can be opened";
    case OpenCheck::NoPermission:
        return "no permission to open";
    case OpenCheck::Busy:
        return "busy";
    case OpenCheck::Failed:
        break;
    }
    return "cannot be opened";
}

bool isUnitIdentity(const UsbDeviceEntry& device)
{
    return std::any_of(std::begin(kUnitIdentities), std::end(kUnitIdentities), [&](UnitIdentity id) {
        return id.vendorId == device.vendorId && id.productId == device.productId;
    });
}

std::vector<PresentUnit> listedUnits(UsbTransport& transport)
{
    std::vector<PresentUnit> found;
    for (const UsbDeviceEntry& entry : transport.enumerate())
        if (isUnitIdentity(entry))
            found.push_back({entry, OpenCheck::Openable, std::nullopt});
    return found;
}

std::vector<PresentUnit> presentUnits(UsbTransport& transport)
{
    std::vector<PresentUnit> found = listedUnits(transport);
    for (PresentUnit& unit : found)
        unit.access = transport.checkOpen(unit.device);
    return found;
}

}  // namespace tarvolink::link

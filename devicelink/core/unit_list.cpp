#include "devicelink/core/unit_list.h"

#include <algorithm>

namespace tarvolink::link {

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

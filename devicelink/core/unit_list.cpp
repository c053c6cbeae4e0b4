#include "devicelink/core/unit_list.h"

#include <algorithm>

namespace tarvolink::link {

std::vector<PresentUnit> presentUnits(UsbTransport& transport)
{
    std::vector<PresentUnit> found;
    for (const UsbDeviceEntry& entry : transport.enumerate()) {
        const bool unit = std::any_of(std::begin(kUnitIdentities), std::end(kUnitIdentities), [&](UnitIdentity id) {
            return id.vendorId == entry.vendorId && id.productId == entry.productId;
        });
        if (unit)
            found.push_back({entry, transport.checkOpen(entry), std::nullopt});
    }
    return found;
}

}  // namespace tarvolink::link

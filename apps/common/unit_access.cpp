/*
 * Takes the open check of each enumerated device that carries a unit identity and keeps the single
 * most actionable one, ranked by weight.
 */
#include "apps/common/unit_access.h"

#include <algorithm>
#include <iterator>

namespace tarvolink::link {

namespace {

bool isUnit(const UsbDeviceEntry& device)
{
    return std::any_of(std::begin(kUnitIdentities), std::end(kUnitIdentities), [&](const UnitIdentity& id) {
        return device.vendorId == id.vendorId && device.productId == id.productId;
    });
}

// Higher is more telling: what the user can act on comes first.
int weight(OpenCheck check)
{
    // Openable weighs 0, so any obstacle replaces the starting value.
    switch (check) {
    case OpenCheck::NoPermission:
        return 3;
    case OpenCheck::Busy:
        return 2;
    case OpenCheck::Failed:
        return 1;
    case OpenCheck::Openable:
        break;
    }
    return 0;
}

}  // namespace

OpenCheck unitAccess(UsbTransport& transport)
{
    OpenCheck worst = OpenCheck::Openable;
    for (const UsbDeviceEntry& device : transport.enumerate()) {
        if (!isUnit(device))
            continue;
        const OpenCheck check = transport.checkOpen(device);
        // The comparison is strict, so a later Failed never displaces an earlier Busy.
        if (weight(check) > weight(worst))
            worst = check;
    }
    return worst;
}

}  // namespace tarvolink::link

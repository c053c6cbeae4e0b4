/*
 * Builds a DeviceLink either from command-line options (a virtual unit set up from its fault text,
 * or libusb) or from a ready transport; both paths reach one constructor with unitAccess as the
 * access check.
 */
#include "apps/common/device_link.h"

#include "apps/common/unit_access.h"
#include "devicelink/libusb/libusb_transport.h"
#include "devicelink/virtualunit/virtual_unit.h"

namespace tarvolink::link {

std::unique_ptr<DeviceLink> createDeviceLink(const LinkOptions& options, std::string& error, CommsTiming timing)
{
    std::unique_ptr<UsbTransport> transport;
    if (options.virtualUnit) {
        VirtualUnitOptions unitOptions;
        std::string why;
        // A fault text that does not parse returns null before any transport is made.
        if (!parseVirtualUnitOptions(options.faults, unitOptions, &why)) {
            error = "--virtual-unit: " + printable(why);
            return nullptr;
        }
        transport = std::make_unique<VirtualUnit>(std::move(unitOptions));
    } else {
        transport = std::make_unique<LibusbTransport>();
    }
    return createDeviceLink(std::move(transport), timing);
}

std::unique_ptr<DeviceLink> createDeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing)
{
    return std::make_unique<DeviceLink>(std::move(transport), timing, unitAccess);
}

}  // namespace tarvolink::link

/*
 * Builds either the virtual units or a libusb transport from the options, then routes each later
 * call to whichever was built. After a successful make, exactly one of virtual_ and usb_ is set,
 * and the listing and transport methods branch on virtual_. chooserUnits keeps the IDs it probed
 * in asked_, so later calls only list the devices.
 */
#include "apps/common/unit_source.h"

#include <algorithm>

#include "devicelink/core/device_id_probe.h"
#include "devicelink/libusb/libusb_transport.h"
#include "devicelink/virtualunit/virtual_units.h"

namespace tarvolink::link {

UnitSource::~UnitSource() = default;

UnitSource::Made UnitSource::make(const LinkOptions& options, std::unique_ptr<UnitSource>& out, std::string& error)
{
    // A plain new is used because the constructor is private, so make_unique could not call it.
    std::unique_ptr<UnitSource> source(new UnitSource);
    if (options.virtualUnit) {
        std::string why;
        if (VirtualUnits::fromOptions(options.faults, source->virtual_, why) != VirtualUnits::Made::Made) {
            error = "--virtual-unit: " + printable(why);
            // On failure `out` is emptied, so the caller never holds a half-built source.
            out.reset();
            return Made::BadOptions;
        }
    } else {
        source->usb_ = std::make_unique<LibusbTransport>();
    }
    out = std::move(source);
    return Made::Made;
}

std::vector<PresentUnit> UnitSource::present()
{
    return virtual_ ? virtual_->present() : presentUnits(*usb_);
}

std::vector<PresentUnit> UnitSource::chooserUnits()
{
    if (virtual_)
        return virtual_->present();
    std::vector<PresentUnit> units = listedUnits(*usb_);
    for (PresentUnit& unit : units) {
        const auto known = std::find_if(asked_.begin(), asked_.end(),
                                        [&](const PresentUnit& seen) { return sameDevice(seen.device, unit.device); });
        if (known != asked_.end()) {
            unit.deviceId = known->deviceId;
            continue;
        }
        std::unique_ptr<UsbTransport> transport;
        if (unitTransport(unit.device, transport) == UnitOpen::Opened)
            unit.deviceId = probeDeviceId(*transport).deviceId;
        // The device is recorded whether or not an ID came back, so each USB device is probed at
        // most once per source.
        asked_.push_back(unit);
    }
    return units;
}

std::unique_ptr<PinnedTransport> UnitSource::busTransport()
{
    if (virtual_)
        return std::make_unique<PinnedTransport>(virtual_->busTransport());
    // Each call creates a fresh LibusbTransport, separate from usb_.
    return std::make_unique<PinnedTransport>(std::make_unique<LibusbTransport>());
}

UnitOpen UnitSource::unitTransport(const UsbDeviceEntry& device, std::unique_ptr<UsbTransport>& out)
{
    if (virtual_) {
        const size_t index = virtual_->indexOf(device);
        return virtual_->transport(index, out);
    }
    auto pinned = std::make_unique<PinnedTransport>(std::make_unique<LibusbTransport>());
    // On USB this path always reports Opened; the pin limits the new transport to `device`.
    pinned->pin(device);
    out = std::move(pinned);
    return UnitOpen::Opened;
}

}  // namespace tarvolink::link

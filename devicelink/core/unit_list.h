#pragma once
// The units present on the bus, as a backend finds them: the virtual units
// (virtualunit/virtual_units.h) or, later, libusb's enumeration. Plain data,
// so that a choice among them (--unit) is made without knowing the backend.

#include <optional>
#include <string>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// A unit on the bus: the entry a transport opens it by, whether it could be
// opened now (or why not) and the device ID it reports, when known.
struct PresentUnit {
    UsbDeviceEntry device;
    OpenCheck access = OpenCheck::Openable;
    std::optional<std::string> deviceId;
};

// What asking a list of units for one unit's transport came to.
enum class UnitOpen { Opened, NoSuchUnit };

}  // namespace tarvolink::link

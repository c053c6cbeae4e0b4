#pragma once
// The units present on the bus, as a backend finds them: presentUnits() over
// any transport (libusb's enumeration), or the virtual units with their IDs
// (virtualunit/virtual_units.h). Plain data, so that a choice among them
// (--unit) is made without knowing the backend.

#include <optional>
#include <string>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// A unit on the bus: the entry a transport opens it by, whether it could be
// opened now (or why not) and the device ID it reports, when known.
struct PresentUnit {
    UsbDeviceEntry device;
    OpenCheck access = OpenCheck::Openable;
    std::optional<std::string> deviceId;
};

// Whether a listed device carries one of the unit's identities.
[[nodiscard]] bool isUnitIdentity(const UsbDeviceEntry& device);

// The devices `transport` lists that carry one of the unit's identities, in
// its order, each with what an open would meet; their device IDs unknown
// (learning one takes a conversation).
std::vector<PresentUnit> presentUnits(UsbTransport& transport);

// The same units without a check of each (an open unit is left alone):
// every one counted Openable.
std::vector<PresentUnit> listedUnits(UsbTransport& transport);

// "bus:address" as listings show it and --unit takes it ("1:7").
std::string busAddress(const UsbDeviceEntry& device);

// A unit's name in listings, choosers, titles and fleet results: its device
// ID, or its bus and address while the ID is not known.
std::string unitName(const PresentUnit& unit);

// What an open would meet, as listings show it: "can be opened", "busy",
// "no permission to open", "cannot be opened".
const char* accessText(OpenCheck access);

// What asking a list of units for one unit's transport came to.
enum class UnitOpen { Opened, NoSuchUnit };

}  // namespace tarvolink::link

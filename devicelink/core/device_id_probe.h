#pragma once
// Asking one unit for its device ID: open it as a program's link does, send
// "ATI", read the "+INFO:ID:<id>" line of the reply, close. For listings and
// for choosing a unit by its ID ("tarvolink-link list", "--unit <id>"), before
// any link to it is made. Plain C++, on the calling thread.

#include <optional>
#include <string>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// How long a probe waits for the reply's ID and acknowledgement.
inline constexpr unsigned kDeviceIdProbeMs = 400;

enum class IdProbe {
    Read,          // the ID came in the reply to "ATI"
    NoUnit,        // nothing with a unit's identity is listed, or it went away
    Busy,          // another program holds the unit
    NoPermission,  // opening it was refused
    CannotOpen,    // opening failed for another reason
    NoAnswer,      // opened, but no ID came before the time-out (or "ERROR")
};

struct DeviceIdAnswer {
    IdProbe outcome = IdProbe::NoUnit;
    std::optional<std::string> deviceId;  // only with Read: as the unit wrote it
};

// `transport` lists the one unit to ask (UnitSource::unitTransport, or a
// PinnedTransport pinned to it); the first listed unit is the one opened.
// Leaves it closed.
[[nodiscard]] DeviceIdAnswer probeDeviceId(UsbTransport& transport, unsigned timeoutMs = kDeviceIdProbeMs);

}  // namespace tarvolink::link

#pragma once
// Why a unit that is on the bus could not be opened. Plain C++ over the
// transport: the reader thread asks it after a failed open, so the programs
// can say what to do instead of searching on in silence.

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// Checks every listed device with a unit's identity (UsbTransport::checkOpen)
// and returns the most telling obstacle: NoPermission, then Busy, then
// Failed. Openable when nothing stands in the way: no unit is listed, or
// every listed one can be opened.
[[nodiscard]] OpenCheck unitAccess(UsbTransport& transport);

}  // namespace tarvolink::link

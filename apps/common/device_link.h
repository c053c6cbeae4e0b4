#pragma once
// The link to the unit as the programs build it from their command line.

#include <memory>
#include <string>

#include "apps/common/link_options.h"
#include "devicelink/qt/device_link.h"

namespace tarvolink::link {

// The transport `options` ask for, the virtual unit or libusb, with the
// reader telling why a listed unit could not be opened (unitAccess). Returns
// null with a one-line `error` when the virtual unit's fault text is not
// understood.
std::unique_ptr<DeviceLink> createDeviceLink(const LinkOptions& options, std::string& error, CommsTiming timing = {});

// A link over `transport` (UnitSource::busTransport or unitTransport), with
// the same reader check as above.
std::unique_ptr<DeviceLink> createDeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing = {});

}  // namespace tarvolink::link

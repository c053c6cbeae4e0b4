#pragma once
// VirtualUnits: several virtual units on one bus (bus 1, addresses 2, 3, ...),
// each with its own state and faults, as "count=N" describes them. Each unit
// is reached through a transport of its own, which lists and opens that unit
// only; the units live as long as the last of their transports.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/unit_list.h"
#include "devicelink/core/usb_transport.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "devicelink/virtualunit/virtual_unit_options.h"

namespace tarvolink::link {

class VirtualUnits {
public:
    // One unit per entry of `units` (1 to kMaxVirtualUnits), numbered from 0.
    explicit VirtualUnits(std::vector<VirtualUnitOptions> units);

    enum class Made { Made, BadOptions };
    // The units an option string describes (parseVirtualUnitsOptions); null
    // with `error` when it does not read.
    [[nodiscard]] static Made fromOptions(std::string_view text, std::unique_ptr<VirtualUnits>& units,
                                          std::string& error);

    size_t size() const { return units_.size(); }
    VirtualUnit& unit(size_t index) { return *units_.at(index); }

    // The units plugged in now, in their order, with whether each could be
    // opened and the device ID it reports.
    std::vector<PresentUnit> present();

    // A transport to unit `index` alone.
    [[nodiscard]] UnitOpen transport(size_t index, std::unique_ptr<UsbTransport>& out) const;
    // A transport to the whole bus: it lists every unit and opens whichever
    // it is asked for, one at a time (a program's link).
    std::unique_ptr<UsbTransport> busTransport() const;
    // The unit listed as `device` now; size() when none is.
    size_t indexOf(const UsbDeviceEntry& device);

private:
    std::vector<std::shared_ptr<VirtualUnit>> units_;
};

}  // namespace tarvolink::link

#pragma once
// UnitSource: where the programs find their units, the virtual ones or those
// on the USB buses, as the command line asks. It lists the units present and
// hands out transports: one over the whole bus for a program's link (pinned
// to the unit the user chooses), and one of its own per unit for commands
// that work on several units at once. Plain C++.

#include <memory>
#include <string>
#include <vector>

#include "apps/common/link_options.h"
#include "devicelink/core/pinned_transport.h"
#include "devicelink/core/unit_list.h"
#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

class VirtualUnits;
class LibusbTransport;

class UnitSource {
public:
    ~UnitSource();
    UnitSource(const UnitSource&) = delete;
    UnitSource& operator=(const UnitSource&) = delete;

    enum class Made { Made, BadOptions };
    // The source `options` ask for; null with a one-line `error` when the
    // virtual units' description does not read.
    [[nodiscard]] static Made make(const LinkOptions& options, std::unique_ptr<UnitSource>& out, std::string& error);

    // The virtual units, or null when the units are on the USB buses.
    VirtualUnits* virtualUnits() { return virtual_.get(); }
    // The libusb transport used for listing, or null for virtual units.
    LibusbTransport* usb() { return usb_.get(); }

    // The units present now, in bus order, each with what an open would meet.
    // Device IDs are filled in where they are known without a conversation
    // (the virtual units'); the rest stay unknown.
    std::vector<PresentUnit> present();

    // The units for a window's chooser, named by their device IDs where known:
    // the virtual units' own; a device on USB is asked once, when it is first
    // listed (before the window's link holds it), and then only listed, so
    // the unit the link has open is left alone. A unit plugged back in at the
    // same bus address keeps its ID without being asked while the link may be
    // opening it.
    std::vector<PresentUnit> chooserUnits();

    // A transport over the whole bus for a program's one link; unpinned.
    std::unique_ptr<PinnedTransport> busTransport();
    // A transport of its own to `device` alone (listing and opening only it).
    [[nodiscard]] UnitOpen unitTransport(const UsbDeviceEntry& device, std::unique_ptr<UsbTransport>& out);

private:
    UnitSource() = default;

    std::unique_ptr<VirtualUnits> virtual_;
    std::unique_ptr<LibusbTransport> usb_;
    std::vector<PresentUnit> asked_;  // chooserUnits: every USB device asked, with its answer
};

}  // namespace tarvolink::link

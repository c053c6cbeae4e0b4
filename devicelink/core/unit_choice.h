#pragma once
// UnitChooserState: which of several units a window's one link talks to. It
// takes the units listed on the bus, again and again, and keeps the choice:
// the first unit to appear is chosen (and pinned) at once, so a second one
// never takes over; the user may choose another; a chosen unit that leaves
// stays chosen, listed as unplugged, and nothing else is pinned until it
// comes back (its device ID at a new address counts as the same unit) or the
// user chooses another. Until more than one unit has been listed at once, the
// choice follows the one unit on the bus, as the link did before there was a
// choice. Plain C++; the chooser widget shows what it decides.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/core/unit_list.h"
#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

// A window's title naming the chosen unit: "<title> - <name>"; `title` as it
// is while no unit is named.
std::string titleWithUnit(const std::string& title, const std::string& unitName);

class UnitChooserState {
public:
    struct Entry {
        std::string text;  // the name, with "(unplugged)" or what stands in the way
        bool present = true;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Whether what is pinned changed (call PinnedTransport::pin(pin())).
    enum class Pin { Same, Changed };

    // The units on the bus now, in bus order.
    [[nodiscard]] Pin update(const std::vector<PresentUnit>& present);
    // The user chose entries()[index]; an unplugged entry changes nothing.
    [[nodiscard]] Pin choose(size_t index);

    // The chooser's entries: the units present, then the chosen unit while it
    // is unplugged.
    std::vector<Entry> entries() const;
    // The chosen unit's entry, none before a unit has been seen.
    std::optional<size_t> current() const;
    // Shown while it offers a choice: more than one entry.
    bool shown() const { return entries().size() > 1; }
    // The device the link is to open; none (the whole bus) before a unit has been seen.
    std::optional<UsbDeviceEntry> pin() const;
    // The chosen unit's name while the chooser is shown, else empty (the
    // title names no unit).
    std::string titleName() const;
    bool chosenPresent() const { return chosen_.has_value() && chosenPresent_; }

private:
    std::optional<size_t> findChosen() const;

    std::vector<PresentUnit> present_;
    std::optional<PresentUnit> chosen_;
    bool chosenPresent_ = false;
    bool several_ = false;  // more than one unit has been listed at once
};

}  // namespace tarvolink::link

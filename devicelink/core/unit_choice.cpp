/*
 * Tracks which listed unit a window's link is pinned to. update() and choose() each save pin()
 * first and compare it afterwards, reporting Changed only when the pinned device differs.
 * entries(), current() and titleName() read the same state, so the unplugged row always sits at
 * index present_.size(). several_ is only ever set, never cleared.
 */
#include "devicelink/core/unit_choice.h"

#include <algorithm>

#include "devicelink/core/pinned_transport.h"

namespace tarvolink::link {

namespace {

// The same unit: by device ID where both are known, else by its place on the bus.
bool sameUnit(const PresentUnit& a, const PresentUnit& b)
{
    if (a.deviceId && b.deviceId)
        return *a.deviceId == *b.deviceId;
    return sameDevice(a.device, b.device);
}

bool samePin(const std::optional<UsbDeviceEntry>& a, const std::optional<UsbDeviceEntry>& b)
{
    // Two absent pins count as equal; otherwise both must be present and name the same device.
    return a.has_value() == b.has_value() && (!a || sameDevice(*a, *b));
}

// A unit that cannot be opened is shown with what stands in the way: "B (busy)".
std::string accessNote(OpenCheck access)
{
    return access == OpenCheck::Openable ? std::string() : std::string(" (") + accessText(access) + ")";
}

}  // namespace

std::string titleWithUnit(const std::string& title, const std::string& unitName)
{
    return unitName.empty() ? title : title + " - " + unitName;
}

UnitChooserState::Pin UnitChooserState::update(const std::vector<PresentUnit>& present)
{
    const std::optional<UsbDeviceEntry> before = pin();
    present_ = present;
    if (present_.size() > 1)
        several_ = true;
    if (const std::optional<size_t> found = findChosen()) {
        chosen_ = present_[*found];  // at its address now
        chosenPresent_ = true;
    } else if (!present_.empty() && (!chosen_ || !several_)) {
        chosen_ = present_.front();
        chosenPresent_ = true;
    } else {
        chosenPresent_ = false;  // waited for; nothing else is pinned
    }
    return samePin(before, pin()) ? Pin::Same : Pin::Changed;
}

UnitChooserState::Pin UnitChooserState::choose(size_t index)
{
    // The unplugged row sits at index present_.size(), so choosing it lands here and keeps the
    // pin.
    if (index >= present_.size())
        return Pin::Same;
    const std::optional<UsbDeviceEntry> before = pin();
    chosen_ = present_[index];
    chosenPresent_ = true;
    // Setting several_ keeps this choice even if it later leaves while another unit is alone.
    several_ = true;
    return samePin(before, pin()) ? Pin::Same : Pin::Changed;
}

std::vector<UnitChooserState::Entry> UnitChooserState::entries() const
{
    std::vector<Entry> list;
    for (const PresentUnit& unit : present_)
        list.push_back({unitName(unit) + accessNote(unit.access), true});
    if (chosen_ && !chosenPresent_)
        list.push_back({unitName(*chosen_) + " (unplugged)", false});
    return list;
}

std::optional<size_t> UnitChooserState::current() const
{
    if (!chosen_)
        return std::nullopt;
    // An unplugged chosen unit is the row entries() appends after the present ones.
    return chosenPresent_ ? findChosen() : std::optional<size_t>(present_.size());
}

std::optional<UsbDeviceEntry> UnitChooserState::pin() const
{
    if (!chosen_)
        return std::nullopt;
    return chosen_->device;
}

std::string UnitChooserState::titleName() const
{
    return chosen_ && shown() ? unitName(*chosen_) : std::string();
}

std::optional<size_t> UnitChooserState::findChosen() const
{
    if (!chosen_)
        return std::nullopt;
    const auto it = std::find_if(present_.begin(), present_.end(),
                                 [this](const PresentUnit& unit) { return sameUnit(unit, *chosen_); });
    if (it == present_.end())
        return std::nullopt;
    return static_cast<size_t>(it - present_.begin());
}

}  // namespace tarvolink::link

/*
 * Builds several virtual units from one option string and exposes them through the UsbTransport
 * interface, either one unit per transport or all of them as one bus. Units get bus addresses 2,
 * 3, ... in the order given. Transports hold the units by shared pointer, so a transport keeps its
 * units alive. BusTransport joins every unit's listing and sends handle calls to the unit it
 * opened last, while indexOf and present map listings back to units.
 */
#include "devicelink/virtualunit/virtual_units.h"

namespace tarvolink::link {

namespace {

// Passes every call on to one shared unit.
class SharedUnitTransport final : public UsbTransport {
public:
    explicit SharedUnitTransport(std::shared_ptr<VirtualUnit> unit) : unit_(std::move(unit)) {}

    std::vector<UsbDeviceEntry> enumerate() override { return unit_->enumerate(); }
    bool open(const UsbDeviceEntry& device) override { return unit_->open(device); }
    void close() override { unit_->close(); }
    OpenCheck checkOpen(const UsbDeviceEntry& device) override { return unit_->checkOpen(device); }
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override
    {
        return unit_->controlTransfer(requestType, request, value, index, timeoutMs);
    }
    int setConfiguration(int configuration) override { return unit_->setConfiguration(configuration); }
    int claimInterface(int interfaceNumber) override { return unit_->claimInterface(interfaceNumber); }
    int releaseInterface(int interfaceNumber) override { return unit_->releaseInterface(interfaceNumber); }
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override
    {
        return unit_->bulkWrite(endpoint, data, length, timeoutMs);
    }
    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        return unit_->bulkRead(endpoint, data, length, timeoutMs);
    }

private:
    // Shared ownership: the unit lives as long as this transport, even after VirtualUnits is gone.
    std::shared_ptr<VirtualUnit> unit_;
};

// Lists every unit; handle calls go to the unit opened last.
class BusTransport final : public UsbTransport {
public:
    explicit BusTransport(std::vector<std::shared_ptr<VirtualUnit>> units) : units_(std::move(units)) {}

    // Listings come in unit order, so the first unit's entries lead.
    std::vector<UsbDeviceEntry> enumerate() override
    {
        std::vector<UsbDeviceEntry> all;
        for (const auto& unit : units_) {
            const std::vector<UsbDeviceEntry> listed = unit->enumerate();
            all.insert(all.end(), listed.begin(), listed.end());
        }
        return all;
    }
    bool open(const UsbDeviceEntry& device) override
    {
        // `open_` changes only when the unit opens the entry; on failure it keeps whatever unit
        // was opened before, if any.
        VirtualUnit* unit = listing(device);
        if (unit == nullptr || !unit->open(device))
            return false;
        open_ = unit;
        return true;
    }
    void close() override
    {
        if (open_ != nullptr)
            open_->close();
        open_ = nullptr;
    }
    OpenCheck checkOpen(const UsbDeviceEntry& device) override
    {
        VirtualUnit* unit = listing(device);
        // An entry that no unit lists at this moment is reported Failed without asking any unit.
        return unit == nullptr ? OpenCheck::Failed : unit->checkOpen(device);
    }
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override
    {
        // Each handle call without an opened unit returns kTransportNoDevice.
        return open_ ? open_->controlTransfer(requestType, request, value, index, timeoutMs) : kTransportNoDevice;
    }
    int setConfiguration(int configuration) override
    {
        return open_ ? open_->setConfiguration(configuration) : kTransportNoDevice;
    }
    int claimInterface(int interfaceNumber) override
    {
        return open_ ? open_->claimInterface(interfaceNumber) : kTransportNoDevice;
    }
    int releaseInterface(int interfaceNumber) override
    {
        return open_ ? open_->releaseInterface(interfaceNumber) : kTransportNoDevice;
    }
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override
    {
        return open_ ? open_->bulkWrite(endpoint, data, length, timeoutMs) : kTransportNoDevice;
    }
    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        return open_ ? open_->bulkRead(endpoint, data, length, timeoutMs) : kTransportNoDevice;
    }

private:
    // Matches bus and address against what each unit lists at the time of the call, taking the
    // first match in unit order; nullptr when none lists it.
    VirtualUnit* listing(const UsbDeviceEntry& device)
    {
        for (const auto& unit : units_)
            for (const UsbDeviceEntry& listed : unit->enumerate())
                if (listed.bus == device.bus && listed.address == device.address)
                    return unit.get();
        return nullptr;
    }

    // These pointers keep alive every unit that open_ may point at, for as long as this transport
    // exists.
    std::vector<std::shared_ptr<VirtualUnit>> units_;
    // Reader thread only, as the handle calls of any transport.
    VirtualUnit* open_ = nullptr;
};

// Bus address of the first unit; unit k (from 0) gets 2 + k.
constexpr uint8_t kFirstAddress = 2;

}  // namespace

VirtualUnits::VirtualUnits(std::vector<VirtualUnitOptions> units)
{
    // The unit count, passed to every unit as its third constructor argument.
    const auto step = static_cast<uint8_t>(units.size());
    for (size_t k = 0; k < units.size(); ++k)
        units_.push_back(
            std::make_shared<VirtualUnit>(std::move(units[k]), static_cast<uint8_t>(kFirstAddress + k), step));
}

VirtualUnits::Made VirtualUnits::fromOptions(std::string_view text, std::unique_ptr<VirtualUnits>& units,
                                             std::string& error)
{
    std::vector<VirtualUnitOptions> options;
    // On bad options `units` is emptied, and `error` names the failing item and its reason.
    if (!parseVirtualUnitsOptions(text, options, &error)) {
        units.reset();
        return Made::BadOptions;
    }
    units = std::make_unique<VirtualUnits>(std::move(options));
    return Made::Made;
}

std::vector<PresentUnit> VirtualUnits::present()
{
    std::vector<PresentUnit> found;
    for (const auto& unit : units_) {
        for (PresentUnit& one : presentUnits(*unit)) {
            // Each present entry is stamped with the device ID the unit's model reports at this
            // moment.
            one.deviceId = unit->inspect([](const UnitModel& model) { return model.deviceId(); });
            found.push_back(std::move(one));
        }
    }
    return found;
}

UnitOpen VirtualUnits::transport(size_t index, std::unique_ptr<UsbTransport>& out) const
{
    // For an index past the last unit, `out` is left as it was.
    if (index >= units_.size())
        return UnitOpen::NoSuchUnit;
    out = std::make_unique<SharedUnitTransport>(units_[index]);
    return UnitOpen::Opened;
}

std::unique_ptr<UsbTransport> VirtualUnits::busTransport() const
{
    // The bus transport gets copies of the shared pointers, so it drives the same units rather
    // than new ones.
    return std::make_unique<BusTransport>(units_);
}

size_t VirtualUnits::indexOf(const UsbDeviceEntry& device)
{
    // Index of the first unit listing that bus and address, or units_.size() when none does.
    for (size_t k = 0; k < units_.size(); ++k)
        for (const UsbDeviceEntry& listed : units_[k]->enumerate())
            if (listed.bus == device.bus && listed.address == device.address)
                return k;
    return units_.size();
}

}  // namespace tarvolink::link

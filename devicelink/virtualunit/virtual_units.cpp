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
    std::shared_ptr<VirtualUnit> unit_;
};

constexpr uint8_t kFirstAddress = 2;

}  // namespace

VirtualUnits::VirtualUnits(std::vector<VirtualUnitOptions> units)
{
    const auto step = static_cast<uint8_t>(units.size());
    for (size_t k = 0; k < units.size(); ++k)
        units_.push_back(
            std::make_shared<VirtualUnit>(std::move(units[k]), static_cast<uint8_t>(kFirstAddress + k), step));
}

VirtualUnits::Made VirtualUnits::fromOptions(std::string_view text, std::unique_ptr<VirtualUnits>& units,
                                             std::string& error)
{
    std::vector<VirtualUnitOptions> options;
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
            one.deviceId = unit->inspect([](const UnitModel& model) { return model.deviceId(); });
            found.push_back(std::move(one));
        }
    }
    return found;
}

UnitOpen VirtualUnits::transport(size_t index, std::unique_ptr<UsbTransport>& out) const
{
    if (index >= units_.size())
        return UnitOpen::NoSuchUnit;
    out = std::make_unique<SharedUnitTransport>(units_[index]);
    return UnitOpen::Opened;
}

}  // namespace tarvolink::link

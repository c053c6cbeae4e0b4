/*
 * Wraps a transport that sees the whole bus and lists only the pinned device, passing every other
 * call through. open records the opened device. Re-pinning away from it raises a stale flag, and
 * while it is up the handle operations return kTransportNoDevice, so the connection record treats
 * the handle as lost. pinMutex_ guards the pin and the opened device; the stale flag is atomic and
 * read without the lock.
 */
#include "devicelink/core/pinned_transport.h"

#include <algorithm>

namespace tarvolink::link {

bool sameDevice(const UsbDeviceEntry& a, const UsbDeviceEntry& b)
{
    // Ids are compared as well as the bus position, so another device that later takes the same
    // address does not match.
    return a.bus == b.bus && a.address == b.address && a.vendorId == b.vendorId && a.productId == b.productId;
}

PinnedTransport::PinnedTransport(std::unique_ptr<UsbTransport> bus) : bus_(std::move(bus)) {}

void PinnedTransport::pin(std::optional<UsbDeviceEntry> device)
{
    std::lock_guard lock(pinMutex_);
    pin_ = device;
    // Pinning back to the opened device, or unpinning, never clears a stale flag; only close or a
    // new open resets it.
    if (opened_ && !pinnedHere(*opened_))
        stale_ = true;
}

std::optional<UsbDeviceEntry> PinnedTransport::pinned() const
{
    std::lock_guard lock(pinMutex_);
    return pin_;
}

bool PinnedTransport::pinnedHere(const UsbDeviceEntry& device) const
{
    return !pin_ || sameDevice(*pin_, device);
}

std::vector<UsbDeviceEntry> PinnedTransport::enumerate()
{
    // The bus is listed before the lock is taken, so a slow listing never holds up pin.
    std::vector<UsbDeviceEntry> devices = bus_->enumerate();
    std::lock_guard lock(pinMutex_);
    std::erase_if(devices, [this](const UsbDeviceEntry& device) { return !pinnedHere(device); });
    return devices;
}

bool PinnedTransport::open(const UsbDeviceEntry& device)
{
    {
        std::lock_guard lock(pinMutex_);
        // The lock is dropped around the bus open, so the pin may change meanwhile; that is
        // checked again after opening.
        if (!pinnedHere(device))
            return false;
    }
    if (!bus_->open(device))
        return false;
    std::lock_guard lock(pinMutex_);
    opened_ = device;
    stale_ = !pinnedHere(device);  // re-pinned while opening
    return true;
}

void PinnedTransport::close()
{
    bus_->close();
    std::lock_guard lock(pinMutex_);
    opened_.reset();
    // Clearing stale here lets the next open start with working calls.
    stale_ = false;
}

OpenCheck PinnedTransport::checkOpen(const UsbDeviceEntry& device)
{
    // Not filtered by the pin: any device on the bus can be checked.
    return bus_->checkOpen(device);
}

int PinnedTransport::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                     unsigned timeoutMs)
{
    return stale_ ? kTransportNoDevice : bus_->controlTransfer(requestType, request, value, index, timeoutMs);
}

int PinnedTransport::setConfiguration(int configuration)
{
    return stale_ ? kTransportNoDevice : bus_->setConfiguration(configuration);
}

int PinnedTransport::claimInterface(int interfaceNumber)
{
    return stale_ ? kTransportNoDevice : bus_->claimInterface(interfaceNumber);
}

int PinnedTransport::releaseInterface(int interfaceNumber)
{
    // Let go of a stale handle's interface too: the record releases before it closes.
    return bus_->releaseInterface(interfaceNumber);
}

int PinnedTransport::bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs)
{
    return stale_ ? kTransportNoDevice : bus_->bulkWrite(endpoint, data, length, timeoutMs);
}

int PinnedTransport::bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs)
{
    return stale_ ? kTransportNoDevice : bus_->bulkRead(endpoint, data, length, timeoutMs);
}

}  // namespace tarvolink::link

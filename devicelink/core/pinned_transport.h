#pragma once
// PinnedTransport: a program's one link when several units are plugged in.
// It passes every call on to a transport that sees the whole bus but lists
// only the device it is pinned to, so the connection record opens the chosen
// unit and never another one: when the chosen unit is pulled out, nothing is
// listed and the link waits. Unpinned, it lists the whole bus (the first unit
// found is opened, as with one unit).
//
// Pinning another device while a handle is open makes the handle's calls fail
// as those of a device that has gone, so the record closes it and opens the
// newly chosen unit on its next turn.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

class PinnedTransport final : public UsbTransport {
public:
    explicit PinnedTransport(std::unique_ptr<UsbTransport> bus);

    // Any thread. nullopt: the whole bus.
    void pin(std::optional<UsbDeviceEntry> device);
    std::optional<UsbDeviceEntry> pinned() const;

    // The transport underneath, for listing the bus (enumerate, checkOpen).
    UsbTransport& bus() { return *bus_; }

    std::vector<UsbDeviceEntry> enumerate() override;
    bool open(const UsbDeviceEntry& device) override;
    void close() override;
    OpenCheck checkOpen(const UsbDeviceEntry& device) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override;
    int setConfiguration(int configuration) override;
    int claimInterface(int interfaceNumber) override;
    int releaseInterface(int interfaceNumber) override;
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override;
    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override;

private:
    bool pinnedHere(const UsbDeviceEntry& device) const;  // pinMutex_ held

    std::unique_ptr<UsbTransport> bus_;
    mutable std::mutex pinMutex_;
    std::optional<UsbDeviceEntry> pin_;
    std::optional<UsbDeviceEntry> opened_;  // the device of the open handle
    std::atomic<bool> stale_{false};        // the open handle is no longer the pinned device
};

// The same device on the bus: bus, address and identity.
bool sameDevice(const UsbDeviceEntry& a, const UsbDeviceEntry& b);

}  // namespace tarvolink::link

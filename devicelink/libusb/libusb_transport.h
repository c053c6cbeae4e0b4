#pragma once
// UsbTransport over libusb-1.0. Owns its own libusb context (never the
// library's default one), so several transports, or a transport and other
// libusb users in the same process, do not share settings or device lists.
//
// Threads: one thread enumerates, opens, reads and closes; another may write
// at the same time as a read. Closing while a write is in flight is the
// caller's business (the connection record serialises the two).

#include <atomic>
#include <cstdint>
#include <vector>

#include "devicelink/core/usb_transport.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace tarvolink::link {

class LibusbTransport final : public UsbTransport {
public:
    LibusbTransport();
    ~LibusbTransport() override;
    LibusbTransport(const LibusbTransport&) = delete;
    LibusbTransport& operator=(const LibusbTransport&) = delete;

    // False while libusb could not be initialised (no USB file system, for
    // instance); every enumeration tries again.
    bool available();
    // The libusb error of the last failed initialisation, 0 when there was none.
    int initError() const { return initError_; }

    std::vector<UsbDeviceEntry> enumerate() override;
    bool open(const UsbDeviceEntry& device) override;
    void close() override;
    OpenCheck checkOpen(const UsbDeviceEntry& device) override;

    // A request addressed to an interface detaches that interface's kernel
    // driver first; otherwise usbfs answers EBUSY on a cdc_acm-bound unit.
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override;
    // Skips the request when the device already runs `configuration`; else
    // detaches kernel drivers first (a CDC unit is bound to cdc_acm, and the
    // kernel refuses to reconfigure a device with bound interfaces).
    int setConfiguration(int configuration) override;
    // Claims with automatic kernel-driver detach; release re-attaches.
    int claimInterface(int interfaceNumber) override;
    int releaseInterface(int interfaceNumber) override;

    // A read that times out after some bytes arrived returns those bytes.
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override;
    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override;

private:
    bool ensureContext();
    // Opens the listed device matching `entry` (bus, address and ids) with a
    // fresh device list; a libusb error code (< 0) when that fails.
    int openListed(const UsbDeviceEntry& entry, libusb_device_handle** out);
    // Detaches the kernel driver bound to the interface, remembering it for release.
    void detachKernelDriver(libusb_device_handle* h, int interfaceNumber);
    // Re-attaches what detachKernelDriver took, except `except` (-1: all).
    void reattachKernelDrivers(libusb_device_handle* h, int except);
    int bulk(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs);

    libusb_context* ctx_ = nullptr;
    int initError_ = 0;
    std::atomic<libusb_device_handle*> handle_{nullptr};
    UsbDeviceEntry opened_{};
    uint32_t detachedInterfaces_ = 0;  // bit n: we detached a kernel driver from interface n
};

}  // namespace tarvolink::link

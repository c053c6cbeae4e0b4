#pragma once
// The small USB interface the connection record is written against. Two
// backends implement it: libusb-1.0 (the real unit) and the in-process
// virtual unit. All handle operations act on the one device opened last.

#include <cstdint>
#include <vector>

namespace tarvolink::link {

// The two USB identities the unit may carry, in the order they are tried.
struct UnitIdentity {
    int vendorId;
    int productId;
};
inline constexpr UnitIdentity kUnitIdentities[2] = {{0x16D0, 0x06AF}, {0xEB03, 0x0920}};

struct UsbDeviceEntry {
    uint8_t bus = 0;
    uint8_t address = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// The unit's USB layout: configuration 1, interface 0, commands out on 0x01,
// replies in on 0x82.
inline constexpr int kUnitConfiguration = 1;
inline constexpr int kUnitInterface = 0;
inline constexpr uint8_t kUnitEndpointOut = 0x01;
inline constexpr uint8_t kUnitEndpointIn = 0x82;

// Failed handle operations return libusb's error codes; every backend uses
// these. A handle whose device has gone (NoDevice) stays useless until it is
// closed; Timeout is the normal end of a read from a silent unit.
inline constexpr int kTransportIoError = -1;
inline constexpr int kTransportInvalidParam = -2;
inline constexpr int kTransportAccessDenied = -3;
inline constexpr int kTransportNoDevice = -4;
inline constexpr int kTransportBusy = -6;
inline constexpr int kTransportTimeout = -7;
inline constexpr int kTransportPipe = -9;

// Whether a listed device could be opened and claimed, for diagnostics
// ("tarvolink-link list"). Busy: another program has claimed its interface.
enum class OpenCheck { Openable, NoPermission, Busy, Failed };

class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    // Every device on every bus, in bus order and then device order.
    virtual std::vector<UsbDeviceEntry> enumerate() = 0;

    // Opens one listed device; false when no handle could be had.
    virtual bool open(const UsbDeviceEntry& device) = 0;
    // Closes the handle opened last; harmless when none is open.
    virtual void close() = 0;
    // Tries to open a listed device and to claim the unit's interface, without
    // disturbing the open one or a kernel driver bound to the device.
    virtual OpenCheck checkOpen(const UsbDeviceEntry& device) = 0;

    // Requests on the open handle. Results follow libusb: >= 0 success, < 0 error.
    virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                unsigned timeoutMs) = 0;
    virtual int setConfiguration(int configuration) = 0;
    virtual int claimInterface(int interfaceNumber) = 0;
    virtual int releaseInterface(int interfaceNumber) = 0;

    // Bulk transfers: the number of bytes moved, or < 0 on error or time-out
    // with nothing moved.
    virtual int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) = 0;
    virtual int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) = 0;
};

}  // namespace tarvolink::link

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

// Result of a handle operation whose device has gone from the bus (libusb's
// LIBUSB_ERROR_NO_DEVICE); the handle stays useless until it is closed.
inline constexpr int kTransportNoDevice = -4;

// Whether a listed device could be opened, for diagnostics ("tarvolink-link list").
enum class OpenCheck { Openable, NoPermission, Failed };

class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    // Every device on every bus, in bus order and then device order.
    virtual std::vector<UsbDeviceEntry> enumerate() = 0;

    // Opens one listed device; false when no handle could be had.
    virtual bool open(const UsbDeviceEntry& device) = 0;
    // Closes the handle opened last; harmless when none is open.
    virtual void close() = 0;
    // Tries to open a listed device without disturbing the open one.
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

#include "devicelink/libusb/libusb_transport.h"

#include <libusb.h>

#include <algorithm>

namespace tarvolink::link {

namespace {

constexpr int kMaxInterfaces = 32;  // bits in detachedInterfaces_

// The transport's results are libusb's own codes, passed through.
static_assert(kTransportIoError == LIBUSB_ERROR_IO && kTransportInvalidParam == LIBUSB_ERROR_INVALID_PARAM &&
              kTransportAccessDenied == LIBUSB_ERROR_ACCESS && kTransportNoDevice == LIBUSB_ERROR_NO_DEVICE &&
              kTransportBusy == LIBUSB_ERROR_BUSY && kTransportTimeout == LIBUSB_ERROR_TIMEOUT &&
              kTransportPipe == LIBUSB_ERROR_PIPE);

bool sameDevice(libusb_device* dev, const UsbDeviceEntry& entry)
{
    if (libusb_get_bus_number(dev) != entry.bus || libusb_get_device_address(dev) != entry.address) {
        return false;
    }
    libusb_device_descriptor desc{};
    return libusb_get_device_descriptor(dev, &desc) == 0 && desc.idVendor == entry.vendorId &&
           desc.idProduct == entry.productId;
}

}  // namespace

LibusbTransport::LibusbTransport()
{
    ensureContext();
}

LibusbTransport::~LibusbTransport()
{
    close();
    if (ctx_ != nullptr) {
        libusb_exit(ctx_);
    }
}

bool LibusbTransport::available()
{
    return ensureContext();
}

bool LibusbTransport::ensureContext()
{
    if (ctx_ != nullptr) {
        return true;
    }
    libusb_context* ctx = nullptr;
    const int r = libusb_init(&ctx);
    if (r != 0) {
        initError_ = r;
        return false;
    }
    initError_ = 0;
    ctx_ = ctx;
    return true;
}

std::vector<UsbDeviceEntry> LibusbTransport::enumerate()
{
    std::vector<UsbDeviceEntry> out;
    if (!ensureContext()) {
        return out;
    }
    // libusb logs to stderr at its own level unless told otherwise; the
    // programs stay quiet about every enumeration.
    libusb_set_option(ctx_, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);

    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx_, &list);
    if (n < 0) {
        return out;
    }
    out.reserve(static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0) {
            continue;
        }
        out.push_back(UsbDeviceEntry{libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]), desc.idVendor,
                                     desc.idProduct});
    }
    libusb_free_device_list(list, 1);

    // libusb's list order follows hot-plug history; bus then address is the
    // order a user sees and stays stable from one enumeration to the next.
    std::sort(out.begin(), out.end(), [](const UsbDeviceEntry& a, const UsbDeviceEntry& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
    });
    return out;
}

int LibusbTransport::openListed(const UsbDeviceEntry& entry, libusb_device_handle** out)
{
    *out = nullptr;
    if (!ensureContext()) {
        return LIBUSB_ERROR_OTHER;
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx_, &list);
    if (n < 0) {
        return static_cast<int>(n);
    }
    int r = LIBUSB_ERROR_NO_DEVICE;
    for (ssize_t i = 0; i < n; ++i) {
        if (sameDevice(list[i], entry)) {
            r = libusb_open(list[i], out);
            break;
        }
    }
    libusb_free_device_list(list, 1);
    return r;
}

bool LibusbTransport::open(const UsbDeviceEntry& device)
{
    close();
    libusb_device_handle* h = nullptr;
    if (openListed(device, &h) != 0 || h == nullptr) {
        return false;
    }
    // Lets the claim take interface 0 from cdc_acm and gives it back on release.
    libusb_set_auto_detach_kernel_driver(h, 1);
    detachedInterfaces_ = 0;
    opened_ = device;
    handle_.store(h);
    return true;
}

void LibusbTransport::close()
{
    libusb_device_handle* h = handle_.exchange(nullptr);
    if (h != nullptr) {
        // Closed without a release (a failed claim): give back what we took.
        reattachKernelDrivers(h, -1);
        libusb_close(h);
    }
    detachedInterfaces_ = 0;
}

void LibusbTransport::reattachKernelDrivers(libusb_device_handle* h, int except)
{
    for (int i = 0; i < kMaxInterfaces; ++i) {
        if (i != except && (detachedInterfaces_ & (1u << i)) != 0) {
            libusb_attach_kernel_driver(h, i);
        }
    }
    detachedInterfaces_ = 0;
}

OpenCheck LibusbTransport::checkOpen(const UsbDeviceEntry& device)
{
    libusb_device_handle* current = handle_.load();
    if (current != nullptr && device.bus == opened_.bus && device.address == opened_.address) {
        return OpenCheck::Openable;
    }
    libusb_device_handle* h = nullptr;
    const int r = openListed(device, &h);
    if (r != 0 || h == nullptr) {
        return r == LIBUSB_ERROR_ACCESS ? OpenCheck::NoPermission : OpenCheck::Failed;
    }
    // A kernel driver (cdc_acm) on the interface is what an open detaches, so
    // it does not make the unit busy; and the check must not take the
    // interface from it. Otherwise try the claim: another program holding
    // the interface refuses it.
    OpenCheck check = OpenCheck::Openable;
    if (libusb_kernel_driver_active(h, kUnitInterface) != 1) {
        const int claim = libusb_claim_interface(h, kUnitInterface);
        if (claim == 0) {
            libusb_release_interface(h, kUnitInterface);
        } else if (claim == LIBUSB_ERROR_BUSY) {
            check = OpenCheck::Busy;
        }
        // Other refusals (an unconfigured device, say) are the open's to settle.
    }
    libusb_close(h);
    return check;
}

int LibusbTransport::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                     unsigned timeoutMs)
{
    libusb_device_handle* h = handle_.load();
    if (h == nullptr) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // usbfs refuses a request addressed to an interface that a kernel driver
    // holds (cdc_acm on a desktop), so the line-state request would never
    // reach the unit: take the interface first, as the claim would.
    if ((requestType & 0x1F) == LIBUSB_RECIPIENT_INTERFACE) {
        detachKernelDriver(h, index & 0xFF);
    }
    return libusb_control_transfer(h, requestType, request, value, index, nullptr, 0, timeoutMs);
}

void LibusbTransport::detachKernelDriver(libusb_device_handle* h, int interfaceNumber)
{
    if (interfaceNumber < 0 || interfaceNumber >= kMaxInterfaces) {
        return;
    }
    if (libusb_kernel_driver_active(h, interfaceNumber) == 1 && libusb_detach_kernel_driver(h, interfaceNumber) == 0) {
        detachedInterfaces_ |= 1u << interfaceNumber;
    }
}

int LibusbTransport::setConfiguration(int configuration)
{
    libusb_device_handle* h = handle_.load();
    if (h == nullptr) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Re-selecting the active configuration would reset the device's state
    // and fails anyway while a kernel driver holds an interface.
    int active = -1;
    if (libusb_get_configuration(h, &active) == 0 && active == configuration) {
        return 0;
    }
    // The kernel refuses to change the configuration while any interface is
    // bound to a driver other than ours.
    libusb_config_descriptor* config = nullptr;
    int interfaces = 1;
    if (libusb_get_active_config_descriptor(libusb_get_device(h), &config) == 0) {
        interfaces = std::clamp<int>(config->bNumInterfaces, 1, kMaxInterfaces);
        libusb_free_config_descriptor(config);
    }
    for (int i = 0; i < interfaces; ++i) {
        detachKernelDriver(h, i);
    }
    return libusb_set_configuration(h, configuration);
}

int LibusbTransport::claimInterface(int interfaceNumber)
{
    libusb_device_handle* h = handle_.load();
    if (h == nullptr) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return libusb_claim_interface(h, interfaceNumber);
}

int LibusbTransport::releaseInterface(int interfaceNumber)
{
    libusb_device_handle* h = handle_.load();
    if (h == nullptr) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Auto-detach gives `interfaceNumber` back to its kernel driver; the
    // others we took (configuration change, control request) go back here.
    const int r = libusb_release_interface(h, interfaceNumber);
    reattachKernelDrivers(h, interfaceNumber);
    return r;
}

int LibusbTransport::bulk(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs)
{
    libusb_device_handle* h = handle_.load();
    if (h == nullptr) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    int moved = 0;
    const int r = libusb_bulk_transfer(h, endpoint, data, length, &moved, timeoutMs);
    // A time-out or error may still have moved bytes; those count.
    if (moved > 0 || r == 0) {
        return moved;
    }
    return r;
}

int LibusbTransport::bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs)
{
    // libusb takes a non-const buffer for both directions; an OUT transfer
    // only reads it.
    return bulk(endpoint, const_cast<uint8_t*>(data), length, timeoutMs);
}

int LibusbTransport::bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs)
{
    return bulk(endpoint, data, length, timeoutMs);
}

}  // namespace tarvolink::link

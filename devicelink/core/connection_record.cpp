#include "devicelink/core/connection_record.h"

#include <algorithm>
#include <climits>
#include <string>

namespace tarvolink::link {

namespace {

bool matches(const UsbDeviceEntry& device, int vendorId, int productId)
{
    return device.vendorId == vendorId && device.productId == productId;
}

}  // namespace

TfrmUSB::TfrmUSB(UsbTransport& transport, ReceiveBuffer& buffer) : transport_(transport), buffer_(buffer) {}

int TfrmUSB::openDevice(int vendorId, int productId)
{
    if (connected_.load())
        closeDevice();

    // Only the first match is a candidate: a second unit with the same ids is
    // never tried, even when the first one cannot be opened.
    const std::vector<UsbDeviceEntry> devices = transport_.enumerate();
    const auto candidate = std::find_if(devices.begin(), devices.end(),
                                        [&](const UsbDeviceEntry& d) { return matches(d, vendorId, productId); });
    if (candidate == devices.end())
        return 0;
    if (!transport_.open(*candidate))
        return 0;

    // The connected flag goes up only once the device is configured and
    // claimed, with its ids stored: a sender on another thread that sees it
    // can write at once.
    // Raises DTR so the unit starts talking; some units refuse it, which is harmless.
    (void)transport_.controlTransfer(kLineStateRequestType, kLineStateRequest, kLineStateDtr, 0, kControlTimeoutMs);
    if (transport_.setConfiguration(kUnitConfiguration) < 0 || transport_.claimInterface(kUnitInterface) < 0) {
        transport_.close();
        return 0;
    }

    vendorId_.store(vendorId);
    productId_.store(productId);
    handleLost_.store(false);
    readFailures_ = 0;
    lastReadFailed_ = false;
    std::lock_guard lock(handleMutex_);
    connected_.store(1);
    return 1;
}

int TfrmUSB::checkPresent()
{
    if (!connected_.load())
        return 0;
    if (handleLost_.load()) {
        closeDevice();
        return 0;
    }
    // The open handle itself is not probed: any listed device with the ids counts.
    const int vendorId = vendorId_.load();
    const int productId = productId_.load();
    for (const UsbDeviceEntry& device : transport_.enumerate())
        if (matches(device, vendorId, productId))
            return 1;
    closeDevice();
    return 0;
}

int TfrmUSB::closeDevice()
{
    std::lock_guard lock(handleMutex_);
    if (!connected_.load())
        return 0;
    transport_.releaseInterface(kUnitInterface);
    closeHandleLocked();
    return 1;
}

void TfrmUSB::closeHandleLocked()
{
    connected_.store(0);
    transport_.close();
}

int TfrmUSB::sendLine(std::string_view text)
{
    if (text.size() >= static_cast<size_t>(INT_MAX))
        return 0;
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text);
    bytes.push_back('\r');
    const int length = static_cast<int>(bytes.size());

    int written = 0;
    {
        std::lock_guard lock(handleMutex_);
        if (!connected_.load())
            return 0;
        written = transport_.bulkWrite(kUnitEndpointOut, reinterpret_cast<const uint8_t*>(bytes.data()), length,
                                       kWriteTimeoutMs);
    }
    if (written == kTransportNoDevice)
        handleLost_.store(true);
    if (written != length)
        return 0;  // partial or failed: no echo, the connection stays open
    if (echo_) {
        bytes.pop_back();
        echo_("->" + bytes);
    }
    return 1;
}

int TfrmUSB::readChunk(int timeoutMs)
{
    lastReadFailed_ = false;
    if (!connected_.load())
        return 0;
    const int received =
        transport_.bulkRead(kUnitEndpointIn, readArea_, kReadArea, static_cast<unsigned>(std::max(timeoutMs, 0)));
    if (received == kTransportNoDevice)
        handleLost_.store(true);
    // An error that comes back at once (stall, I/O error) would repeat on
    // every read: the reader pauses after it, and a run of them counts as a
    // lost device so that the unit is closed and opened afresh.
    if (received < 0 && received != kTransportTimeout && received != kTransportNoDevice) {
        lastReadFailed_ = true;
        if (++readFailures_ >= kReadFailuresUntilLost)
            handleLost_.store(true);
        return 0;
    }
    readFailures_ = 0;
    if (received <= 0)
        return 0;  // time-out; only checkPresent closes the connection
    const int stored = std::min(received, kReadArea);
    for (int i = 0; i < stored; ++i)
        buffer_.putByte(kReceiveChannel, readArea_[i]);
    return 1;
}

}  // namespace tarvolink::link

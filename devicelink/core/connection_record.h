#pragma once
// TfrmUSB: the one USB connection of a program. The reader thread opens,
// checks, reads and closes; any thread may send a line. A send that races a
// close fails cleanly instead of using a closed handle.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

class TfrmUSB {
public:
    static constexpr uint8_t kEndpointOut = 0x01;
    static constexpr uint8_t kEndpointIn = 0x82;
    static constexpr unsigned kWriteTimeoutMs = 500;
    static constexpr unsigned kControlTimeoutMs = 1000;
    static constexpr int kReadArea = 4096;

    TfrmUSB(UsbTransport& transport, ReceiveBuffer& buffer);

    int isConnected() const { return connected_.load(); }
    int openDevice(int vendorId, int productId);
    int checkPresent();
    int closeDevice();
    int sendLine(std::string_view text);
    int readChunk(int timeoutMs);

    // Called with "->" plus the text after each successful write. The
    // workbench sets it to the terminal; the console leaves it empty.
    void setEcho(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }

    int vendorId() const { return vendorId_; }
    int productId() const { return productId_; }
    UsbTransport& transport() { return transport_; }

private:
    UsbTransport& transport_;
    ReceiveBuffer& buffer_;
    std::function<void(std::string_view)> echo_;
    std::mutex handleMutex_;  // held by writes and by close, never by reads
    std::atomic<int> connected_{0};
    int vendorId_ = 0;
    int productId_ = 0;
    uint8_t readArea_[kReadArea]{};
};

}  // namespace tarvolink::link

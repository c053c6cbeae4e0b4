#pragma once
// TfrmUSB: the one USB connection of a program. The reader thread opens,
// checks, reads and closes; the GUI thread sends lines. A send that races a
// close fails cleanly instead of using a closed handle, and a send never
// waits for a read.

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
    static constexpr unsigned kWriteTimeoutMs = 500;
    static constexpr unsigned kControlTimeoutMs = 1000;
    static constexpr int kReadArea = 4096;
    // Reads in a row that fail at once with an error other than a time-out
    // (a stalled endpoint, an I/O error) before the handle counts as lost.
    static constexpr int kReadFailuresUntilLost = 5;
    // CDC SET_CONTROL_LINE_STATE with DTR on, RTS off, sent right after opening.
    static constexpr uint8_t kLineStateRequestType = 0x21;
    static constexpr uint8_t kLineStateRequest = 0x22;
    static constexpr uint16_t kLineStateDtr = 1;
    // Channel of the receive buffer fed by readChunk.
    static constexpr int kReceiveChannel = 1;

    TfrmUSB(UsbTransport& transport, ReceiveBuffer& buffer);
    TfrmUSB(const TfrmUSB&) = delete;
    TfrmUSB& operator=(const TfrmUSB&) = delete;

    // 1 from a completed open (configured and claimed) until closed. Other
    // threads never see a half-open device as connected.
    int isConnected() const { return connected_.load(); }
    // The transport has said the open handle's device is gone, or reads have
    // failed kReadFailuresUntilLost times in a row. The handle stays useless
    // even if a unit with the same ids is back on the bus, so the next
    // checkPresent closes it (and the reader opens the unit afresh); the
    // reader checks at once instead of waiting for its usual presence interval.
    bool handleLost() const { return handleLost_.load(); }
    // The last readChunk failed at once with an error other than a time-out.
    // The reader pauses before reading again instead of spinning. Reader
    // thread only.
    bool lastReadFailed() const { return lastReadFailed_; }

    // Reader thread only. Each returns 1 or 0.
    // Opens the first listed device with these ids (no later one is tried),
    // raises DTR, selects configuration 1 and claims interface 0.
    int openDevice(int vendorId, int productId);
    // 1 while a device with the stored ids is listed and the handle is not
    // lost; otherwise closes and returns 0.
    int checkPresent();
    // Releases and closes; 0 when nothing was open.
    int closeDevice();
    // One bulk read (up to 4096 bytes) fed into channel 1; 1 when bytes arrived.
    // A negative time-out counts as 0.
    int readChunk(int timeoutMs);

    // Any thread. Writes text + CR in one bulk transfer (500 ms); 1 only when
    // every byte went out. Refused (0) while not connected and when a close
    // wins the race.
    int sendLine(std::string_view text);

    // Called with "->" plus the text after each successful write, on the
    // sending thread. The workbench sets it to the terminal; the console leaves
    // it empty. Set it before the first send.
    void setEcho(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }

    // Ids of the device last opened successfully; 0 before the first open.
    int vendorId() const { return vendorId_.load(); }
    int productId() const { return productId_.load(); }

private:
    void closeHandleLocked();

    UsbTransport& transport_;
    ReceiveBuffer& buffer_;
    std::function<void(std::string_view)> echo_;
    // Held by writes and by every change of the connected flag, never by
    // reads: a close waits for a running write, and a write after a close
    // sees the flag down.
    std::mutex handleMutex_;
    std::atomic<int> connected_{0};
    std::atomic<bool> handleLost_{false};
    std::atomic<int> vendorId_{0};
    std::atomic<int> productId_{0};
    int readFailures_ = 0;  // reader thread only: failed reads in a row
    bool lastReadFailed_ = false;
    uint8_t readArea_[kReadArea]{};
};

}  // namespace tarvolink::link

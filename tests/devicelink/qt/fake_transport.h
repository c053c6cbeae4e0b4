/*
 * Stands in for the USB transport with a single device at bus 1, address 3. Its presence, open
 * state, queued read transfers, canned answers and written lines all sit behind one mutex. A test
 * queues transfers or registers answers. bulkWrite records each line and queues its answer, and
 * bulkRead hands out queued transfers one per call, waking early on new data or on unplug through
 * one condition variable. Configuration, claim, release and control requests succeed without
 * effect, and checkOpen reports Openable.
 */
#pragma once
// A scripted USB device for the reader-thread tests: plugged or not, one
// identity, reads that return exactly the transfers queued by the test, and
// optional canned answers to written lines.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link::testing {

class FakeTransport final : public UsbTransport {
public:
    explicit FakeTransport(uint16_t vendorId = 0x16D0, uint16_t productId = 0x06AF, bool plugged = true)
        : vendorId_(vendorId), productId_(productId), plugged_(plugged)
    {
    }

    void plug()
    {
        std::lock_guard lock(mutex_);
        // Plugging does not reopen; open must be called again.
        plugged_ = true;
    }
    void unplug()
    {
        std::lock_guard lock(mutex_);
        // Also closes the device and wakes a blocked bulkRead, which then returns -4.
        plugged_ = false;
        open_ = false;
        wake_.notify_all();
    }
    // One bulk read returns exactly these bytes.
    void queueTransfer(std::string bytes)
    {
        std::lock_guard lock(mutex_);
        // Wakes a bulkRead waiting for data.
        transfers_.push_back(std::move(bytes));
        wake_.notify_all();
    }
    // A written line (without CR) is answered with this transfer.
    void answer(const std::string& line, std::string transfer)
    {
        std::lock_guard lock(mutex_);
        // A later answer for the same line replaces the earlier one.
        answers_[line] = std::move(transfer);
    }
    std::vector<std::string> written() const
    {
        std::lock_guard lock(mutex_);
        // Returns a copy taken under the lock.
        return written_;
    }
    int enumerations() const
    {
        std::lock_guard lock(mutex_);
        return enumerations_;
    }

    std::vector<UsbDeviceEntry> enumerate() override
    {
        std::lock_guard lock(mutex_);
        // Counted even while unplugged.
        ++enumerations_;
        if (!plugged_)
            return {};
        return {{1, 3, vendorId_, productId_}};
    }
    bool open(const UsbDeviceEntry&) override
    {
        std::lock_guard lock(mutex_);
        // Succeeds only while plugged.
        open_ = plugged_;
        return open_;
    }
    void close() override
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    OpenCheck checkOpen(const UsbDeviceEntry&) override { return OpenCheck::Openable; }
    int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, unsigned) override { return 0; }
    int setConfiguration(int) override { return 0; }
    int claimInterface(int) override { return 0; }
    int releaseInterface(int) override { return 0; }

    int bulkWrite(uint8_t, const uint8_t* data, int length, unsigned) override
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return -4;
        std::string line(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        // One trailing CR is removed so answers are keyed by the bare line: "ATI\r" is stored and
        // looked up as "ATI".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        written_.push_back(line);
        if (auto it = answers_.find(line); it != answers_.end()) {
            transfers_.push_back(it->second);
            wake_.notify_all();
        }
        return length;
    }
    int bulkRead(uint8_t, uint8_t* data, int length, unsigned timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        // Returns as soon as the device is closed or a transfer is queued, otherwise after
        // timeoutMs.
        wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !open_ || !transfers_.empty(); });
        // A closed device wins over queued data: -4 even with transfers waiting.
        if (!open_)
            return -4;
        // Nothing arrived within the timeout.
        if (transfers_.empty())
            return -7;
        const std::string bytes = std::move(transfers_.front());
        transfers_.pop_front();
        // A transfer longer than the caller's buffer is cut to fit, and the rest is discarded with
        // it: 10 bytes read into length 4 return 4.
        const int n = std::min(length, static_cast<int>(bytes.size()));
        std::memcpy(data, bytes.data(), static_cast<size_t>(n));
        return n;
    }

private:
    const uint16_t vendorId_;
    const uint16_t productId_;
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool plugged_;
    bool open_ = false;
    int enumerations_ = 0;
    std::deque<std::string> transfers_;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> written_;
};

}  // namespace tarvolink::link::testing

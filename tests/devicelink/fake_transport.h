#pragma once
// The scripted UsbTransport of the link tests: a device list with per-device
// open, configure and claim outcomes, plug and unplug, queued read transfers,
// canned answers to written lines, switchable read failures, and a log of
// every call. Requests made while no handle is open, and a close under a
// running write, count as violations.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link::testing {

struct FakeDevice {
    UsbDeviceEntry entry;
    bool openable = true;
    int configurationResult = 0;
    int claimResult = 0;
    int controlResult = 0;
    OpenCheck check = OpenCheck::Openable;  // what checkOpen reports for it
};

inline UsbDeviceEntry entry(uint8_t address, uint16_t vendorId, uint16_t productId)
{
    return UsbDeviceEntry{1, address, vendorId, productId};
}

class FakeTransport final : public UsbTransport {
public:
    // No device: tests fill `devices`.
    FakeTransport() = default;
    // One unit at bus 1, address 3, plugged in or not.
    FakeTransport(uint16_t vendorId, uint16_t productId, bool plugged = true) : plugged_(plugged)
    {
        FakeDevice d;
        d.entry = UsbDeviceEntry{1, 3, vendorId, productId};
        devices.push_back(d);
    }

    // Set up before the transport is used from another thread.
    std::vector<FakeDevice> devices;
    std::deque<std::vector<uint8_t>> readChunks;  // one per bulk read
    int emptyReadResult = kTransportTimeout;      // a read with nothing queued
    bool readWaits = false;  // a read with nothing queued first waits for its time-out (or a transfer)
    std::function<int(const uint8_t*, int)> writeResult;  // default: everything written
    std::function<void()> onConfigure;                    // runs inside setConfiguration
    // Logging off keeps the thread tests from growing the log without bound.
    std::atomic<bool> logging{true};
    // Non-zero: every read fails at once with this result (a stalled
    // endpoint, an I/O error), whatever is queued.
    std::atomic<int> failReadsWith{0};

    // The device list empties; an open handle stays open but useless
    // (transfers report the device gone) until it is closed, even after a
    // plug() brings the unit back.
    void unplug()
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
        handleDead_ = true;
        wake_.notify_all();
    }
    void plug()
    {
        std::lock_guard lock(mutex_);
        plugged_ = true;
    }
    // One bulk read returns exactly these bytes.
    void queueTransfer(const std::string& bytes)
    {
        std::lock_guard lock(mutex_);
        readChunks.emplace_back(bytes.begin(), bytes.end());
        wake_.notify_all();
    }
    // A written line (without its CR) is answered with this transfer.
    void answer(const std::string& line, std::string transfer)
    {
        std::lock_guard lock(mutex_);
        answers_[line] = std::move(transfer);
    }

    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clearLog()
    {
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    // Every write's bytes, CR included.
    std::vector<std::string> written() const
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Every write without its final CR.
    std::vector<std::string> writtenLines() const
    {
        std::vector<std::string> lines = written();
        for (std::string& line : lines)
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        return lines;
    }
    int enumerations() const { return enumerations_.load(); }
    int reads() const { return reads_.load(); }
    int opens() const { return opens_.load(); }
    bool handleOpen() const { return open_.load(); }
    int violations() const { return violations_.load(); }

    std::vector<UsbDeviceEntry> enumerate() override
    {
        record("enumerate");
        ++enumerations_;
        std::lock_guard lock(mutex_);
        std::vector<UsbDeviceEntry> list;
        if (plugged_)
            for (const FakeDevice& d : devices)
                list.push_back(d.entry);
        return list;
    }

    bool open(const UsbDeviceEntry& device) override
    {
        record("open " + std::to_string(device.address));
        if (open_.load())
            ++violations_;  // the record must close before opening again
        std::lock_guard lock(mutex_);
        const FakeDevice* d = find(device);
        if (!plugged_ || d == nullptr || !d->openable)
            return false;
        current_ = *d;
        handleDead_ = false;
        open_.store(true);
        ++opens_;
        return true;
    }

    void close() override
    {
        record("close");
        if (writesInProgress_.load() != 0)
            ++violations_;  // closing under a running write
        open_.store(false);
    }

    OpenCheck checkOpen(const UsbDeviceEntry& device) override
    {
        std::lock_guard lock(mutex_);
        const FakeDevice* d = find(device);
        if (d == nullptr)
            return OpenCheck::Failed;
        return d->openable ? d->check : OpenCheck::Failed;
    }

    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override
    {
        requireOpen();
        record("control " + hex(requestType) + " " + hex(request) + " " + std::to_string(value) + " " +
               std::to_string(index) + " " + std::to_string(timeoutMs));
        return current_.controlResult;
    }

    int setConfiguration(int configuration) override
    {
        requireOpen();
        record("configuration " + std::to_string(configuration));
        if (onConfigure)
            onConfigure();
        return current_.configurationResult;
    }

    int claimInterface(int interfaceNumber) override
    {
        requireOpen();
        record("claim " + std::to_string(interfaceNumber));
        return current_.claimResult;
    }

    int releaseInterface(int interfaceNumber) override
    {
        requireOpen();
        record("release " + std::to_string(interfaceNumber));
        return 0;
    }

    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override
    {
        ++writesInProgress_;
        requireOpen();
        record("write " + hex(endpoint) + " " + std::to_string(length) + " " + std::to_string(timeoutMs));
        std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        int result = length;
        {
            std::lock_guard lock(mutex_);
            if (handleDead_) {
                --writesInProgress_;
                return kTransportNoDevice;
            }
            if (logging.load())
                written_.push_back(bytes);
        }
        if (writeResult)
            result = writeResult(data, length);
        if (result == length) {
            std::lock_guard lock(mutex_);
            std::string line = bytes;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (auto it = answers_.find(line); it != answers_.end()) {
                readChunks.emplace_back(it->second.begin(), it->second.end());
                wake_.notify_all();
            }
        }
        requireOpen();  // still open at the end of the transfer
        --writesInProgress_;
        return result;
    }

    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        ++reads_;
        if (!open_.load()) {
            ++violations_;
            return kTransportNoDevice;
        }
        record("read " + hex(endpoint) + " " + std::to_string(length) + " " + std::to_string(timeoutMs));
        if (const int failure = failReadsWith.load(); failure != 0)
            return failure;
        std::vector<uint8_t> chunk;
        {
            std::unique_lock lock(mutex_);
            if (readWaits)
                wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return handleDead_ || !readChunks.empty(); });
            if (handleDead_)
                return kTransportNoDevice;
            if (readChunks.empty())
                return emptyReadResult;
            chunk = std::move(readChunks.front());
            readChunks.pop_front();
        }
        const int n = std::min(length, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), n, data);
        return n;
    }

private:
    static std::string hex(unsigned v)
    {
        static const char digits[] = "0123456789abcdef";
        return std::string{digits[(v >> 4) & 0xF], digits[v & 0xF]};
    }
    // Caller holds mutex_.
    const FakeDevice* find(const UsbDeviceEntry& device) const
    {
        for (const FakeDevice& d : devices)
            if (d.entry.bus == device.bus && d.entry.address == device.address)
                return &d;
        return nullptr;
    }
    void requireOpen()
    {
        if (!open_.load())
            ++violations_;
    }
    void record(std::string line)
    {
        if (!logging.load())
            return;
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool plugged_ = true;
    bool handleDead_ = false;
    std::map<std::string, std::string> answers_;
    std::vector<std::string> log_;
    std::vector<std::string> written_;
    FakeDevice current_;
    std::atomic<bool> open_{false};
    std::atomic<int> writesInProgress_{0};
    std::atomic<int> violations_{0};
    std::atomic<int> enumerations_{0};
    std::atomic<int> reads_{0};
    std::atomic<int> opens_{0};
};

}  // namespace tarvolink::link::testing

/*
 * Implements UsbTransport over an in-memory device list, so tests can script every result and then
 * inspect the call log, the bytes written and a violation count. open copies the matching
 * FakeDevice into current_, and the control, configuration and claim calls that follow return that
 * copy's results. open_ and writesInProgress_ are atomics, so a close on another thread can be
 * caught while a write runs. A mutex guards the log, the written bytes, the device lookup and the
 * read queue.
 */
#pragma once
// A scripted UsbTransport for the connection record's tests: a device list,
// per-device open/configure/claim outcomes, queued read chunks, and a log of
// every call. It also records any request made while no handle is open.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link::testing {

// Per-device script; its results are copied at open, so editing devices after opening does not
// change the open handle's answers.
struct FakeDevice {
    UsbDeviceEntry entry;
    bool openable = true;
    int configurationResult = 0;
    int claimResult = 0;
    int controlResult = 0;
};

inline UsbDeviceEntry entry(uint8_t address, uint16_t vendorId, uint16_t productId)
{
    // Every entry is on bus 1, so devices are told apart by address alone.
    return UsbDeviceEntry{1, address, vendorId, productId};
}

class FakeTransport : public UsbTransport {
public:
    std::vector<FakeDevice> devices;
    std::deque<std::vector<uint8_t>> readChunks;  // one per bulk read; empty queue = time-out
    int readTimeoutResult = -7;                    // what a read returns with nothing queued
    std::function<int(const uint8_t*, int)> writeResult;  // default: everything written
    std::function<void()> onConfigure;                    // runs inside setConfiguration

    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<std::string> written() const
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    void clearLog()
    {
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    bool handleOpen() const { return open_.load(); }
    int violations() const { return violations_.load(); }

    // Lists entries in the order of devices, so tests decide which match the link finds first.
    std::vector<UsbDeviceEntry> enumerate() override
    {
        record("enumerate");
        std::lock_guard lock(mutex_);
        std::vector<UsbDeviceEntry> list;
        for (const FakeDevice& d : devices)
            list.push_back(d.entry);
        return list;
    }

    bool open(const UsbDeviceEntry& device) override
    {
        // Logged before any check, so failed opens appear in the log too.
        record("open " + std::to_string(device.address));
        if (open_.load())
            ++violations_;  // the record must close before opening again
        const FakeDevice* d = find(device);
        // Devices are looked up by bus and address, not by ids; an unknown or unopenable one fails
        // without changing the handle state.
        if (d == nullptr || !d->openable)
            return false;
        current_ = *d;
        open_.store(true);
        return true;
    }

    void close() override
    {
        record("close");
        if (writesInProgress_.load() != 0)
            ++violations_;  // closing under a running write
        open_.store(false);
    }

    // Answers from the device list alone: nothing is logged, and the handle state is neither
    // checked nor changed.
    OpenCheck checkOpen(const UsbDeviceEntry& device) override
    {
        const FakeDevice* d = find(device);
        return d != nullptr && d->openable ? OpenCheck::Openable : OpenCheck::Failed;
    }

    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override
    {
        // Like the other handle requests, a call on a closed handle is counted as a violation but
        // still runs and is logged.
        requireOpen();
        record("control " + hex(requestType) + " " + hex(request) + " " + std::to_string(value) + " " +
               std::to_string(index) + " " + std::to_string(timeoutMs));
        return current_.controlResult;
    }

    int setConfiguration(int configuration) override
    {
        requireOpen();
        record("configuration " + std::to_string(configuration));
        // Runs before the result is returned, so a test can act while the open sits between
        // configuration and claim.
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
        // Counted before the open check so that a close racing this write sees a nonzero count and
        // records a violation.
        ++writesInProgress_;
        requireOpen();
        record("write " + hex(endpoint) + " " + std::to_string(length) + " " + std::to_string(timeoutMs));
        if (logging.load()) {
            std::lock_guard lock(mutex_);
            written_.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        }
        const int result = writeResult ? writeResult(data, length) : length;
        requireOpen();  // still open at the end of the transfer
        --writesInProgress_;
        return result;
    }

    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        requireOpen();
        record("read " + hex(endpoint) + " " + std::to_string(length) + " " + std::to_string(timeoutMs));
        std::vector<uint8_t> chunk;
        {
            std::lock_guard lock(mutex_);
            // With nothing queued the read returns readTimeoutResult at once, without waiting out
            // the time-out.
            if (readChunks.empty())
                return readTimeoutResult;
            chunk = std::move(readChunks.front());
            readChunks.pop_front();
        }
        // A chunk longer than length is cut to length; the rest is lost, since the chunk has
        // already left the queue.
        const int n = std::min(length, static_cast<int>(chunk.size()));
        std::copy_n(chunk.begin(), n, data);
        return n;
    }

    // Logging off keeps the thread tests from growing the log without bound.
    std::atomic<bool> logging{true};

private:
    // Two lower-case digits of the low byte, so 0x21 logs as "21" and endpoint 0x82 as "82".
    static std::string hex(unsigned v)
    {
        static const char digits[] = "0123456789abcdef";
        return std::string{digits[(v >> 4) & 0xF], digits[v & 0xF]};
    }
    // Returns a pointer into devices; the first entry with the same bus and address wins.
    const FakeDevice* find(const UsbDeviceEntry& device) const
    {
        std::lock_guard lock(mutex_);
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
        // With logging off nothing is recorded, so log() keeps its earlier entries unchanged.
        if (!logging.load())
            return;
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::vector<std::string> written_;
    FakeDevice current_;
    std::atomic<bool> open_{false};
    std::atomic<int> writesInProgress_{0};
    // Counts requests on a closed handle, opens over an open handle and closes during a write.
    std::atomic<int> violations_{0};
};

}  // namespace tarvolink::link::testing

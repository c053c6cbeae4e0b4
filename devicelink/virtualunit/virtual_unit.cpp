#include "devicelink/virtualunit/virtual_unit.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace tarvolink::link {

namespace {

int64_t utcSecondOfDayNow() {
    const std::time_t now = std::time(nullptr);
    return static_cast<int64_t>(now % 86400);
}

size_t identityIndex(int identity) { return identity == 2 ? 1 : 0; }

}  // namespace

VirtualUnit::VirtualUnit(VirtualUnitOptions options)
    : vendorId_(static_cast<uint16_t>(kUnitIdentities[identityIndex(options.identity)].vendorId)),
      productId_(static_cast<uint16_t>(kUnitIdentities[identityIndex(options.identity)].productId)),
      model_(options.firmwareVersion, options.deviceId, utcSecondOfDayNow()),
      faults_(std::move(options.faults)),
      bootTime_(Clock::now()) {
    model_.setProtocolVersion(faults_.protocolVersion);
    checkLeaveLocked();
}

VirtualUnit::~VirtualUnit() = default;

std::chrono::milliseconds VirtualUnit::uptimeLocked(Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - bootTime_);
}

bool VirtualUnit::matchesAny(std::string_view line, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [line](const std::string& p) { return line.substr(0, p.size()) == p; });
}

void VirtualUnit::unplugLocked() {
    if (plugged_ && restarting_) comeBackAt_ = Clock::now() + std::chrono::milliseconds(faults_.restartDropMs);
    comingBack_ = plugged_ && restarting_;
    restarting_ = false;
    plugged_ = false;
    open_ = false;
    leaving_ = false;
    replies_.clear();
    frontOffset_ = 0;
    pendingBytes_ = 0;
    partialLine_.clear();
    lineOverflow_ = false;
    replyReady_.notify_all();
}

void VirtualUnit::checkLeaveLocked() {
    if (faults_.unplugAfterLines >= 0 && linesTaken_ >= faults_.unplugAfterLines) leaving_ = plugged_;
}

// Once the unit has been told to go after N lines, it leaves as soon as
// everything it still had to say has been read.
void VirtualUnit::settleLeavingLocked() {
    if (leaving_ && replies_.empty()) unplugLocked();
}

void VirtualUnit::reviveLocked() {
    if (comingBack_ && Clock::now() >= comeBackAt_) plugLocked();
}

void VirtualUnit::plug() {
    std::lock_guard lock(mutex_);
    plugLocked();
}

void VirtualUnit::plugLocked() {
    comingBack_ = false;
    if (plugged_) return;
    plugged_ = true;
    open_ = false;
    address_ = static_cast<uint8_t>(address_ >= 127 ? 2 : address_ + 1);
    bootTime_ = Clock::now();
    linesTaken_ = 0;
    model_.restart();
    debugWasOn_ = false;
    checkLeaveLocked();
}

void VirtualUnit::unplug() {
    std::lock_guard lock(mutex_);
    restarting_ = false;
    unplugLocked();
}

bool VirtualUnit::plugged() {
    std::lock_guard lock(mutex_);
    reviveLocked();
    return plugged_;
}

void VirtualUnit::setFaults(VirtualUnitFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    model_.setProtocolVersion(faults_.protocolVersion);
    linesTaken_ = 0;  // unplug-after counts from now
    leaving_ = restarting_;
    checkLeaveLocked();
}

VirtualUnitFaults VirtualUnit::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

std::vector<std::string> VirtualUnit::receivedLines() const {
    std::lock_guard lock(mutex_);
    return {lineLog_.begin(), lineLog_.end()};
}

size_t VirtualUnit::pendingReplyBytes() const {
    std::lock_guard lock(mutex_);
    return pendingBytes_;
}

void VirtualUnit::setTrips(std::vector<UnitTrip> trips) {
    std::lock_guard lock(mutex_);
    model_.setTrips(std::move(trips));
}

std::vector<UsbDeviceEntry> VirtualUnit::enumerate() {
    std::lock_guard lock(mutex_);
    settleLeavingLocked();
    reviveLocked();
    if (!plugged_) return {};
    return {UsbDeviceEntry{kBus, address_, vendorId_, productId_}};
}

bool VirtualUnit::open(const UsbDeviceEntry& device) {
    std::lock_guard lock(mutex_);
    settleLeavingLocked();
    reviveLocked();
    if (!plugged_ || device.bus != kBus || device.address != address_ || device.vendorId != vendorId_ ||
        device.productId != productId_)
        return false;
    open_ = true;
    return true;
}

void VirtualUnit::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    replyReady_.notify_all();
}

OpenCheck VirtualUnit::checkOpen(const UsbDeviceEntry& device) {
    std::lock_guard lock(mutex_);
    reviveLocked();
    const bool listed = plugged_ && device.bus == kBus && device.address == address_ &&
                        device.vendorId == vendorId_ && device.productId == productId_;
    return listed ? OpenCheck::Openable : OpenCheck::Failed;
}

int VirtualUnit::controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, unsigned) {
    std::lock_guard lock(mutex_);
    return handleOpenLocked() ? 0 : kErrorNoDevice;
}

int VirtualUnit::setConfiguration(int configuration) {
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked()) return kErrorNoDevice;
    return configuration == 1 ? 0 : kErrorNotFound;
}

int VirtualUnit::claimInterface(int interfaceNumber) {
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked()) return kErrorNoDevice;
    return interfaceNumber == 0 ? 0 : kErrorNotFound;
}

int VirtualUnit::releaseInterface(int interfaceNumber) {
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked()) return kErrorNoDevice;
    return interfaceNumber == 0 ? 0 : kErrorNotFound;
}

void VirtualUnit::queueLocked(Clock::time_point due, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    pendingBytes_ += bytes.size();
    replies_.push_back(Pending{due, std::move(bytes)});
    replyReady_.notify_all();
}

void VirtualUnit::takeLineLocked(Clock::time_point now) {
    const bool overflow = lineOverflow_;
    std::string line = std::move(partialLine_);
    partialLine_.clear();
    lineOverflow_ = false;
    if (line.empty() && !overflow) return;

    lineLog_.push_back(line);
    if (lineLog_.size() > kLineLogSize) lineLog_.pop_front();
    ++linesTaken_;

    std::vector<std::string> out;
    const int firmwareInstalls = model_.firmwareInstalls();
    bool restarted = false;
    for (unsigned i = 0; i < faults_.floodLines; ++i)
        out.push_back(std::string("~FLOOD ").append(std::to_string(++floodCounter_)).append(" test chatter"));

    if (overflow) {
        out.emplace_back("ERROR");
    } else if (matchesAny(line, faults_.noAnswer)) {
        // Silent: the sender runs into its own time-out.
    } else if (matchesAny(line, faults_.refuse)) {
        out.emplace_back("ERROR");
    } else if (matchesAny(line, faults_.chargeBattery)) {
        out.emplace_back("ERROR CHARGE BATTERY");
    } else {
        restarted = model_.handle(line, uptimeLocked(now), out) || model_.firmwareInstalls() != firmwareInstalls;
        if (restarted) bootTime_ = now;
    }

    if (!debugWasOn_ && model_.debugOutput()) nextDebug_ = now + kDebugInterval;
    debugWasOn_ = model_.debugOutput();

    queueLocked(now + std::chrono::milliseconds(faults_.slowMs), out);
    checkLeaveLocked();
    // A restart drops the unit off the bus once its acknowledgement is read.
    if (restarted && faults_.restartDropMs > 0) {
        restarting_ = true;
        leaving_ = true;
    }
}

int VirtualUnit::bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned) {
    std::lock_guard lock(mutex_);
    settleLeavingLocked();
    // A unit on its way out takes nothing more.
    if (!handleOpenLocked() || leaving_) return kErrorNoDevice;
    if (endpoint != kEndpointOut || length < 0 || (length > 0 && data == nullptr)) return kErrorInvalidParam;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < length; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r') {
            takeLineLocked(now);
            if (leaving_) {
                settleLeavingLocked();
                break;
            }
        } else if (c != '\n') {
            if (partialLine_.size() < kMaxLineBytes)
                partialLine_ += c;
            else
                lineOverflow_ = true;
        }
    }
    return length;
}

int VirtualUnit::bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) {
    std::unique_lock lock(mutex_);
    if (endpoint != kEndpointIn || length <= 0 || data == nullptr) return kErrorInvalidParam;
    const bool forever = timeoutMs == 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!handleOpenLocked()) return kErrorNoDevice;
        const Clock::time_point now = Clock::now();

        if (model_.debugOutput() && !leaving_ && now >= nextDebug_) {
            queueLocked(now, {model_.debugLine(uptimeLocked(now))});
            nextDebug_ = now + kDebugInterval;
        }

        int copied = 0;
        while (copied < length && !replies_.empty() && replies_.front().due <= now) {
            Pending& front = replies_.front();
            const size_t n = std::min(front.bytes.size() - frontOffset_, static_cast<size_t>(length - copied));
            std::memcpy(data + copied, front.bytes.data() + frontOffset_, n);
            copied += static_cast<int>(n);
            frontOffset_ += n;
            pendingBytes_ -= n;
            if (frontOffset_ == front.bytes.size()) {
                replies_.pop_front();
                frontOffset_ = 0;
            }
        }
        if (copied > 0) {
            settleLeavingLocked();
            return copied;
        }
        if (!forever && now >= deadline) return kErrorTimeout;

        Clock::time_point wake = forever ? Clock::time_point::max() : deadline;
        if (!replies_.empty()) wake = std::min(wake, replies_.front().due);
        if (model_.debugOutput() && !leaving_) wake = std::min(wake, nextDebug_);
        if (wake == Clock::time_point::max())
            replyReady_.wait(lock);
        else
            replyReady_.wait_until(lock, wake);
    }
}

}  // namespace tarvolink::link

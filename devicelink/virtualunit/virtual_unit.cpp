/*
 * Emulates the unit behind UsbTransport entirely in memory, with every piece of state guarded by
 * mutex_. Bytes from bulkWrite are cut into lines at CR. takeLineLocked runs each line through the
 * compiled fault rules and then through model_, and queues the reply bytes with a due time in
 * replies_. bulkRead copies out due bytes and blocks on replyReady_ until more are due. The unit's
 * time only moves on inside calls, through advanceLocked and plugEventsLocked. Plug state goes
 * from leaving_ (drop once replies are read) to unplugged, then optionally comingBack_ until
 * comeBackAt_, then plugLocked at a new address.
 */
#include "devicelink/virtualunit/virtual_unit.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

namespace tarvolink::link {

namespace {

int64_t utcSecondOfDayNow()
{
    const std::time_t now = std::time(nullptr);
    // std::time counts seconds since the epoch, so the remainder is the second of the UTC day:
    // 90061 s gives 3661, which is 01:01:01.
    return static_cast<int64_t>(now % 86400);
}

size_t identityIndex(int identity)
{
    // Identity 2 picks the second entry of kUnitIdentities; every other value picks the first.
    return identity == 2 ? 1 : 0;
}

bool isAcknowledgement(std::string_view line)
{
    // This is a prefix test, so "ERROR CHARGE BATTERY" also counts as an acknowledgement.
    return line.starts_with("OK") || line.starts_with("ERROR");
}

constexpr unsigned bit(int kind)
{
    // Turns a LineFault kind into its bit: kind 3 gives 8. The seven kinds fit in the low bits.
    return 1u << kind;
}

}  // namespace

// Starts at address 2 and moves on by 1 at each plug-in.
VirtualUnit::VirtualUnit(VirtualUnitOptions options) : VirtualUnit(std::move(options), 2, 1) {}

VirtualUnit::VirtualUnit(VirtualUnitOptions options, uint8_t firstAddress, uint8_t addressStep)
    : vendorId_(static_cast<uint16_t>(kUnitIdentities[identityIndex(options.identity)].vendorId)),
      productId_(static_cast<uint16_t>(kUnitIdentities[identityIndex(options.identity)].productId)),
      firstAddress_(firstAddress),
      addressStep_(addressStep),
      createdAt_(Clock::now()),
      model_(options.firmwareVersion, options.deviceId, utcSecondOfDayNow()),
      faults_(std::move(options.faults)),
      address_(firstAddress),
      bootTime_(createdAt_)
{
    // checkLeaveLocked comes last, so an unplug-after of 0 lines marks the new unit as leaving
    // before any line arrives.
    model_.setScenario(std::move(options.scenario));
    model_.setProtocolVersion(faults_.protocolVersion);
    compileFaultsLocked();
    checkLeaveLocked();
}

VirtualUnit::~VirtualUnit() = default;

std::chrono::milliseconds VirtualUnit::uptimeLocked(Clock::time_point now) const
{
    // bootTime_ is reset at each plug-in and restart, so uptime starts again from 0.
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - bootTime_);
}

bool VirtualUnit::matchesAny(std::string_view line, const std::vector<std::string>& prefixes)
{
    // An empty prefix matches every line; an empty list matches none.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [line](const std::string& p) { return line.substr(0, p.size()) == p; });
}

void VirtualUnit::compileFaultsLocked()
{
    // Clearing previousLine_ makes RefuseFirst treat the next line as a first try. Resetting the
    // counters below makes counted faults count afresh.
    rules_.clear();
    previousLine_.clear();
    auto add = [this](LineFault kind, const std::vector<std::string>& list) {
        for (const std::string& rule : list) {
            LineRule r{kind, {}, {}, 0};
            // A rule that does not read (set field by field) hits every line
            // beginning with its whole text, as before counts existed.
            if (!parseLineFault(rule, r.prefix, r.when))
                r = LineRule{kind, rule, {}, 0};
            rules_.push_back(std::move(r));
        }
    };
    // Rules are stored in this kind order, but a line's hits are gathered as bits, so the order
    // does not change the outcome.
    add(LineFault::Lose, faults_.noAnswer);
    add(LineFault::Refuse, faults_.refuse);
    add(LineFault::Charge, faults_.chargeBattery);
    add(LineFault::RefuseFirst, faults_.refuseFirst);
    add(LineFault::NoAck, faults_.noAck);
    add(LineFault::Cut, faults_.cut);
    add(LineFault::Stray, faults_.stray);
    reads_ = writes_ = opens_ = claims_ = 0;
}

unsigned VirtualUnit::lineFaultsLocked(std::string_view line)
{
    // Each rule whose prefix starts the line counts it in seen, even when its FaultWhen does not
    // hit. Several rules of one kind merge into one bit.
    unsigned hits = 0;
    for (LineRule& r : rules_) {
        if (!line.starts_with(r.prefix))
            continue;
        if (r.when.hits(++r.seen))
            hits |= bit(static_cast<int>(r.kind));
    }
    return hits;
}

void VirtualUnit::unplugLocked()
{
    // Only an unplug that ends a restart schedules the come-back. A plain unplug also sets
    // comingBack_ to false, which cancels any pending return.
    if (plugged_ && restarting_)
        comeBackAt_ = Clock::now() + std::chrono::milliseconds(restartDropMs_);
    comingBack_ = plugged_ && restarting_;
    restarting_ = false;
    plugged_ = false;
    open_ = false;
    leaving_ = false;
    // Unread replies and any half-received line are lost. The notify wakes a blocked read, which
    // then finds the handle closed and returns kErrorNoDevice.
    replies_.clear();
    frontOffset_ = 0;
    pendingBytes_ = 0;
    partialLine_.clear();
    lineOverflow_ = false;
    replyReady_.notify_all();
}

void VirtualUnit::checkLeaveLocked()
{
    // A negative count turns this off. With a count of 3, the third line makes the unit leave. An
    // unplugged unit is never marked as leaving.
    if (faults_.unplugAfterLines >= 0 && linesTaken_ >= faults_.unplugAfterLines)
        leaving_ = plugged_;
}

// Once the unit has been told to go after N lines, it leaves as soon as
// everything it still had to say has been read.
void VirtualUnit::settleLeavingLocked()
{
    // replies_ empties only once its last byte has been read, so the unit stays until then.
    if (!leaving_ || !replies_.empty())
        return;
    // Read before unplugLocked clears it. A restart has already scheduled its come-back there with
    // restartDropMs_.
    const bool restart = restarting_;
    unplugLocked();
    // A negative replugAfterMs keeps the unit unplugged.
    if (!restart && faults_.replugAfterMs >= 0) {
        comingBack_ = true;
        comeBackAt_ = Clock::now() + std::chrono::milliseconds(faults_.replugAfterMs);
    }
}

void VirtualUnit::reviveLocked()
{
    // The unit comes back only when it is called at or after comeBackAt_, never on a timer of its
    // own.
    if (comingBack_ && Clock::now() >= comeBackAt_)
        plugLocked();
}

void VirtualUnit::plugEventsLocked(Clock::time_point now)
{
    // The unplug time is counted from creation, not from the last boot, and fires once until
    // setFaults arms it again.
    if (!unplugAtDone_ && faults_.unplugAtMs >= 0 &&
        now >= createdAt_ + std::chrono::milliseconds(faults_.unplugAtMs)) {
        unplugAtDone_ = true;
        if (plugged_) {
            // This keeps unplugLocked from taking the restart path and using restartDropMs_.
            restarting_ = false;
            unplugLocked();
            if (faults_.replugAfterMs >= 0) {
                comingBack_ = true;
                comeBackAt_ = now + std::chrono::milliseconds(faults_.replugAfterMs);
            }
        }
    }
    reviveLocked();
}

void VirtualUnit::advanceLocked(Clock::time_point now)
{
    plugEventsLocked(now);
    std::vector<std::string> said;
    // Lines the model produces on its own go out only through an open handle and when the unit is
    // not leaving; otherwise they are dropped.
    model_.advance(uptimeLocked(now), said);
    if (handleOpenLocked() && !leaving_)
        queueLocked(now, said);
    // When debug output switches on, the first debug line comes one interval later.
    if (model_.debugOutput() && !debugWasOn_)
        nextDebug_ = now + kDebugInterval;
    debugWasOn_ = model_.debugOutput();
}

VirtualUnit::Clock::time_point VirtualUnit::nextWakeLocked() const
{
    Clock::time_point wake = Clock::time_point::max();
    // The model's next event is relative to boot. The result bounds how long a blocked read may
    // sleep.
    if (const auto due = model_.nextWake())
        wake = bootTime_ + *due;
    if (!unplugAtDone_ && faults_.unplugAtMs >= 0)
        wake = std::min(wake, createdAt_ + std::chrono::milliseconds(faults_.unplugAtMs));
    return wake;
}

void VirtualUnit::plug()
{
    std::lock_guard lock(mutex_);
    plugLocked();
}

void VirtualUnit::plugLocked()
{
    // Cleared even if already plugged, so an explicit plug cancels a scheduled come-back.
    comingBack_ = false;
    if (plugged_)
        return;
    const Clock::time_point now = Clock::now();
    // Whatever happened while it was away happens first.
    std::vector<std::string> lost;
    // Catches up events up to now on the old boot time; their lines are dropped because no one was
    // listening.
    model_.advance(uptimeLocked(now), lost);
    plugged_ = true;
    open_ = false;
    // With first address 2 and step 1: 2 goes to 3, and 127 goes back to 2, since 128 is past 127.
    address_ = static_cast<uint8_t>(address_ + addressStep_ > 127 ? firstAddress_ : address_ + addressStep_);
    bootTime_ = now;
    linesTaken_ = 0;
    model_.powerUp(std::chrono::duration_cast<std::chrono::milliseconds>(now - createdAt_));
    debugWasOn_ = false;
    checkLeaveLocked();
}

void VirtualUnit::unplug()
{
    std::lock_guard lock(mutex_);
    // Cleared first, so this unplug schedules no come-back.
    restarting_ = false;
    unplugLocked();
}

bool VirtualUnit::plugged()
{
    std::lock_guard lock(mutex_);
    // Lets an unplug-at time or a due come-back take effect even when nothing else calls the unit.
    plugEventsLocked(Clock::now());
    return plugged_;
}

void VirtualUnit::setFaults(VirtualUnitFaults faults)
{
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    model_.setProtocolVersion(faults_.protocolVersion);
    compileFaultsLocked();
    // Rearmed against the creation time, so a time already past fires at the next call.
    unplugAtDone_ = false;
    linesTaken_ = 0;  // unplug-after counts from now
    // A restart under way keeps leaving; a leave caused by the old unplug-after is dropped and
    // checked again against the new count.
    leaving_ = restarting_;
    checkLeaveLocked();
}

VirtualUnitFaults VirtualUnit::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

std::vector<std::string> VirtualUnit::receivedLines() const
{
    std::lock_guard lock(mutex_);
    return {lineLog_.begin(), lineLog_.end()};
}

size_t VirtualUnit::pendingReplyBytes() const
{
    std::lock_guard lock(mutex_);
    return pendingBytes_;
}

void VirtualUnit::setTrips(std::vector<UnitTrip> trips)
{
    std::lock_guard lock(mutex_);
    model_.setTrips(std::move(trips));
}

std::vector<UsbDeviceEntry> VirtualUnit::enumerate()
{
    std::lock_guard lock(mutex_);
    // A unit whose last reply has been read drops off before the list is built.
    settleLeavingLocked();
    advanceLocked(Clock::now());
    if (!plugged_)
        return {};
    return {UsbDeviceEntry{kBus, address_, vendorId_, productId_}};
}

bool VirtualUnit::open(const UsbDeviceEntry& device)
{
    std::lock_guard lock(mutex_);
    settleLeavingLocked();
    advanceLocked(Clock::now());
    // An entry from before a re-plug carries the old address and no longer opens.
    if (!plugged_ || device.bus != kBus || device.address != address_ || device.vendorId != vendorId_ ||
        device.productId != productId_)
        return false;
    // Only opens of the matching device count. openFail and noAccess are both judged on the same
    // count.
    ++opens_;
    if (hitsLocked(faults_.openFail, opens_) || hitsLocked(faults_.noAccess, opens_))
        return false;
    open_ = true;
    return true;
}

void VirtualUnit::close()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    // No check is made here; the notify makes a blocked read return kErrorNoDevice.
    replyReady_.notify_all();
}

OpenCheck VirtualUnit::checkOpen(const UsbDeviceEntry& device)
{
    std::lock_guard lock(mutex_);
    plugEventsLocked(Clock::now());
    const bool listed = plugged_ && device.bus == kBus && device.address == address_ && device.vendorId == vendorId_ &&
                        device.productId == productId_;
    if (!listed)
        return OpenCheck::Failed;
    if (open_)
        return OpenCheck::Openable;  // ours already
    // Tells what the next open and claim would meet, without counting them.
    if (hitsLocked(faults_.noAccess, opens_ + 1))
        return OpenCheck::NoPermission;
    if (hitsLocked(faults_.openFail, opens_ + 1))
        return OpenCheck::Failed;
    if (hitsLocked(faults_.busy, claims_ + 1))
        return OpenCheck::Busy;
    return OpenCheck::Openable;
}

int VirtualUnit::controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, unsigned)
{
    std::lock_guard lock(mutex_);
    // Any request is accepted while the handle is open.
    return handleOpenLocked() ? 0 : kErrorNoDevice;
}

int VirtualUnit::setConfiguration(int configuration)
{
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked())
        return kErrorNoDevice;
    // Configuration 1 is the only one the unit has.
    return configuration == 1 ? 0 : kErrorNotFound;
}

int VirtualUnit::claimInterface(int interfaceNumber)
{
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked())
        return kErrorNoDevice;
    if (interfaceNumber != kUnitInterface)
        return kErrorNotFound;
    // Only claims of the unit's interface count toward the busy fault, which returns its own code.
    ++claims_;
    return hitsLocked(faults_.busy, claims_) ? faults_.busy.code : 0;
}

int VirtualUnit::releaseInterface(int interfaceNumber)
{
    std::lock_guard lock(mutex_);
    if (!handleOpenLocked())
        return kErrorNoDevice;
    // Only interface 0 can be released.
    return interfaceNumber == 0 ? 0 : kErrorNotFound;
}

void VirtualUnit::queueBytesLocked(Clock::time_point due, std::string bytes)
{
    // Nothing is queued and no reader is woken for a silent reply, such as a lost line.
    if (bytes.empty())
        return;
    pendingBytes_ += bytes.size();
    replies_.push_back(Pending{due, std::move(bytes)});
    replyReady_.notify_all();
}

void VirtualUnit::queueLocked(Clock::time_point due, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        // {"OK"} becomes "OK\r\n", 4 bytes.
        bytes += "\r\n";
    }
    queueBytesLocked(due, std::move(bytes));
}

void VirtualUnit::takeLineLocked(Clock::time_point now)
{
    const bool overflow = lineOverflow_;
    std::string line = std::move(partialLine_);
    partialLine_.clear();
    lineOverflow_ = false;
    // An empty line, such as one between two CRs, is neither logged nor counted.
    if (line.empty() && !overflow)
        return;

    // Events due before the command run first, so their output comes ahead of its reply.
    advanceLocked(now);
    lineLog_.push_back(line);
    if (lineLog_.size() > kLineLogSize)
        lineLog_.pop_front();
    ++linesTaken_;

    std::vector<std::string> flood;
    // The flood counter runs for the life of the unit, and flood lines go ahead of the reply.
    for (unsigned i = 0; i < faults_.floodLines; ++i)
        flood.push_back(std::string("~FLOOD ").append(std::to_string(++floodCounter_)).append(" test chatter"));

    // An overflowed line skips the rules, so their seen counts do not move.
    const unsigned hits = overflow ? 0 : lineFaultsLocked(line);
    auto hit = [hits](LineFault kind) { return (hits & bit(static_cast<int>(kind))) != 0; };
    // previousLine_ is updated for every line, lost ones included. After "AT" then "AT",
    // RefuseFirst refuses the first and lets the second through.
    const bool repeated = line == previousLine_;
    previousLine_ = line;

    std::vector<std::string> reply;
    bool restarted = false;
    unsigned restartDrop = 0;
    if (overflow) {
        reply.emplace_back("ERROR");
    } else if (hit(LineFault::Lose)) {
        // Lost on the way: the unit never saw it; the sender runs into its time-out.
    } else if (hit(LineFault::Refuse)) {
        reply.emplace_back("ERROR");
    } else if (hit(LineFault::Charge)) {
        reply.emplace_back("ERROR CHARGE BATTERY");
    } else if (hit(LineFault::RefuseFirst) && !repeated) {
        reply.emplace_back("ERROR");
    } else {
        // A firmware install is seen as a change in the install count. A reset uses restartDropMs,
        // while an install uses firmwareRestartMs.
        const int firmwareInstalls = model_.firmwareInstalls();
        const bool reset = model_.handle(line, uptimeLocked(now), reply);
        const bool flashed = model_.firmwareInstalls() != firmwareInstalls;
        restarted = reset || flashed;
        restartDrop = reset ? faults_.restartDropMs : faults_.firmwareRestartMs;
        if (restarted)
            bootTime_ = now;
        // Only the closing OK or ERROR is dropped; the reply lines stay.
        if (hit(LineFault::NoAck) && !reply.empty() && isAcknowledgement(reply.back()))
            reply.pop_back();
    }

    std::string bytes;
    for (const std::string& l : flood)
        bytes.append(l).append("\r\n");
    if (hit(LineFault::Stray) && !reply.empty())
        bytes.append(kStrayBytes);
    if (hit(LineFault::Cut) && !reply.empty()) {
        // Only the first half of the first line goes out, and the rest of the reply is lost:
        // "ERROR" becomes "ER\r\n".
        bytes.append(reply.front(), 0, reply.front().size() / 2).append("\r\n");
    } else {
        for (const std::string& l : reply)
            bytes.append(l).append("\r\n");
    }
    // Flood, noise and reply all become readable slowMs after the line.
    queueBytesLocked(now + std::chrono::milliseconds(faults_.slowMs), std::move(bytes));

    if (!debugWasOn_ && model_.debugOutput())
        nextDebug_ = now + kDebugInterval;
    debugWasOn_ = model_.debugOutput();

    checkLeaveLocked();
    // A restart drops the unit off the bus once its acknowledgement is read.
    if (restarted && restartDrop > 0) {
        restarting_ = true;
        restartDropMs_ = restartDrop;
        leaving_ = true;
    }
}

int VirtualUnit::bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs)
{
    std::unique_lock lock(mutex_);
    settleLeavingLocked();
    plugEventsLocked(Clock::now());
    // A unit on its way out takes nothing more.
    if (!handleOpenLocked() || leaving_)
        return kErrorNoDevice;
    // A zero length is allowed and takes nothing.
    if (endpoint != kEndpointOut || length < 0 || (length > 0 && data == nullptr))
        return kErrorInvalidParam;
    ++writes_;
    if (hitsLocked(faults_.writeTimeout, writes_)) {
        // Nothing taken; the time-out passes first, as on the bus.
        lock.unlock();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(timeoutMs == 0 ? kMaxWriteTimeoutMs : std::min(timeoutMs, kMaxWriteTimeoutMs)));
        return faults_.writeTimeout.code;
    }
    // A short write takes half the bytes, rounded down: 7 bytes gives 3. A single byte is always
    // taken whole.
    const int take = hitsLocked(faults_.shortWrite, writes_) && length > 1 ? length / 2 : length;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < take; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r') {
            takeLineLocked(now);
            // Once a line makes the unit leave, the bytes after its CR are not taken as commands.
            // The unit drops off at once only if none of its replies is still queued.
            if (leaving_) {
                settleLeavingLocked();
                break;
            }
        } else if (c != '\n') {
            // Characters past 4096 are dropped, and the line is marked so that it is answered
            // "ERROR" as a whole.
            if (partialLine_.size() < kMaxLineBytes)
                partialLine_ += c;
            else
                lineOverflow_ = true;
        }
    }
    return take;
}

int VirtualUnit::bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (endpoint != kEndpointIn || length <= 0 || data == nullptr)
        return kErrorInvalidParam;
    // The read-error fault counts only reads made while the handle is open.
    if (handleOpenLocked()) {
        ++reads_;
        if (hitsLocked(faults_.readError, reads_))
            return faults_.readError.code;
    }
    const bool forever = timeoutMs == 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        advanceLocked(Clock::now());
        if (!handleOpenLocked())
            return kErrorNoDevice;
        const Clock::time_point now = Clock::now();

        // The debug line is queued as due at once, so it is copied out in this same pass.
        if (model_.debugOutput() && !leaving_ && now >= nextDebug_) {
            queueLocked(now, {model_.debugLine(uptimeLocked(now))});
            nextDebug_ = now + kDebugInterval;
        }

        int copied = 0;
        while (copied < length && !replies_.empty() && replies_.front().due <= now) {
            Pending& front = replies_.front();
            // Copies can span several queued replies and stop partway through one. With length 3
            // and "OK\r\n" queued, this read gets "OK\r" and the next one gets "\n".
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
            // Returns as soon as anything has been copied, and lets a leaving unit drop off once
            // its last byte is read.
            settleLeavingLocked();
            return copied;
        }
        if (!forever && now >= deadline)
            return kErrorTimeout;

        // Sleeps until the earliest of the deadline, the next reply, the next debug line or the
        // unit's next event. Queued replies, unplug and close notify earlier; a spurious wake
        // simply runs the loop again.
        Clock::time_point wake = forever ? Clock::time_point::max() : deadline;
        if (!replies_.empty())
            wake = std::min(wake, replies_.front().due);
        if (model_.debugOutput() && !leaving_)
            wake = std::min(wake, nextDebug_);
        wake = std::min(wake, nextWakeLocked());
        if (wake == Clock::time_point::max())
            replyReady_.wait(lock);
        else
            replyReady_.wait_until(lock, wake);
    }
}

}  // namespace tarvolink::link

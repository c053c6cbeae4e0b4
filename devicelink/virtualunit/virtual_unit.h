#pragma once
// VirtualUnit: an in-process stand-in for the Tarvolink unit behind the
// UsbTransport interface, so that the programs and their tests run without
// hardware. Command bytes written to endpoint 0x01 are cut into lines at CR
// (LF is ignored); each line's replies, "...\r\n" each, are queued for
// endpoint 0x82, where a read blocks until bytes are due or its time-out ends.
//
// Thread-safe: writes come from the GUI thread while the reader thread blocks
// in a read; tests switch faults and plug or unplug the unit from a third.
// Time is real (std::chrono::steady_clock); no thread of its own: the unit's
// time moves on whenever it is called, and a blocked read wakes when the unit
// has something to say (a TIMER run, a scenario event, an unplug).
//
// The unit as we model it (its contract with the programs):
//
// Link. USB identity 0x16D0/0x06AF (or 0xEB03/0x0920), configuration 1,
//   interface 0. A line longer than 4096 bytes is answered "ERROR". Every
//   command below is answered with its reply lines and then one
//   acknowledgement, "OK" or "ERROR"; an unknown command, a wrong case or a
//   value the unit refuses gets "ERROR" and changes nothing.
// Identity and status. "ATI": "+INFO:Version:<fw>", "+INFO:ID:<id>".
//   "AT+STATS": one "+STATS," line with fields 1 to 21 (uptime, input 3, GPS
//   power, modem volts, input 1, battery volts, supply volts, signal quality,
//   GSM state, fix type, satellites seen and used, HDOP, seconds since
//   movement, seconds to the next GPRS update, latitude, longitude, trip text,
//   speed, hhmmss, 0 while charging). Values follow the built-in drive, or
//   the scenario (scenario.h).
// Settings. "AT+TRACK=a,b,c,d,e" (a trailing comma is taken), "AT+LOWPOWER=0|1",
//   "AT+USSD=<text>,<hours>", "AT+GPRS=apn,user,password", "AT+IGNITION=0..2",
//   "AT+IP=host,port,flag", "AT+NUM=", "AT+MSG=", "AT+IF="; each "?" form
//   answers "+TRACK,", "+LOWPOWER,", "+USSD,<text>,<hours>,<ddmmyyhhmm><answer>",
//   "+GPRS,", "+IGNITION,", "+IP,", "+NUM,", "+MSG,", "+IF,". They live in
//   flash: kept over restarts, restored by "AT+FACTORY". Outputs "AT+RELAY=",
//   "AT+OUTPUT=", "AT+BUZZER=", "AT+3V3=" take 0 or 1 and are lost at a restart.
// Trips. "AT+TRIPS": one "+TRIPS," line per stored trip (index, date, start,
//   end, start and end coordinates, km, top speed), then "OK";
//   "AT+DELETE_ALL_TRIPS" empties the list. Six sample trips at first; a
//   scenario may store any records (any indices, missing fields).
// Program. "^FW,BASIC_SOURCE_<vv>" (vv its script protocol version in hex,
//   else "ERROR") opens a transfer; chunk lines "^^<block>..." for blocks
//   0x240 to 0x27F with a right CRC are kept ("ERROR" otherwise);
//   "AT+SOURCE=<last>" installs blocks 0x240..last (all must have come; the
//   rest of the 16384 bytes are zero) and starts it at once: defaults, then
//   STARTUP, whose "~" lines come ahead of the "OK". An all-zero image
//   ("Delete All Code") leaves seven empty sections. The installed image is
//   kept over restarts and power-ups and starts again at each.
// Running. Its own engine, its own variable store and flash store. TIMER
//   runs every TIMER_INTERVAL ms of uptime (10 ms at least; a long gap is
//   caught up, at most 10000 runs); CALL, SMS, USSD, GPRS and MOVEMENT run
//   when the scenario says so (MOVEMENT only above ACC_THRESHOLD). Before
//   each run the sensor slots (uptime, inputs, volts, GPS, GSM, trip, clock,
//   charging) take the unit's values. WAIT returns at once. A failed run adds
//   1 to PROGRAM_ERRORS and the program runs on. DEVICEID is the unit's ID,
//   SENDDATA's device number the ID's low 32 bits, DISTANCEFROM the distance
//   in metres from the unit's position.
// Readout. "?": "+?v,<vv>," slots 0..59, "+?uv,<vv>," slots 60..159, then
//   "+?s,<vv>,<n>,<text>" for n = 0..29, then "OK"; numbers as plain decimals.
// Debug output. "~DEBUG=1": a "~" status line every second, and the
//   program's debug lines with "~" in front: "~SMS to: n, text", "~Calling: n",
//   "~Replied to USSD: t", "~Connect to web: t", "~Calibrating accelerometer...",
//   "~LED off|green|red", error reports. "~DEBUG=0" or a restart stops it.
// Firmware. Chunk lines from block 0, in order (a block may be sent again),
//   each with a right CRC ("ERROR" otherwise); "AT+FWUPGRADE=<last>" with
//   every block up to last held installs them ("OK"), else "ERROR" (also for
//   -1: nothing to install). After an install the unit restarts: it drops off
//   the bus once the "OK" is read and comes back (fw-restart, 1500 ms) at a
//   new address. An image that begins with a header "<product>,<version>"
//   ("Tarvolink" or "KipuII", quotes allowed) reports that version from then on.
// Restarts. "AT+RESET": "OK", then the uptime starts again (and with
//   restart=<ms> the unit drops off the bus for that long). "AT+FACTORY":
//   settings and outputs back to their defaults; trips, images and the
//   program stay.
// Faults and plug events: virtual_unit_options.h.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "devicelink/core/usb_transport.h"
#include "devicelink/virtualunit/unit_model.h"
#include "devicelink/virtualunit/virtual_unit_options.h"

namespace tarvolink::link {

class VirtualUnit final : public UsbTransport {
public:
    using Clock = std::chrono::steady_clock;

    // libusb's result codes, which the transport's callers understand.
    static constexpr int kErrorIo = kTransportIoError;
    static constexpr int kErrorInvalidParam = kTransportInvalidParam;
    static constexpr int kErrorNoDevice = kTransportNoDevice;
    static constexpr int kErrorNotFound = -5;
    static constexpr int kErrorTimeout = kTransportTimeout;

    static constexpr uint8_t kEndpointOut = kUnitEndpointOut;
    static constexpr uint8_t kEndpointIn = kUnitEndpointIn;
    static constexpr uint8_t kBus = 1;
    // A command line longer than this is answered "ERROR" as a whole.
    static constexpr size_t kMaxLineBytes = 4096;
    // Pause between debug lines after "~DEBUG=1".
    static constexpr std::chrono::milliseconds kDebugInterval{1000};
    // Received lines kept for receivedLines(), the most recent ones.
    static constexpr size_t kLineLogSize = 2000;
    // Noise a "stray" fault puts ahead of a reply.
    static constexpr std::string_view kStrayBytes{"\0\xFF\xFE\x1B[\x07", 6};
    // Longest wait a "writetimeout" fault makes (a time-out of 0 waits this long).
    static constexpr unsigned kMaxWriteTimeoutMs = 5000;

    // The unit starts plugged in, at bus address 2.
    explicit VirtualUnit(VirtualUnitOptions options = {});
    // One of several units: it starts at `firstAddress` and each plug-in moves
    // it on by `addressStep` (back to `firstAddress` past 127), so units with
    // first addresses 2, 3, ... and the step their count never meet.
    VirtualUnit(VirtualUnitOptions options, uint8_t firstAddress, uint8_t addressStep);
    ~VirtualUnit() override;

    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // UsbTransport
    std::vector<UsbDeviceEntry> enumerate() override;
    bool open(const UsbDeviceEntry& device) override;
    void close() override;
    OpenCheck checkOpen(const UsbDeviceEntry& device) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned timeoutMs) override;
    int setConfiguration(int configuration) override;
    int claimInterface(int interfaceNumber) override;
    int releaseInterface(int interfaceNumber) override;
    int bulkWrite(uint8_t endpoint, const uint8_t* data, int length, unsigned timeoutMs) override;
    // A time-out of 0 waits without limit, as in libusb.
    int bulkRead(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override;

    // Plugging in boots the unit (uptime from 0) at a new bus address; an
    // unplug kills the open handle, drops unread replies and wakes a blocked
    // read. A handle opened before an unplug stays dead after a re-plug.
    // An unplug also cancels a pending come-back after a restart.
    void plug();
    void unplug();
    bool plugged();

    // Takes effect at once; unplug-after counts the lines from here.
    void setFaults(VirtualUnitFaults faults);
    VirtualUnitFaults faults() const;

    // The last received command lines (without CR), oldest first.
    std::vector<std::string> receivedLines() const;
    // Reply bytes queued and not read yet.
    size_t pendingReplyBytes() const;

    // Reads the unit's state under its lock and returns a copy of the result:
    //   unit.inspect(&UnitModel::programImage)
    // The unit's time is brought up to now first (scenario events, TIMER runs).
    template <class F>
    auto inspect(F&& f) -> std::decay_t<std::invoke_result_t<F, const UnitModel&>>
    {
        std::lock_guard lock(mutex_);
        advanceLocked(Clock::now());
        return std::invoke(std::forward<F>(f), std::as_const(model_));
    }
    // The same without moving the unit's time on.
    template <class F>
    auto inspect(F&& f) const -> std::decay_t<std::invoke_result_t<F, const UnitModel&>>
    {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(f), model_);
    }
    void setTrips(std::vector<UnitTrip> trips);

    uint16_t vendorId() const { return vendorId_; }
    uint16_t productId() const { return productId_; }

private:
    struct Pending {
        Clock::time_point due;
        std::string bytes;
    };
    enum class LineFault { Lose, Refuse, Charge, RefuseFirst, NoAck, Cut, Stray };
    struct LineRule {
        LineFault kind;
        std::string prefix;
        FaultWhen when;
        uint64_t seen = 0;
    };

    std::chrono::milliseconds uptimeLocked(Clock::time_point now) const;
    bool handleOpenLocked() const { return plugged_ && open_; }
    void takeLineLocked(Clock::time_point now);
    void queueLocked(Clock::time_point due, const std::vector<std::string>& lines);
    void queueBytesLocked(Clock::time_point due, std::string bytes);
    void compileFaultsLocked();
    // Bit k set: a rule of kind k hits `line` (every matching rule counts it).
    unsigned lineFaultsLocked(std::string_view line);
    static bool hitsLocked(TransportFault fault, uint64_t count) { return fault.on && fault.when.hits(count); }
    void advanceLocked(Clock::time_point now);
    void plugEventsLocked(Clock::time_point now);
    Clock::time_point nextWakeLocked() const;
    void unplugLocked();
    void plugLocked();
    void reviveLocked();
    void settleLeavingLocked();
    void checkLeaveLocked();
    static bool matchesAny(std::string_view line, const std::vector<std::string>& prefixes);

    const uint16_t vendorId_;
    const uint16_t productId_;
    const uint8_t firstAddress_;
    const uint8_t addressStep_;
    const Clock::time_point createdAt_;

    mutable std::mutex mutex_;
    std::condition_variable replyReady_;
    UnitModel model_;
    VirtualUnitFaults faults_;
    bool plugged_ = true;
    bool open_ = false;
    bool leaving_ = false;     // goes once its replies are read (unplug-after, restart)
    bool restarting_ = false;  // the coming unplug is a restart
    bool comingBack_ = false;  // off the bus for a restart until comeBackAt_
    Clock::time_point comeBackAt_;
    uint8_t address_;
    Clock::time_point bootTime_;
    Clock::time_point nextDebug_;
    bool debugWasOn_ = false;
    std::string partialLine_;
    bool lineOverflow_ = false;
    int linesTaken_ = 0;
    std::deque<Pending> replies_;
    size_t frontOffset_ = 0;
    size_t pendingBytes_ = 0;
    std::deque<std::string> lineLog_;
    uint64_t floodCounter_ = 0;

    std::vector<LineRule> rules_;
    std::string previousLine_;
    unsigned restartDropMs_ = 0;  // of the restart under way
    bool unplugAtDone_ = false;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
    uint64_t opens_ = 0;
    uint64_t claims_ = 0;
};

}  // namespace tarvolink::link

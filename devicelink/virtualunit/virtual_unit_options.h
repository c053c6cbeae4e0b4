#pragma once
// Start-up options and faults of the virtual unit, settable from one option
// string (the command line's --virtual-unit=<options>) or, in tests, field by
// field. Both take the same spellings: a fault string such as "^^@3" means the
// same in VirtualUnitFaults::noAnswer as after "noanswer=".
//
// Syntax: items separated by ",", each "key" or "key=value".
//
// Line faults take prefixes: a command line matches when it begins with one.
// Each prefix may carry a count, "<prefix>@<when>", and then hits only some of
// the matching lines, counted from 1 per prefix since the faults were set:
//   @3       only the third matching line        @once    the first one only
//   @2..4    the second to the fourth            @..3     the first three
//   @5..     the fifth and every later one       @every3  the 3rd, 6th, 9th ...
// Without "@" every matching line is hit. When several faults hit one line,
// the first of lose, error, charge, errorfirst decides; noack, cut and stray
// change the reply of a line that was taken.
//   noanswer=<prefix>[|<prefix>...]  the line is lost: not taken, no reply at all
//   lose=<prefix>[|...]              the same as noanswer
//   noack=<prefix>[|...]             the line is taken and its reply lines sent, only
//                                    the closing "OK"/"ERROR" is missing
//   error=<prefix>[|...]             refused with "ERROR", changes nothing
//   errorfirst=<prefix>[|...]        refused with "ERROR" unless it repeats the line
//                                    just before it: ERROR, then OK on the retry
//   charge[=<prefix>|...]            "ERROR CHARGE BATTERY"; without a value: the
//                                    transfer lines ("^FW,", "^^", "AT+SOURCE=",
//                                    "AT+FWUPGRADE=")
//   cut=<prefix>[|...]               taken, but the reply stops halfway through its
//                                    first line (which still ends in CR LF); the
//                                    rest, acknowledgement included, is lost
//   stray=<prefix>[|...]             taken and answered, with noise ahead of the
//                                    reply: NUL, FF FE, ESC "[" BEL (kStrayBytes)
//   version=<0-255>                  script protocol version the unit reports and accepts
//   slow=<ms>                        every reply is held back this long
//   flood=<n>                        n "~" lines follow every line received, ahead of its reply
//   unplug-after=<n>                 the unit takes n more lines and goes away once their
//                                    replies are read (counted again after each plug-in)
//   restart=<ms>                     after "AT+RESET" or an installed firmware the unit drops
//                                    off the bus for this long (0: it stays)
//   fw-restart=<ms>                  after an installed firmware only (default 1500)
//
// Transport faults, for callers of the USB transport; <when> counts calls:
//   readerror=io|pipe|overflow|<-code>[@<when>]  a bulk read fails at once with that
//                                    libusb code (-1, -9, -8) and moves nothing
//   writetimeout[=<when>]            a bulk write takes nothing and fails with the
//                                    time-out code after its time-out has passed
//   shortwrite[=<when>]              a bulk write takes only the first half of its bytes
//   openfail[=<when>]                opening the listed unit fails
//   noaccess[=<when>]                opening fails for want of permission
//   busy[=<when>]                    claiming the interface fails: another program holds it
//                                    (checkOpen tells Busy when the next claim would)
//
// Plug events, in milliseconds since the virtual unit was made:
//   unplug-at=<ms>                   the unit is pulled out at that moment
//   replug-after=<ms>                it is plugged back in (and boots) this long after
//                                    any unplug not asked for by a test: unplug-at,
//                                    unplug-after
//
// The unit itself:
//   identity=1|2                     USB identity 0x16D0/0x06AF or 0xEB03/0x0920
//   fw=<text>, id=<text>             firmware version and device ID reported by "ATI"
//   scenario=<file>                  the world around the unit over time (scenario.h);
//                                    the file is read while the options are (its
//                                    path cannot hold a ",")
//
// Several units (parseVirtualUnitsOptions only):
//   count=<1-16>                     that many units on bus 1, addresses 2, 3, ...; unit k
//                                    reports the device ID with k-1 added to its last digits
//   unit<k>:<item>                   the item for unit k alone (from 1), after the items
//                                    without a prefix, which every unit takes
// Prefixes cannot contain "," or "|". Example:
//   noanswer=^^@3,error=ATI@once,charge,version=5,slow=300,unplug-at=5000,replug-after=2000
//   count=3,slow=100,unit2:error=AT+SOURCE,unit3:id=358811047600001

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/usb_transport.h"
#include "devicelink/virtualunit/scenario.h"

namespace tarvolink::link {

// Which of the matching events (counted from 1) a fault hits.
struct FaultWhen {
    uint64_t first = 1;
    uint64_t last = UINT64_MAX;
    uint64_t every = 1;  // hits first, first + every, ... up to last

    bool hits(uint64_t count) const { return count >= first && count <= last && (count - first) % every == 0; }
    friend bool operator==(const FaultWhen&, const FaultWhen&) = default;
};

// Reads "3", "2..4", "..3", "5..", "every3", "once"; false for anything else.
bool parseFaultWhen(std::string_view text, FaultWhen& when);

// Splits a line fault "<prefix>[@<when>]"; false when the prefix is empty or
// the count does not read.
bool parseLineFault(std::string_view rule, std::string& prefix, FaultWhen& when);

// A transport fault: off, or hitting the calls `when` names with libusb code `code`.
struct TransportFault {
    bool on = false;
    FaultWhen when;
    int code = 0;

    bool operator==(const TransportFault&) const = default;
};

struct VirtualUnitFaults {
    std::vector<std::string> noAnswer;
    std::vector<std::string> refuse;
    std::vector<std::string> chargeBattery;
    int protocolVersion = 6;
    unsigned slowMs = 0;
    unsigned floodLines = 0;
    int unplugAfterLines = -1;  // < 0: never
    unsigned restartDropMs = 0;
    unsigned firmwareRestartMs = 1500;

    std::vector<std::string> noAck;
    std::vector<std::string> refuseFirst;
    std::vector<std::string> cut;
    std::vector<std::string> stray;

    TransportFault readError;  // code: the libusb error
    TransportFault writeTimeout;
    TransportFault shortWrite;
    TransportFault openFail;
    TransportFault noAccess;
    TransportFault busy;

    int64_t unplugAtMs = -1;     // < 0: never
    int64_t replugAfterMs = -1;  // < 0: stays out

    friend bool operator==(const VirtualUnitFaults&, const VirtualUnitFaults&) = default;
};

// The prefixes "charge" without a value stands for.
std::vector<std::string> transferLinePrefixes();

// libusb result codes the virtual unit's faults give.
inline constexpr int kUsbErrorIo = kTransportIoError;
inline constexpr int kUsbErrorAccess = kTransportAccessDenied;
inline constexpr int kUsbErrorBusy = kTransportBusy;
inline constexpr int kUsbErrorTimeout = kTransportTimeout;
inline constexpr int kUsbErrorOverflow = -8;
inline constexpr int kUsbErrorPipe = kTransportPipe;

struct VirtualUnitOptions {
    int identity = 1;  // 1 or 2
    std::string firmwareVersion = "3.05";
    std::string deviceId = "358811047623914";
    VirtualUnitFaults faults;
    // Null: the built-in drive around town.
    std::shared_ptr<const Scenario> scenario;
};

// Reads an option string over `options` (unnamed items keep their values).
// On bad syntax, or a scenario file that cannot be read, returns false,
// leaves `options` unchanged and, when `error` is given, says which item is
// wrong.
bool parseVirtualUnitOptions(std::string_view text, VirtualUnitOptions& options, std::string* error = nullptr);

inline constexpr int kMaxVirtualUnits = 16;

// Reads an option string with "count=" and "unit<k>:" into one option set a
// unit, over the defaults. Without them: one unit, as parseVirtualUnitOptions
// reads it. On failure returns false, leaves `units` unchanged and fills
// `error` as parseVirtualUnitOptions does.
bool parseVirtualUnitsOptions(std::string_view text, std::vector<VirtualUnitOptions>& units,
                              std::string* error = nullptr);

// The device ID of the unit k places after the one reporting `deviceId`: k
// added to its trailing digits (appended when it has none).
std::string nthDeviceId(std::string_view deviceId, int k);

}  // namespace tarvolink::link

#pragma once
// Start-up options and faults of the virtual unit, settable from one option
// string (the command line's --virtual-unit=<options>).
//
// Syntax: items separated by ",", each "key" or "key=value":
//   noanswer=<prefix>[|<prefix>...]  lines beginning with a prefix get no reply at all
//   error=<prefix>[|...]             such lines are refused with "ERROR" and change nothing
//   charge[=<prefix>|...]            such lines get "ERROR CHARGE BATTERY"; without a
//                                    value: the transfer lines ("^FW,", "^^",
//                                    "AT+SOURCE=", "AT+FWUPGRADE=")
//   version=<0-255>                  script protocol version the unit reports and accepts
//   slow=<ms>                        every reply is held back this long
//   flood=<n>                        n "~" lines follow every line received, ahead of its reply
//   unplug-after=<n>                 the unit takes n more lines and goes away once their
//                                    replies are read (counted again after each plug-in)
//   restart=<ms>                     after "AT+RESET" or an installed firmware the unit drops
//                                    off the bus for this long (0, the default: it stays)
//   identity=1|2                     USB identity 0x16D0/0x06AF or 0xEB03/0x0920
//   fw=<text>, id=<text>             firmware version and device ID reported by "ATI"
// Prefixes cannot contain "," or "|". Example:
//   noanswer=AT+STATS,error=ATI,charge,version=5,slow=300,flood=1000,unplug-after=20

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link {

struct VirtualUnitFaults {
    std::vector<std::string> noAnswer;
    std::vector<std::string> refuse;
    std::vector<std::string> chargeBattery;
    int protocolVersion = 6;
    unsigned slowMs = 0;
    unsigned floodLines = 0;
    int unplugAfterLines = -1;  // < 0: never
    unsigned restartDropMs = 0;

    friend bool operator==(const VirtualUnitFaults&, const VirtualUnitFaults&) = default;
};

// The prefixes "charge" without a value stands for.
std::vector<std::string> transferLinePrefixes();

struct VirtualUnitOptions {
    int identity = 1;  // 1 or 2
    std::string firmwareVersion = "3.05";
    std::string deviceId = "358811047623914";
    VirtualUnitFaults faults;
};

// Reads an option string over `options` (unnamed items keep their values).
// On bad syntax returns false, leaves `options` unchanged and, when `error`
// is given, says which item is wrong.
bool parseVirtualUnitOptions(std::string_view text, VirtualUnitOptions& options, std::string* error = nullptr);

}  // namespace tarvolink::link

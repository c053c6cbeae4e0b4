#pragma once
// The console's side of the line protocol: which reply a received line is,
// the identity replies, the full query, and how lines are shown in the
// terminal (the APN password masked).

#include <array>
#include <string>
#include <string_view>

#include "devicelink/core/command_words.h"

namespace tarvolink::console {

enum class ConsoleLine {
    Rejected,  // not handed on by the link (link::handedOn): ignored, quiet time NOT reset
    Tilde,     // "~..." debug output of the unit: ignored
    Info,      // "+INFO:" (see parseInfo)
    Stats,     // "+STATS,"
    Io,        // "+IO," ignored
    Ip,        // "+IP," ignored
    Track,     // "+TRACK,"
    LowPower,  // "+LOWPOWER,"
    Ussd,      // "+USSD,"
    Gprs,      // "+GPRS,"
    Trips,     // "+TRIPS,"
    Ignition,  // "+IGNITION,"
    Other,     // no known prefix: ignored
};

// Which reply `line` is, by its prefix. Every kind but Rejected resets the
// quiet time.
ConsoleLine classifyConsoleLine(std::string_view line) noexcept;

enum class InfoKind { None, Version, Id };
struct InfoReply {
    InfoKind kind = InfoKind::None;
    std::string_view text;  // what follows "+INFO:Version:" or "+INFO:ID:"
};
// "+INFO:Version:3.05" -> {Version, "3.05"}; any other "+INFO:" word -> None.
InfoReply parseInfo(std::string_view line) noexcept;

// Everything the console asks a newly connected unit, in sending order.
inline constexpr std::array<std::string_view, 11> kQueryAll = {
    link::kUnitInfoCommand, link::kStatsCommand, link::kIpQuery,       link::kLowPowerQuery,
    link::kTrackQuery,      link::kUssdQuery,    link::kGprsQuery,     link::kNumberQuery,
    link::kMessageQuery,    link::kInputsQuery,  link::kIgnitionQuery,
};
inline constexpr std::string_view kStatusQuery = link::kStatsCommand;

// What the password of an APN looks like on screen.
inline constexpr std::string_view kPasswordMask = "********";

// `line` as the terminal may show it: in a GPRS command ("AT+GPRS=apn,user,pw",
// also after a "->" echo mark, any letter case) and in a "+GPRS,apn,user,pw"
// reply, everything after the field before the password is replaced by
// kPasswordMask (an empty password stays empty). Other lines are returned as
// they are. Use it for the echo and for received lines alike.
std::string maskForDisplay(std::string_view line);

}  // namespace tarvolink::console

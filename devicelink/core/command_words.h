#pragma once
// The commands the PC sends the unit, and the reply that carries its
// firmware version. Every program names them from here.

#include <optional>
#include <string_view>

namespace tarvolink::link {

inline constexpr std::string_view kUnitInfoCommand = "ATI";  // answered "+INFO:Version:..." and "+INFO:ID:..."
inline constexpr std::string_view kStatsCommand = "AT+STATS";
inline constexpr std::string_view kTripsCommand = "AT+TRIPS";
inline constexpr std::string_view kDeleteAllTripsCommand = "AT+DELETE_ALL_TRIPS";
inline constexpr std::string_view kResetCommand = "AT+RESET";
inline constexpr std::string_view kFactoryCommand = "AT+FACTORY";

// The settings queries.
inline constexpr std::string_view kIpQuery = "AT+IP?";
inline constexpr std::string_view kLowPowerQuery = "AT+LOWPOWER?";
inline constexpr std::string_view kTrackQuery = "AT+TRACK?";
inline constexpr std::string_view kUssdQuery = "AT+USSD?";
inline constexpr std::string_view kGprsQuery = "AT+GPRS?";
inline constexpr std::string_view kNumberQuery = "AT+NUM?";
inline constexpr std::string_view kMessageQuery = "AT+MSG?";
inline constexpr std::string_view kInputsQuery = "AT+IF?";
inline constexpr std::string_view kIgnitionQuery = "AT+IGNITION?";

inline constexpr std::string_view kVersionReplyPrefix = "+INFO:Version:";

// "+INFO:Version:3.05" -> "3.05" (letter case as written); nothing for any
// other line. The text points into `line`.
[[nodiscard]] std::optional<std::string_view> unitVersionFromReply(std::string_view line) noexcept;

}  // namespace tarvolink::link

#pragma once
// The unit's settings: reading its replies ("+TRACK,", "+LOWPOWER,", "+USSD,",
// "+GPRS,", "+IGNITION,") and building the commands that write them back.
// Text typed by the user never changes what a command does: a field with a
// comma, a double quote, CR, LF or NUL is refused before anything is sent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/command_words.h"

namespace tarvolink::console {

using TrackValues = std::array<int32_t, 5>;

// "+TRACK,v1,...,v5": the five values, only when every one reads as an
// integer (an empty or letters-only value reads 0).
std::optional<TrackValues> parseTrackReply(std::string_view line);
// The stationary-time box for tracking value 3 (seconds): whole minutes.
std::string stopTimeMinutesText(int32_t seconds);

// "+LOWPOWER,n": ticked for n != 0; empty when field 1 is missing or no number.
std::optional<bool> parseLowPowerReply(std::string_view line);

struct UssdReply {
    std::string ussd;         // edtUSSD
    int32_t intervalHours{};  // edtUSSDinterval
    std::string caption;      // lblUSSDRx: "USSD received" or "USSD received on: dd/mm/20yy hh:mm"
    std::string received;     // edtUSSDRx: the reply text without its timestamp
};
// "+USSD,string,hours,<10-character timestamp><reply text>"; empty when field
// 2 is missing or no number.
std::optional<UssdReply> parseUssdReply(std::string_view line);

struct GprsReply {
    std::string apn, user, password;
};
GprsReply parseGprsReply(std::string_view line);

// "+IGNITION,n": the list selection (0-2, -1 for any other value); empty when
// field 1 is missing or no number.
std::optional<int> parseIgnitionReply(std::string_view line);

// What the Settings tab holds when Save is pressed.
struct SettingsForm {
    TrackValues track{};          // from the last complete "+TRACK,"; value 3 is replaced
    std::string stopTimeMinutes;  // cbox_trip_stop_time
    bool lowPower = false;        // chkLowPower
    std::string ussd;             // edtUSSD
    std::string ussdInterval;     // edtUSSDinterval
    std::string apn;              // edtAPN
    std::string apnUser;          // edtAPN_username
    std::string apnPassword;      // edtAPN_password
    int ignitionIndex = -1;       // cboxIgnitionDetect, -1 with no selection
};

// A refusal the user must see; `message` is one or two lines for a message box.
struct SettingsError {
    std::string message;
};

// The box text as a whole number, as the form's integer conversion reads it:
// blanks around it and a sign are allowed, nothing else.
std::optional<int32_t> wholeNumber(std::string_view text);
// The stationary-time box (minutes) in seconds for "AT+TRACK="; empty with
// `error` set when it is no whole number or too long a time.
std::optional<int32_t> stationarySeconds(const std::string& minutes, SettingsError& error);

// The commands Save sends, in order, followed by the re-query (kSaveQueries).
// On a bad stationary time or a field that would change a command, returns
// false with `error` set and `commands` empty: nothing may be sent.
[[nodiscard]] bool buildSaveCommands(const SettingsForm& form, std::vector<std::string>& commands,
                                     SettingsError& error);

// Asked again after Save, in this order.
inline constexpr std::array<std::string_view, 5> kSaveQueries = {
    link::kLowPowerQuery, link::kTrackQuery, link::kUssdQuery, link::kGprsQuery, link::kIgnitionQuery,
};

// The settings a command writes, for telling which one the unit refused.
enum class SettingKind { StationaryTime, LowPower, Airtime, Gprs, Ignition, TrackingServer };
// "AT+TRACK=..." -> StationaryTime (any letter case); empty for a command that
// writes no setting (a query, "AT+RESET").
std::optional<SettingKind> settingWrittenBy(std::string_view command);
// "Time stationary before ending trip", "GPRS APN / Username / Password", ...:
// the setting by the Settings tab's labels of the boxes it holds.
std::string_view settingCaption(SettingKind kind) noexcept;
// 'The unit refused the setting "A".' (or 'the settings "A", "B" and "C"');
// with `typed`, a line saying that the boxes keep what was typed.
// Empty for no refusal.
std::string refusedSettingsMessage(const std::vector<SettingKind>& refused, bool typed);

// The question a text box's field may not raise; empty when `text` is fine.
// `caption` names the box in the message ("GPRS APN").
std::string fieldProblem(std::string_view caption, std::string_view text);

// The hidden "Send defaults" configuration.
struct DefaultConfiguration {
    std::string trackingHost = "track.tarvolink.net";  // a setting; this is its default
    int trackingPort = 80;
    int trackingFlag = 0;
};
struct TimedCommand {
    std::string command;
    int waitAfterMs = 0;  // responsive wait after sending
};
// "AT+IP=host,80,0" (500 ms), "AT+TRACK=21600,30,180,10000,20," (500 ms),
// "AT+LOWPOWER=1" (0), "AT+IGNITION=1" (1500 ms); then the caller runs the
// full query. False with `error` when the host would change the command.
[[nodiscard]] bool buildDefaultCommands(const DefaultConfiguration& config, std::vector<TimedCommand>& commands,
                                        SettingsError& error);

// The unit's output commands ("AT+RELAY=1", ...), for the maintenance handlers.
enum class OutputCommand {
    RelayClose,
    RelayOpen,
    OutputLow,
    OutputHigh,
    BuzzerOn,
    BuzzerOff,
    Supply3V3On,
    Supply3V3Off
};
std::string_view outputCommandText(OutputCommand command) noexcept;

}  // namespace tarvolink::console

#pragma once
// The unit's settings (kept in flash) and outputs (lost at a restart), and
// the commands that read and write them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/unit_text.h"

namespace tarvolink::link {

// What the unit keeps in its flash between commands.
struct UnitSettings {
    std::array<int32_t, 5> track{21600, 30, 180, 10000, 20};
    int lowPower = 1;
    std::string ussd = "*100#";
    int ussdIntervalHours = 24;
    // Last airtime answer: a ddmmyyhhmm stamp directly followed by its text;
    // empty when none was received.
    std::string ussdReceived = "0112260800Balance 25.40 EUR, valid until 31/12/26";
    std::string apn = "internet";
    std::string apnUser;
    std::string apnPassword;
    int ignition = 1;
    std::string ipHost = "track.example.com";
    int ipPort = 80;
    int ipFlag = 0;
    std::string number;            // AT+NUM
    std::string message;           // AT+MSG
    std::string inputs = "0,0,0";  // AT+IF

    friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

struct UnitOutputs {
    int relay = 0;
    int output = 0;
    int buzzer = 0;
    int supply3v3 = 0;

    friend bool operator==(const UnitOutputs&, const UnitOutputs&) = default;
};

// "AT+<SETTING>?" and "AT+<SETTING>=<value>": appends the reply and "OK", or
// "ERROR" for a value the unit refuses (nothing changes then). No for a
// line that is no setting command.
[[nodiscard]] unittext::Handled answerSetting(std::string_view line, UnitSettings& settings,
                                              std::vector<std::string>& out);
// Whether the unit has a setting of that name ("TRACK", "LOWPOWER", ...).
bool isSettingName(std::string_view name);
// "AT+RELAY=", "AT+OUTPUT=", "AT+BUZZER=", "AT+3V3=" with 0 or 1.
[[nodiscard]] unittext::Handled answerOutput(std::string_view line, UnitOutputs& outputs,
                                             std::vector<std::string>& out);

}  // namespace tarvolink::link

/*
 * Answers the unit's setting and output commands from a fixed table: answerSetting finds the entry
 * whose name follows "AT+", then either formats its fields or hands the text after '=' to its
 * writer. Each writer checks the whole value first and only then stores it into UnitSettings, so a
 * refused value leaves every field as it was. Outputs work the same way with 0/1 switches into
 * UnitOutputs. The numeric checks come from the shared unittext parsers.
 */
#include "devicelink/virtualunit/unit_settings.h"

#include <algorithm>

namespace tarvolink::link {

using namespace unittext;

namespace {

// A setting: "AT+<name>?" answers "+<name>,<fields>"; "AT+<name>=<value>"
// writes it, false when the unit refuses the value (nothing changes then).
struct Setting {
    // Matched by prefix against the text after "AT+", with no separator, so the name must be
    // followed directly by '?' or '='.
    std::string_view name;
    // Builds the comma-joined reply fields, without the "+<name>," prefix, which answerSetting
    // adds.
    std::string (*fields)(const UnitSettings&);
    // Returns false to refuse the value; it must not touch `st` in that case.
    bool (*write)(std::string_view value, UnitSettings&);
};

bool writeTrack(std::string_view value, UnitSettings& st)
{
    // Five integers are required, e.g. "21600,30,180,10000,20".
    auto parts = splitCommas(value);
    // The console's default configuration ends the list with a comma.
    if (parts.size() == 6 && parts[5].empty())
        parts.pop_back();
    if (parts.size() != 5)
        return false;
    // Parsed into a temporary so that a bad fourth field cannot leave the first three written.
    std::array<int32_t, 5> values{};
    for (size_t i = 0; i < 5; ++i)
        if (!parseInt(parts[i], values[i]))
            return false;
    st.track = values;
    return true;
}

bool writeUssd(std::string_view value, UnitSettings& st)
{
    // The USSD string may hold commas itself; the interval is the last field.
    const size_t comma = value.rfind(',');
    int hours = 0;
    // A value with no comma, a non-numeric interval or a negative one is refused; "*100#,24" gives
    // "*100#" and 24, and ",24" stores an empty USSD string.
    if (comma == std::string_view::npos || !parseInt(value.substr(comma + 1), hours) || hours < 0)
        return false;
    // ussdReceived is not written here, so the reply's third field can only change outside this
    // command.
    st.ussd = std::string(value.substr(0, comma));
    st.ussdIntervalHours = hours;
    return true;
}

bool writeGprs(std::string_view value, UnitSettings& st)
{
    const size_t first = value.find(',');
    // At least two commas are needed; the password takes everything after the second one, commas
    // included, so "internet,,a,b" stores an empty user and password "a,b".
    const size_t second = first == std::string_view::npos ? first : value.find(',', first + 1);
    if (second == std::string_view::npos)
        return false;
    st.apn = std::string(value.substr(0, first));
    st.apnUser = std::string(value.substr(first + 1, second - first - 1));
    st.apnPassword = std::string(value.substr(second + 1));
    return true;
}

bool writeIgnition(std::string_view value, UnitSettings& st)
{
    int mode = 0;
    // Only the modes 0, 1 and 2 are accepted.
    if (!parseInt(value, mode) || mode < 0 || mode > 2)
        return false;
    st.ignition = mode;
    return true;
}

bool writeIp(std::string_view value, UnitSettings& st)
{
    const auto parts = splitCommas(value);
    int port = 0, flag = 0;
    // Exactly three fields: a non-empty host, a port of 1 to 65535, and a flag that may be any
    // 32-bit integer; a comma inside the host makes four fields and is refused.
    if (parts.size() != 3 || parts[0].empty() || !parseInt(parts[1], port) || port < 1 || port > 65535 ||
        !parseInt(parts[2], flag))
        return false;
    st.ipHost = std::string(parts[0]);
    st.ipPort = port;
    st.ipFlag = flag;
    return true;
}

// A text setting takes any value.
template <std::string UnitSettings::*text>
bool writeText(std::string_view value, UnitSettings& st)
{
    st.*text = std::string(value);
    return true;
}

template <std::string UnitSettings::*text>
std::string readText(const UnitSettings& st)
{
    return st.*text;
}

// Order only decides which entry is tried first; an entry whose name matches but whose rest is
// neither "?" nor "=..." falls through to the later entries.
const Setting kSettings[] = {
    {"TRACK",
     [](const UnitSettings& st) {
         std::string fields;
         for (int32_t v : st.track) {
             if (!fields.empty())
                 fields += ',';
             fields += std::to_string(v);
         }
         return fields;
     },
     writeTrack},
    {"LOWPOWER", [](const UnitSettings& st) { return std::to_string(st.lowPower); },
     [](std::string_view value, UnitSettings& st) { return parseSwitch(value, st.lowPower); }},
    {"USSD",
     [](const UnitSettings& st) {
         // Three fields are read back, but the writer takes only two.
         return cat({st.ussd, ",", std::to_string(st.ussdIntervalHours), ",", st.ussdReceived});
     },
     writeUssd},
    {"GPRS",
     [](const UnitSettings& st) {
         return cat({st.apn, ",", st.apnUser, ",", st.apnPassword});
     },
     writeGprs},
    {"IGNITION", [](const UnitSettings& st) { return std::to_string(st.ignition); }, writeIgnition},
    {"IP",
     [](const UnitSettings& st) {
         return cat({st.ipHost, ",", std::to_string(st.ipPort), ",", std::to_string(st.ipFlag)});
     },
     writeIp},
    {"NUM", readText<&UnitSettings::number>, writeText<&UnitSettings::number>},
    {"MSG", readText<&UnitSettings::message>, writeText<&UnitSettings::message>},
    {"IF", readText<&UnitSettings::inputs>, writeText<&UnitSettings::inputs>},
};

}  // namespace

bool isSettingName(std::string_view name)
{
    return std::any_of(std::begin(kSettings), std::end(kSettings), [name](const Setting& s) { return s.name == name; });
}

Handled answerSetting(std::string_view line, UnitSettings& st, std::vector<std::string>& out)
{
    // Lines are matched case-sensitively and without trimming, so a trailing CR or a lower-case
    // "at+" makes the line NotMine.
    if (!line.starts_with("AT+"))
        return Handled::No;
    const std::string_view command = line.substr(3);
    for (const Setting& setting : kSettings) {
        if (!command.starts_with(setting.name))
            continue;
        const std::string_view rest = command.substr(setting.name.size());
        // Anything other than exactly "?" after the name, such as "?x" or an empty rest, is not a
        // query.
        if (rest == "?") {
            out.push_back(cat({"+", setting.name, ",", setting.fields(st)}));
            out.emplace_back(kOk);
            return Handled::Yes;
        }
        if (rest.starts_with('=')) {
            // An empty value ("AT+NUM=") still reaches the writer, so text settings accept it as
            // an empty string.
            out.emplace_back(setting.write(rest.substr(1), st) ? kOk : kError);
            return Handled::Yes;
        }
    }
    return Handled::No;
}

Handled answerOutput(std::string_view line, UnitOutputs& outputs, std::vector<std::string>& out)
{
    struct Switch {
        std::string_view prefix;
        int UnitOutputs::*value;
    };
    static constexpr Switch kSwitches[] = {{"AT+RELAY=", &UnitOutputs::relay},
                                           {"AT+OUTPUT=", &UnitOutputs::output},
                                           {"AT+BUZZER=", &UnitOutputs::buzzer},
                                           {"AT+3V3=", &UnitOutputs::supply3v3}};
    for (const Switch& s : kSwitches) {
        if (line.starts_with(s.prefix)) {
            // parseSwitch writes only on success, so "AT+RELAY=2" answers ERROR and leaves the
            // relay unchanged.
            out.emplace_back(parseSwitch(line.substr(s.prefix.size()), outputs.*s.value) ? kOk : kError);
            return Handled::Yes;
        }
    }
    return Handled::No;
}

}  // namespace tarvolink::link

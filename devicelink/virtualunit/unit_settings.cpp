#include "devicelink/virtualunit/unit_settings.h"

namespace tarvolink::link {

using namespace unittext;

Handled answerSetting(std::string_view line, UnitSettings& st, std::vector<std::string>& out)
{
    auto refuse = [&out] {
        out.emplace_back(kError);
        return Handled::Yes;
    };
    if (line == "AT+TRACK?") {
        std::string reply = "+TRACK";
        for (int32_t v : st.track) {
            reply += ',';
            reply += std::to_string(v);
        }
        out.emplace_back(std::move(reply));
    } else if (line == "AT+LOWPOWER?") {
        out.push_back(csv("+LOWPOWER", {std::to_string(st.lowPower)}));
    } else if (line == "AT+USSD?") {
        out.push_back(csv("+USSD", {st.ussd, std::to_string(st.ussdIntervalHours), st.ussdReceived}));
    } else if (line == "AT+GPRS?") {
        out.push_back(csv("+GPRS", {st.apn, st.apnUser, st.apnPassword}));
    } else if (line == "AT+IGNITION?") {
        out.push_back(csv("+IGNITION", {std::to_string(st.ignition)}));
    } else if (line == "AT+IP?") {
        out.push_back(csv("+IP", {st.ipHost, std::to_string(st.ipPort), std::to_string(st.ipFlag)}));
    } else if (line == "AT+NUM?") {
        out.push_back(csv("+NUM", {st.number}));
    } else if (line == "AT+MSG?") {
        out.push_back(csv("+MSG", {st.message}));
    } else if (line == "AT+IF?") {
        out.push_back(csv("+IF", {st.inputs}));
    } else if (line.starts_with("AT+TRACK=")) {
        auto parts = splitCommas(line.substr(9));
        // The console's default configuration ends the list with a comma.
        if (parts.size() == 6 && parts[5].empty())
            parts.pop_back();
        if (parts.size() != 5)
            return refuse();
        std::array<int32_t, 5> values{};
        for (size_t i = 0; i < 5; ++i)
            if (!parseInt(parts[i], values[i]))
                return refuse();
        st.track = values;
    } else if (line.starts_with("AT+LOWPOWER=")) {
        if (!parseSwitch(line.substr(12), st.lowPower))
            return refuse();
    } else if (line.starts_with("AT+USSD=")) {
        // The USSD string may hold commas itself; the interval is the last field.
        const std::string_view arg = line.substr(8);
        const size_t comma = arg.rfind(',');
        int hours = 0;
        if (comma == std::string_view::npos || !parseInt(arg.substr(comma + 1), hours) || hours < 0)
            return refuse();
        st.ussd = std::string(arg.substr(0, comma));
        st.ussdIntervalHours = hours;
    } else if (line.starts_with("AT+GPRS=")) {
        const std::string_view arg = line.substr(8);
        const size_t first = arg.find(',');
        const size_t second = first == std::string_view::npos ? first : arg.find(',', first + 1);
        if (second == std::string_view::npos)
            return refuse();
        st.apn = std::string(arg.substr(0, first));
        st.apnUser = std::string(arg.substr(first + 1, second - first - 1));
        st.apnPassword = std::string(arg.substr(second + 1));
    } else if (line.starts_with("AT+IGNITION=")) {
        int mode = 0;
        if (!parseInt(line.substr(12), mode) || mode < 0 || mode > 2)
            return refuse();
        st.ignition = mode;
    } else if (line.starts_with("AT+IP=")) {
        const auto parts = splitCommas(line.substr(6));
        int port = 0, flag = 0;
        if (parts.size() != 3 || parts[0].empty() || !parseInt(parts[1], port) || port < 1 || port > 65535 ||
            !parseInt(parts[2], flag))
            return refuse();
        st.ipHost = std::string(parts[0]);
        st.ipPort = port;
        st.ipFlag = flag;
    } else if (line.starts_with("AT+NUM=")) {
        st.number = std::string(line.substr(7));
    } else if (line.starts_with("AT+MSG=")) {
        st.message = std::string(line.substr(7));
    } else if (line.starts_with("AT+IF=")) {
        st.inputs = std::string(line.substr(6));
    } else {
        return Handled::No;
    }
    out.emplace_back(kOk);
    return Handled::Yes;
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
            out.emplace_back(parseSwitch(line.substr(s.prefix.size()), outputs.*s.value) ? kOk : kError);
            return Handled::Yes;
        }
    }
    return Handled::No;
}

}  // namespace tarvolink::link

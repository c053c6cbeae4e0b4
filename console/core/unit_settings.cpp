/*
 * Reads the settings the unit reports in its "+TRACK,", "+LOWPOWER,", "+USSD,", "+GPRS," and
 * "+IGNITION," replies. It also builds the command lists that write settings back or load a
 * default configuration. Form input passes two checks before any command is built: the stationary
 * time must be a whole number of minutes that fits in seconds, and fieldProblem scans each
 * free-text field. Both builders clear their output first, so a refusal leaves it empty.
 * settingWrittenBy, settingCaption and refusedSettingsMessage work together to turn the commands
 * the unit rejected into one message that names the settings.
 */
#include "console/core/unit_settings.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

namespace {

using link::replyField;
using link::replyFieldEnd;
using link::ReplyInt;
using link::replyInt;

// Only a Failure result from replyInt gives no value; every other result keeps what replyInt
// wrote.
std::optional<int32_t> intField(std::string_view line, int n)
{
    int32_t value = 0;
    if (replyInt(line, n, value) == ReplyInt::Failure)
        return std::nullopt;
    return value;
}

// Characters that would end a field or the command line on the unit.
bool breaksCommand(char c)
{
    return c == ',' || c == '"' || c == '\r' || c == '\n' || c == '\0';
}

}  // namespace

std::optional<int32_t> wholeNumber(std::string_view text)
{
    // Leading and trailing spaces and tabs are trimmed, so " +15 " reads as 15.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // std::from_chars accepts no '+', so a single leading '+' is dropped; "+-5" and a lone "+"
    // keep it and then fail.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, values out of the int32 range and trailing characters such as "12a" all give no
    // value.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int32_t> stationarySeconds(const std::string& minutes, SettingsError& error)
{
    const auto whole = wholeNumber(minutes);
    if (!whole) {
        error.message = "'" + minutes + "' is not a valid integer value";
        return std::nullopt;
    }
    // The bounds are the int32 limits divided by 60, so the product below cannot overflow; "3"
    // gives 180.
    if (*whole > std::numeric_limits<int32_t>::max() / 60 || *whole < std::numeric_limits<int32_t>::min() / 60) {
        error.message = "'" + minutes + "' minutes is too long a time";
        return std::nullopt;
    }
    return *whole * 60;
}

std::optional<TrackValues> parseTrackReply(std::string_view line)
{
    TrackValues values{};
    // Fields 1 to 5 go to values 0 to 4, and the first field that fails rejects the whole reply.
    for (int n = 1; n <= 5; ++n) {
        const auto value = intField(line, n);
        if (!value)
            return std::nullopt;
        values[static_cast<size_t>(n - 1)] = *value;
    }
    return values;
}

std::string stopTimeMinutesText(int32_t seconds)
{
    // Integer division drops part minutes, so 150 seconds shows as "2".
    return std::to_string(seconds / 60);
}

std::optional<bool> parseLowPowerReply(std::string_view line)
{
    const auto value = intField(line, 1);
    if (!value)
        return std::nullopt;
    // Any nonzero number, negative ones included, reads as ticked.
    return *value != 0;
}

std::optional<UssdReply> parseUssdReply(std::string_view line)
{
    // Only the interval field is checked; the string in field 1 is taken as it is.
    const auto hours = intField(line, 2);
    if (!hours)
        return std::nullopt;
    UssdReply reply;
    reply.ussd = std::string(replyField(line, 1));
    reply.intervalHours = *hours;
    // The received text follows the third comma and keeps any further commas.
    // Without a third comma nothing was received (the line itself is no reply
    // text).
    const int end = replyFieldEnd(line, 3);
    std::string_view received = end > 0 ? line.substr(static_cast<size_t>(end)) : std::string_view{};
    // Ten characters or fewer gives the plain caption, and that text is kept whole as the received
    // text.
    if (received.size() <= 10) {
        reply.caption = "USSD received";
    } else {
        // A 10-character timestamp ddmmyyhhmm leads the text.
        reply.caption = "USSD received on: ";
        reply.caption += received.substr(0, 2);
        reply.caption += '/';
        reply.caption += received.substr(2, 2);
        reply.caption += "/20";
        reply.caption += received.substr(4, 2);
        reply.caption += ' ';
        reply.caption += received.substr(6, 2);
        reply.caption += ':';
        reply.caption += received.substr(8, 2);
        // The timestamp is cut off so that only the reply text remains.
        received.remove_prefix(10);
    }
    reply.received = std::string(received);
    return reply;
}

GprsReply parseGprsReply(std::string_view line)
{
    // Never fails: each missing field becomes whatever replyField returns for it.
    return {std::string(replyField(line, 1)), std::string(replyField(line, 2)), std::string(replyField(line, 3))};
}

std::optional<int> parseIgnitionReply(std::string_view line)
{
    const auto value = intField(line, 1);
    if (!value)
        return std::nullopt;
    // An unknown number is still a reply, one that selects nothing (-1), rather than no reply.
    return *value >= 0 && *value <= 2 ? *value : -1;
}

std::optional<SettingKind> settingWrittenBy(std::string_view command)
{
    static constexpr std::pair<std::string_view, SettingKind> kWriters[] = {
        {"AT+TRACK=", SettingKind::StationaryTime}, {"AT+LOWPOWER=", SettingKind::LowPower},
        {"AT+USSD=", SettingKind::Airtime},         {"AT+GPRS=", SettingKind::Gprs},
        {"AT+IGNITION=", SettingKind::Ignition},    {"AT+IP=", SettingKind::TrackingServer},
    };
    // Table order decides, and the first prefix that matches wins.
    for (const auto& [prefix, kind] : kWriters) {
        if (command.size() < prefix.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(command[i])) == prefix[i];
        if (same)
            return kind;
    }
    return std::nullopt;
}

std::string_view settingCaption(SettingKind kind) noexcept
{
    switch (kind) {
    case SettingKind::StationaryTime:
        return "Time stationary before ending trip";
    case SettingKind::LowPower:
        return "Enable Low power mode";
    case SettingKind::Airtime:
        return "Airtime USSD String / Query Interval";
    case SettingKind::Gprs:
        return "GPRS APN / Username / Password";
    case SettingKind::Ignition:
        return "Ignition detection";
    case SettingKind::TrackingServer:
        return "Tracking server";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string refusedSettingsMessage(const std::vector<SettingKind>& refused, bool typed)
{
    if (refused.empty())
        return {};
    std::string message = refused.size() == 1 ? "The unit refused the setting " : "The unit refused the settings ";
    for (size_t i = 0; i < refused.size(); ++i) {
        // The separator before item i is " and " for the last item and ", " otherwise, so two
        // items read "A" and "B".
        if (i > 0)
            message += i + 1 == refused.size() ? " and " : ", ";
        message += '"';
        message += settingCaption(refused[i]);
        message += '"';
    }
    message += '.';
    if (typed)
        message += "\nThe unit keeps its previous value; the Settings tab still shows what you typed.";
    return message;
}

std::string fieldProblem(std::string_view caption, std::string_view text)
{
    std::string problem;
    for (char c : text) {
        // The first offending character ends the scan; the message does not say which one it was.
        if (breaksCommand(c)) {
            problem = std::string(1, '"');
            problem += caption;
            problem += "\" may not contain a comma, a double quote or a line break.\n"
                       "Please change it; nothing was sent to the unit.";
            break;
        }
    }
    return problem;
}

bool buildSaveCommands(const SettingsForm& form, std::vector<std::string>& commands, SettingsError& error)
{
    commands.clear();
    // The stationary time is checked before the text fields, so its error wins when both are bad.
    const auto seconds = stationarySeconds(form.stopTimeMinutes, error);
    if (!seconds)
        return false;
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"Airtime USSD String", &form.ussd},
        {"Query Interval (hours)", &form.ussdInterval},
        {"GPRS APN", &form.apn},
        {"Username", &form.apnUser},
        {"Password", &form.apnPassword},
    };
    // Fields are checked in table order and the first problem is reported. The interval text is
    // only checked for these characters, not for being a number.
    for (const auto& [caption, text] : fields) {
        std::string problem = fieldProblem(caption, *text);
        if (!problem.empty()) {
            error.message = std::move(problem);
            return false;
        }
    }

    const TrackValues& t = form.track;
    // Tracking values 1, 2, 4 and 5 go back as last read; value 3 becomes the stationary time in
    // seconds.
    commands.push_back("AT+TRACK=" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," +
                       std::to_string(*seconds) + "," + std::to_string(t[3]) + "," + std::to_string(t[4]));
    commands.push_back(form.lowPower ? "AT+LOWPOWER=1" : "AT+LOWPOWER=0");
    commands.push_back("AT+USSD=" + form.ussd + "," + form.ussdInterval);
    commands.push_back("AT+GPRS=" + form.apn + "," + form.apnUser + "," + form.apnPassword);
    commands.push_back("AT+IGNITION=" + std::to_string(form.ignitionIndex));
    // The five writes come first, then the queries in kSaveQueries order.
    for (std::string_view query : kSaveQueries)
        commands.emplace_back(query);
    return true;
}

bool buildDefaultCommands(const DefaultConfiguration& config, std::vector<TimedCommand>& commands, SettingsError& error)
{
    commands.clear();
    // An empty host gets its own message before the character check runs.
    if (config.trackingHost.empty()) {
        error.message = "No tracking server is set for the default configuration.";
        return false;
    }
    std::string problem = fieldProblem("Tracking server", config.trackingHost);
    if (!problem.empty()) {
        error.message = std::move(problem);
        return false;
    }
    // Port and flag are numbers and are not checked; only the host is text that could break the
    // command.
    commands.push_back({"AT+IP=" + config.trackingHost + "," + std::to_string(config.trackingPort) + "," +
                            std::to_string(config.trackingFlag),
                        500});
    commands.push_back({"AT+TRACK=21600,30,180,10000,20,", 500});
    commands.push_back({"AT+LOWPOWER=1", 0});
    commands.push_back({"AT+IGNITION=1", 1500});
    return true;
}

std::string_view outputCommandText(OutputCommand command) noexcept
{
    switch (command) {
    case OutputCommand::RelayClose:
        return "AT+RELAY=1";
    case OutputCommand::RelayOpen:
        return "AT+RELAY=0";
    case OutputCommand::OutputLow:
        return "AT+OUTPUT=0";
    case OutputCommand::OutputHigh:
        return "AT+OUTPUT=1";
    case OutputCommand::BuzzerOn:
        return "AT+BUZZER=1";
    case OutputCommand::BuzzerOff:
        return "AT+BUZZER=0";
    case OutputCommand::Supply3V3On:
        return "AT+3V3=1";
    case OutputCommand::Supply3V3Off:
        return "AT+3V3=0";
    }
    // Empty for a value outside the enumerators.
    return {};
}

}  // namespace tarvolink::console

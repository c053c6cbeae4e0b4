/*
 * Reads the unit's "+STATS," line into a StatusRecord field by field, then uses the record two
 * ways: statusTexts makes the Status tab's box texts through the per-rule text functions, and
 * statusSample gives the numbers the history charts. statusNameValues flattens the box texts for
 * the command line.
 */
#include "console/core/status_report.h"

#include <cmath>

#include "console/core/decimal.h"
#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

namespace {

using link::replyField;
using link::ReplyInt;
using link::replyInt;

constexpr std::string_view kStatsPrefix = "+STATS,";

// Any outcome of replyInt other than Failure counts as a value.
std::optional<int32_t> intField(std::string_view line, int n)
{
    int32_t value = 0;
    if (replyInt(line, n, value) == ReplyInt::Failure)
        return std::nullopt;
    return value;
}

std::string textField(std::string_view line, int n)
{
    return std::string(replyField(line, n));
}

// Counting stops at a CR or NUL; since the prefix ends in a comma, the commas equal the fields
// after it, 21 for a full report.
int countFields(std::string_view line)
{
    int commas = 0;
    for (char c : line) {
        if (c == '\r' || c == '\0')
            break;
        commas += c == ',';
    }
    return commas;
}

constexpr std::string_view kGsmStates[] = {
    "Modem switched off",
    "Not registered, searching for network...",
    "Registration Denied",
    "No SIMcard detected",
    "PIN on SIMcard",
    "SIMcard PUK locked",
    "Registered",
    "Making a call",
    "Ringing",
    "Talking",
    "Call terminated",
    "Sending an SMS",
    "Incoming call",
};

// Shared by the movement and the next-update texts: seconds below two
// minutes, whole minutes from then on.
std::string secondsOrMinutes(int32_t seconds, std::string_view secondsWord, std::string_view minutesWord)
{
    // 119 gives "119 seconds"; 150 gives "2 minutes", the division dropping the rest; negative
    // values stay in seconds.
    if (seconds < 120)
        return std::to_string(seconds) + std::string(secondsWord);
    return std::to_string(seconds / 60) + std::string(minutesWord);
}

}  // namespace

bool parseStatusLine(std::string_view line, StatusRecord& record)
{
    if (!line.starts_with(kStatsPrefix))
        return false;
    // Filling a fresh record and moving it in at the end leaves `record` untouched for other lines
    // and keeps no value from an earlier report.
    StatusRecord r;
    r.fieldCount = countFields(line);
    r.gpsPower = intField(line, 3);
    r.modemVolts = readDecimal(replyField(line, 4));
    r.batteryText = textField(line, 6);
    r.batteryVolts = readDecimal(r.batteryText);
    r.supplyText = textField(line, 7);
    r.signalQuality = intField(line, 8);
    r.gsmState = intField(line, 9);
    r.fixType = intField(line, 10);
    r.satellitesSecond = intField(line, 11);
    r.satellitesFirst = intField(line, 12);
    r.hdop = intField(line, 13);
    r.secondsSinceMovement = intField(line, 14);
    r.secondsToGprsUpdate = intField(line, 15);
    r.latitude = textField(line, 16);
    r.longitude = textField(line, 17);
    r.tripStatus = textField(line, 18);
    r.speed = textField(line, 19);
    r.timeOfDay = textField(line, 20);
    r.chargeIndicator = intField(line, 21);
    record = std::move(r);
    return true;
}

int batteryPercent(float volts) noexcept
{
    // The voltage as sent is a single-precision number; the limits compare
    // against it widened, so 3.3 as sent lies below 3.3 and reads 0 %.
    const double v = volts;
    // Worked: 3.7 V gives about 43.24, truncated to 43 %; 4.2 as sent gives about 100.57, so 100.
    double p = std::trunc(10476.0 - 8738.0 * v + 2393.2 * v * v - 214.5 * v * v * v);
    // The negated comparison also sends a NaN voltage to 0 %.
    if (!(v >= 3.3) || p < 0)
        p = 0;
    if (v > 4.2 || p > 100)
        p = 100;
    return static_cast<int>(p);
}

std::string batteryText(std::string_view asSent, float volts, bool charging)
{
    std::string text(asSent);
    text += " V (";
    text += std::to_string(batteryPercent(volts));
    text += charging ? "%) Charging" : "%)";
    return text;
}

bool signalQualityKnown(int32_t quality) noexcept
{
    return quality >= 0 && quality <= 31;
}

int64_t signalDbm(int32_t quality) noexcept
{
    // Quality 16 gives -81 dBm and 31 gives -51 dBm; widening to 64 bits keeps the product from
    // overflowing for any int32 input.
    return 2 * static_cast<int64_t>(quality) - 113;
}

std::string signalText(int32_t quality)
{
    if (!signalQualityKnown(quality))
        return std::string(kUnknownSignal);
    const int64_t dbm = signalDbm(quality);
    std::string text = std::to_string(dbm) + " dBm ";
    // Each band is open at its top: -100 is Average, -80 is Very Strong, and from -70 dBm up no
    // word is added.
    if (dbm < -106)
        text += "(Very Weak)";
    else if (dbm < -100)
        text += "(Weak)";
    else if (dbm < -90)
        text += "(Average)";
    else if (dbm < -80)
        text += "(Good)";
    else if (dbm < -70)
        text += "(Very Strong)";
    return text;
}

std::string_view gsmStateText(int32_t code) noexcept
{
    // Codes outside the table, negative or past its end, read as "unknown".
    if (code < 0 || code >= static_cast<int32_t>(std::size(kGsmStates)))
        return "unknown";
    return kGsmStates[code];
}

std::string gsmStatusText(int32_t code, double modemVolts)
{
    std::string text(gsmStateText(code));
    // A missing modem voltage reads 0, so it never warns.
    if (modemVolts > 4.8)
        text += " - Warning: Supply voltage too high!";
    return text;
}

std::string gpsText(int32_t power, int32_t fixType, int32_t satellitesFirst, int32_t satellitesSecond, int32_t hdop)
{
    if (power < 1)
        return "Switched Off";
    // Any fix type other than 2 or 3 reads as No Fix; satellitesFirst is field 12, shown before
    // field 11.
    std::string text = fixType == 2 ? "2D Fix " : fixType == 3 ? "3D Fix " : "No Fix ";
    text += '(';
    text += std::to_string(satellitesFirst);
    text += '/';
    text += std::to_string(satellitesSecond);
    text += " satellites, HDOP=";
    text += std::to_string(hdop);
    text += ')';
    return text;
}

std::string movementText(int32_t seconds)
{
    return secondsOrMinutes(seconds, " seconds ago", " minutes ago");
}

std::string nextUpdateText(int32_t seconds)
{
    return secondsOrMinutes(seconds, " seconds", " minutes");
}

std::string timeOfDayText(std::string_view hhmmss)
{
    // "093005" gives "09:30:05"; any other length, empty included, gives an empty text.
    if (hhmmss.size() != 6)
        return {};
    std::string text(hhmmss.substr(0, 2));
    text += ':';
    text += hhmmss.substr(2, 2);
    text += ':';
    text += hhmmss.substr(4, 2);
    return text;
}

StatusTexts statusTexts(const StatusRecord& r)
{
    // Text fields that are missing read as empty and decimal ones as 0, as
    // the unit's own rules have it; a box that needs a missing integer field
    // keeps its text.
    StatusTexts t;
    // Only an indicator that is present and 0 means charging. The voltage is narrowed to float so
    // the percentage rule sees the single-precision value as sent.
    const bool charging = r.chargeIndicator && *r.chargeIndicator == 0;
    t.battery = batteryText(r.batteryText, static_cast<float>(r.batteryVolts), charging);
    t.supply = r.supplyText + " V";
    if (r.signalQuality)
        t.gsmSignal = signalText(*r.signalQuality);
    if (r.gsmState)
        t.gsmStatus = gsmStatusText(*r.gsmState, r.modemVolts);
    if (r.gpsPower) {
        // A powered-off GPS needs no other field; a powered one is shown only when both satellite
        // counts and HDOP were read, a missing fix type reading as No Fix.
        if (*r.gpsPower < 1)
            t.gpsSignal = gpsText(*r.gpsPower, 0, 0, 0, 0);
        else if (r.satellitesFirst && r.satellitesSecond && r.hdop)
            t.gpsSignal = gpsText(*r.gpsPower, r.fixType.value_or(0), *r.satellitesFirst, *r.satellitesSecond, *r.hdop);
    }
    if (r.secondsSinceMovement)
        t.movement = movementText(*r.secondsSinceMovement);
    if (r.secondsToGprsUpdate)
        t.nextGsmUpdate = nextUpdateText(*r.secondsToGprsUpdate);
    // Battery, supply, coordinates, trip status and speed are always replaced even when their
    // fields were missing, e.g. a lone " " for two empty coordinates.
    t.coordinates = r.latitude + " " + r.longitude;
    t.tripStatus = r.tripStatus;
    t.speed = r.speed + " km/h";
    t.time = timeOfDayText(r.timeOfDay);
    return t;
}

StatusSample statusSample(const StatusRecord& r)
{
    StatusSample s;
    auto finite = [](double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; };
    // fieldCount gates each value on the report reaching its field and an empty text gives no
    // sample; a non-finite reading is dropped too, so the chart shows a gap.
    if (r.fieldCount >= 7 && !r.supplyText.empty())
        s.supplyVolts = finite(readDecimal(r.supplyText));
    if (r.fieldCount >= 6 && !r.batteryText.empty())
        s.batteryVolts = finite(r.batteryVolts);
    // Quality 99 or any other code outside 0-31 gives no signal sample.
    if (r.signalQuality && signalQualityKnown(*r.signalQuality))
        s.signalDbm = static_cast<int>(signalDbm(*r.signalQuality));
    if (r.fieldCount >= 19 && !r.speed.empty())
        s.speedKmh = finite(readDecimal(r.speed));
    return s;
}

std::vector<std::pair<std::string, std::string>> statusNameValues(std::string_view version, std::string_view deviceId,
                                                                  const StatusTexts& t)
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("version", std::string(version));
    out.emplace_back("device_id", std::string(deviceId));
    // The pointers refer into `t` and live only for this call; this array fixes the output order,
    // which differs from the member order of StatusTexts.
    const std::pair<const char*, const std::optional<std::string>*> boxes[] = {
        {"gsm_status", &t.gsmStatus},
        {"gsm_signal", &t.gsmSignal},
        {"next_gprs_update", &t.nextGsmUpdate},
        {"coordinates", &t.coordinates},
        {"gps_status", &t.gpsSignal},
        {"last_movement", &t.movement},
        {"trip_status", &t.tripStatus},
        {"speed", &t.speed},
        {"time", &t.time},
        {"supply_voltage", &t.supply},
        {"battery_voltage", &t.battery},
    };
    for (const auto& [name, value] : boxes)
        if (*value)
            out.emplace_back(name, **value);
    return out;
}

}  // namespace tarvolink::console

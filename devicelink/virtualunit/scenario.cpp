/*
 * Parses the scenario text format into a Scenario of time-stamped entries, and answers what the
 * status fields show at a scene time and when the next non-status entry falls. parseScenario
 * splits the text into lines, skips blank and comment lines, and hands each line to readLine.
 * readLine keeps the running "at" time and either sets loopMs or appends one ScenarioEntry; status
 * words are found in the kFields table and their values read by readStatus. stateAt replays the
 * status entries up to the wrapped time, writing plain fields through the table's member pointers
 * and handling moving, counting and clock fields itself. nextEventAfter scans at most the current
 * and the next loop period for the first non-status entry.
 */
#include "devicelink/virtualunit/scenario.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <utility>

#include "devicelink/virtualunit/unit_settings.h"

namespace tarvolink::link {

namespace {

// Upper bound on any scene time: readTime and "at" reject anything beyond it (365 days =
// 31,536,000,000 ms), which keeps every running sum of time parts far from int64 overflow.
constexpr int64_t kMaxTimeMs = int64_t{1000} * 3600 * 24 * 365;  // a year
// Largest magnitude readDouble accepts, in either sign.
constexpr double kMaxMagnitude = 1e9;
// Largest n that "trips <n>" accepts.
constexpr int kMaxMadeTrips = 10000;
// Byte limit on text arguments, checked on the raw text before any copy or unescaping.
constexpr size_t kMaxTextBytes = 4096;

// How a status field's values read.
enum class Reads {
    WholeNumber,
    WholeSeconds,
    Number,
    NonNegative,
    YesNo,
    OnOff,
    Text,
    Satellites,  // seen [used]
    Position,    // lat lon
    Io,          // volts volts 0|1
    Clock,       // hhmmss
    Date,        // dd/mm/yy
};

// A status field: its word, how its values read and, for a field that just
// holds its one value, where it holds it (stateAt works out the others).
struct FieldRule {
    std::string_view name;
    StatusField field;
    Reads reads;
    // At most one of these three pointers is set; stateAt tries whole, then flag, then number, and
    // handles a row with none of them in its own switch.
    int SensedState::*whole = nullptr;
    bool SensedState::*flag = nullptr;
    double SensedState::*number = nullptr;
};

using S = SensedState;

// In StatusField's order.
constexpr FieldRule kFields[] = {
    {"gsm", StatusField::Gsm, Reads::WholeNumber, &S::gsmState},
    {"signal", StatusField::Signal, Reads::WholeNumber, &S::gsmQuality},
    {"roaming", StatusField::Roaming, Reads::WholeNumber, &S::roaming},
    {"gps", StatusField::Gps, Reads::OnOff, nullptr, &S::gpsPower},
    {"fix", StatusField::Fix, Reads::WholeNumber, &S::fixType},
    {"satellites", StatusField::Satellites, Reads::Satellites},
    {"hdop", StatusField::Hdop, Reads::WholeNumber, &S::hdop},
    {"position", StatusField::Position, Reads::Position},
    {"heading", StatusField::Heading, Reads::Number},
    {"speed", StatusField::Speed, Reads::NonNegative},
    {"driving", StatusField::Driving, Reads::YesNo, nullptr, &S::driving},
    {"trip-text", StatusField::TripText, Reads::Text},
    {"distance", StatusField::Distance, Reads::NonNegative},
    {"movement", StatusField::Movement, Reads::WholeSeconds},
    {"gprs-update", StatusField::GprsUpdate, Reads::WholeSeconds},
    {"battery", StatusField::Battery, Reads::Number, nullptr, nullptr, &S::batteryVolts},
    {"supply", StatusField::Supply, Reads::Number, nullptr, nullptr, &S::supplyVolts},
    {"modem", StatusField::Modem, Reads::Number, nullptr, nullptr, &S::modemVolts},
    {"usb", StatusField::Usb, Reads::Number, nullptr, nullptr, &S::usbVolts},
    {"charging", StatusField::Charging, Reads::YesNo, nullptr, &S::charging},
    {"io", StatusField::Io, Reads::Io},
    {"clock", StatusField::Clock, Reads::Clock},
    {"date", StatusField::Date, Reads::Date},
};

// ruleOf indexes kFields by the enum value, so each row must sit at its StatusField's index; the
// static_assert below turns a row out of place into a build error.
constexpr bool inFieldOrder()
{
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (static_cast<size_t>(kFields[i].field) != i)
            return false;
    return true;
}
static_assert(inFieldOrder());

// Plain array index with no bounds check; it relies on the order checked above.
const FieldRule& ruleOf(StatusField field)
{
    return kFields[static_cast<size_t>(field)];
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Also drops carriage returns, so CRLF files parse like LF files.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits off the first word; `rest` is what follows, trimmed.
std::string_view firstWord(std::string_view s, std::string_view& rest)
{
    // The word ends at the first space or tab; an empty s gives an empty word and an empty rest.
    size_t i = 0;
    while (i < s.size() && !isBlank(s[i]))
        ++i;
    rest = trim(s.substr(i));
    return s.substr(0, i);
}

// Because each rest comes back trimmed, runs of blanks give no empty words: "a   b" gives
// {"a","b"}, and an empty s gives none.
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    while (!s.empty()) {
        std::string_view rest;
        out.push_back(firstWord(s, rest));
        s = rest;
    }
    return out;
}

// Takes a leading '+', which from_chars itself refuses, and needs the whole text consumed. inf,
// nan and magnitudes above kMaxMagnitude fail: "+1e3" gives 1000, while "1.5x" fails.
bool readDouble(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value) &&
           std::fabs(value) <= kMaxMagnitude;
}

// Parses into int64 and keeps only values in int range, so the later casts to int are exact. "+7"
// and "-5" pass; "7.0" fails because parsing stops at '.'.
bool readInt(std::string_view text, double& value)
{
    int64_t v = 0;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<double>(v);
    return true;
}

// Exact, case-sensitive match that stores 1 for the yes word and 0 for the no word; callers also
// pass on/off and 1/0.
bool readYesNo(std::string_view text, double& value, std::string_view yes = "yes", std::string_view no = "no")
{
    if (text != yes && text != no)
        return false;
    value = text == yes ? 1 : 0;
    return true;
}

// "1m30s", "1500ms", "10s", "2h", "7" (seconds).
bool readTime(std::string_view text, int64_t& ms)
{
    // Sums number-unit parts: "1m30s" is 60000 + 30000 = 90000 ms, a final bare "7" is 7000 ms,
    // and "7 5" fails on the blank. Parts may repeat or come in any order ("30s1m" is accepted).
    if (text.empty())
        return false;
    int64_t total = 0;
    while (!text.empty()) {
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        // The 12-digit cap keeps n * unit below 3.6e18, inside int64, before the kMaxTimeMs check
        // runs.
        if (digits == 0 || digits > 12)
            return false;
        int64_t n = 0;
        // The result is not checked because the span holds only decimal digits, at most 12 of
        // them.
        std::from_chars(text.data(), text.data() + digits, n);
        text.remove_prefix(digits);
        // "ms" must come before "m"; otherwise "1500ms" would match minutes and leave "s" to fail
        // the next part.
        static constexpr std::pair<std::string_view, int64_t> kUnits[] = {{"ms", 1},
                                                                          {"s", 1000},
                                                                          {"m", 60000},
                                                                          {"h", 3600000}};
        int64_t unit = 0;
        for (const auto& [name, factor] : kUnits) {
            if (text.starts_with(name)) {
                unit = factor;
                text.remove_prefix(name.size());
                break;
            }
        }
        if (unit == 0) {
            if (!text.empty())
                return false;
            unit = 1000;  // a bare number: seconds
        }
        total += n * unit;
        if (total > kMaxTimeMs)
            return false;
    }
    ms = total;
    return true;
}

// Value of one hex digit in either case, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Clears out first. A lone trailing backslash, an unknown escape letter, or \x without two hex
// digits fails. "\x1F" gives the byte 1*16+15 = 31.
bool unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Fills e.values (e.text for Text) as `reads` says, or returns false with `why` set. fail returns
// false, so `read || fail(...)` both records the reason and yields the result.
bool readStatus(Reads reads, std::string_view rest, ScenarioEntry& e, std::string& why)
{
    const auto w = words(rest);
    auto count = [&](size_t low, size_t high) {
        if (w.size() < low || w.size() > high) {
            why = "wrong number of values";
            return false;
        }
        return true;
    };
    auto fail = [&](const char* what) {
        why = what;
        return false;
    };
    switch (reads) {
    case Reads::WholeNumber:
        return count(1, 1) && (readInt(w[0], e.values[0]) || fail("expects a whole number"));
    case Reads::WholeSeconds:
        return count(1, 1) && (readInt(w[0], e.values[0]) || fail("expects whole seconds"));
    case Reads::Satellites:
        if (!count(1, 2))
            return false;
        if (!readInt(w[0], e.values[0]))
            return fail("expects whole numbers");
        e.values[1] = e.values[0];  // "satellites 7": all seen are used
        return w.size() == 1 || readInt(w[1], e.values[1]) || fail("expects whole numbers");
    case Reads::OnOff:
        return count(1, 1) && (readYesNo(w[0], e.values[0], "on", "off") || fail("expects on or off"));
    case Reads::YesNo:
        return count(1, 1) && (readYesNo(w[0], e.values[0]) || fail("expects yes or no"));
    case Reads::Position:
        if (!count(2, 2))
            return false;
        // Latitude must lie within ±90 and longitude within ±180 degrees.
        if (!readDouble(w[0], e.values[0]) || !readDouble(w[1], e.values[1]) || std::fabs(e.values[0]) > 90 ||
            std::fabs(e.values[1]) > 180)
            return fail("expects latitude and longitude in degrees");
        return true;
    case Reads::NonNegative:
        if (!count(1, 1))
            return false;
        return (readDouble(w[0], e.values[0]) && e.values[0] >= 0) || fail("expects a number, 0 or more");
    case Reads::Number:
        return count(1, 1) && (readDouble(w[0], e.values[0]) || fail("expects a number"));
    // Takes the whole rest, inner blanks included; it may be empty, which stateAt then stores as
    // an empty trip text.
    case Reads::Text:
        e.text = std::string(rest);
        return true;
    case Reads::Io:
        if (!count(3, 3))
            return false;
        // The third value must be exactly "1" or "0".
        if (!readDouble(w[0], e.values[0]) || !readDouble(w[1], e.values[1]) || !readYesNo(w[2], e.values[2], "1", "0"))
            return fail("expects two voltages and 0 or 1");
        return true;
    case Reads::Clock: {
        if (!count(1, 1))
            return false;
        const std::string_view t = w[0];
        double h = 0, m = 0, s = 0;
        // Each two-digit part is read as a whole number; "083015" gives 8*3600 + 30*60 + 15 =
        // 30615 seconds of the day.
        if (t.size() != 6 || !readInt(t.substr(0, 2), h) || !readInt(t.substr(2, 2), m) ||
            !readInt(t.substr(4, 2), s) || h > 23 || m > 59 || s > 59)
            return fail("expects hhmmss");
        e.values[0] = h * 3600 + m * 60 + s;
        return true;
    }
    case Reads::Date: {
        if (!count(1, 1))
            return false;
        const std::string_view t = w[0];
        // Stores day, month and two-digit year in values[0..2]: "14/12/26" gives 14, 12, 26.
        if (t.size() != 8 || t[2] != '/' || t[5] != '/' || !readInt(t.substr(0, 2), e.values[0]) ||
            !readInt(t.substr(3, 2), e.values[1]) || !readInt(t.substr(6, 2), e.values[2]) || e.values[0] < 1 ||
            e.values[0] > 31 || e.values[1] < 1 || e.values[1] > 12 || e.values[2] < 0)
            return fail("expects dd/mm/yy");
        return true;
    }
    }
    // Reached only for a value outside the enum, since every listed case returns.
    return fail("unknown status");
}

// `at` is the running scene time shared by all lines. "at" changes only `at`, "loop" only
// out.loopMs, and every other word appends one entry stamped with the current `at`.
bool readLine(std::string_view line, Scenario& out, int64_t& at, std::string& why)
{
    std::string_view rest;
    const std::string_view key = firstWord(line, rest);
    ScenarioEntry e;
    e.atMs = at;
    auto fail = [&](std::string_view what) {
        why = std::string(what);
        return false;
    };
    auto textArgument = [&](std::string& into) {
        if (rest.size() > kMaxTextBytes)
            return fail("text too long");
        into = std::string(rest);
        return true;
    };

    if (key == "loop") {
        int64_t ms = 0;
        // "loop 0" fails, so loopMs > 0 always means a real period.
        if (!readTime(rest, ms) || ms <= 0)
            return fail("expects a time above 0");
        out.loopMs = ms;
        return true;
    }
    if (key == "at") {
        // After "at 10s", "at +500ms" gives 10500. An earlier absolute time fails, but an equal
        // one is allowed, so entries stay in time order; stateAt, nextEventAfter and forEachEvent
        // rely on that order to stop early.
        const bool relative = !rest.empty() && rest.front() == '+';
        int64_t ms = 0;
        if (!readTime(relative ? rest.substr(1) : rest, ms))
            return fail("expects a time such as 10s or +500ms");
        const int64_t when = relative ? at + ms : ms;
        if (when < at)
            return fail("time goes back");
        if (when > kMaxTimeMs)
            return fail("time too far");
        at = when;
        return true;
    }
    // Status words are matched before all other keywords; a match appends its Status entry and
    // returns at once.
    for (const FieldRule& f : kFields) {
        if (key != f.name)
            continue;
        e.action = ScenarioAction::Status;
        e.field = f.field;
        if (!readStatus(f.reads, rest, e, why))
            return false;
        out.entries.push_back(std::move(e));
        return true;
    }
    if (key == "trip") {
        if (rest.empty())
            return fail("expects a trip record");
        e.action = ScenarioAction::Trip;
        if (!textArgument(e.text))
            return false;
    } else if (key == "trips") {
        double n = 0;
        // "clear" and "sample" must match exactly; any other value must be a whole number from 0
        // to 10000, kept in values[0].
        if (rest == "clear") {
            e.action = ScenarioAction::TripsClear;
        } else if (rest == "sample") {
            e.action = ScenarioAction::TripsSample;
        } else if (readInt(rest, n) && n >= 0 && n <= kMaxMadeTrips) {
            e.action = ScenarioAction::TripsMade;
            e.values[0] = n;
        } else {
            return fail("expects clear, sample or a number of trips up to 10000");
        }
    } else if (key == "set") {
        std::string_view value;
        const std::string_view name = firstWord(rest, value);
        // ussd-received keeps its value as is. Any other name is upper-cased letter by letter and
        // checked by isSettingName, then stored as the full command line: "set track 60" becomes
        // "AT+TRACK=60".
        if (name == "ussd-received") {
            e.action = ScenarioAction::UssdReceived;
            if (value.size() > kMaxTextBytes)
                return fail("text too long");
            e.text = std::string(value);
        } else {
            std::string upper;
            for (char c : name)
                upper += static_cast<char>(c - 'a' + 'A');
            if (!isSettingName(upper))
                return fail("unknown setting");
            if (value.size() > kMaxTextBytes)
                return fail("text too long");
            e.action = ScenarioAction::Setting;
            e.text = "AT+";
            e.text += upper;
            e.text += '=';
            e.text += value;
        }
    } else if (key == "sms") {
        std::string_view message;
        // The first word is the number and the rest is the message, which may be empty.
        const std::string_view number = firstWord(rest, message);
        if (number.empty())
            return fail("expects a number and a text");
        if (message.size() > kMaxTextBytes || number.size() > kMaxTextBytes)
            return fail("text too long");
        e.action = ScenarioAction::Sms;
        e.text = std::string(number);
        e.text2 = std::string(message);
    } else if (key == "call") {
        if (rest.empty())
            return fail("expects a number");
        e.action = ScenarioAction::Call;
        if (!textArgument(e.text))
            return false;
    } else if (key == "ussd") {
        // ussd and gprs accept an empty text, unlike trip and call.
        e.action = ScenarioAction::Ussd;
        if (!textArgument(e.text))
            return false;
    } else if (key == "gprs") {
        e.action = ScenarioAction::Gprs;
        if (!textArgument(e.text))
            return false;
    } else if (key == "shake") {
        // Strength from 0 to 16 G inclusive.
        if (!readDouble(rest, e.values[0]) || e.values[0] < 0 || e.values[0] > 16)
            return fail("expects 0 to 16 G");
        e.action = ScenarioAction::Shake;
    } else if (key == "say") {
        // The length is checked on the escaped form; the unescaped text must not be empty.
        if (rest.size() > kMaxTextBytes)
            return fail("text too long");
        if (!unescape(rest, e.text))
            return fail("bad escape (\\r \\n \\t \\\\ \\xNN)");
        if (e.text.empty())
            return fail("nothing to say");
        e.action = ScenarioAction::Say;
    } else {
        // The unknown word is quoted and cut to 40 characters to keep the message short.
        return fail(std::string("unknown word \"").append(key.substr(0, 40)).append("\""));
    }
    out.entries.push_back(std::move(e));
    return true;
}

// Moves the position `seconds` along at the status's speed and heading.
void travel(ScenarioStatus& s, double seconds)
{
    // Moving needs a positive speed and time; otherwise nothing changes, not even tripMetres.
    if (s.speedKmh <= 0 || seconds <= 0)
        return;
    const double km = s.speedKmh * seconds / 3600.0;
    const double rad = s.headingDeg * std::numbers::pi / 180.0;
    // Flat-map step: degrees of longitude shrink by cos(latitude), floored at 0.01 so the step
    // stays finite near the poles. At 60 km/h for 60 s heading 90 at latitude 60, the longitude
    // grows by 1/(111.2*0.5) ≈ 0.018 degrees.
    const double cosLat = std::max(std::cos(s.latitude * std::numbers::pi / 180.0), 0.01);
    s.latitude = std::clamp(s.latitude + km * std::cos(rad) / kKmPerDegreeLat, -90.0, 90.0);
    s.longitude += km * std::sin(rad) / (kKmPerDegreeLat * cosLat);
    // Wraps into [-180, 180): 181 becomes fmod(721, 360) - 180 = -179.
    s.longitude = std::fmod(s.longitude + 540.0, 360.0) - 180.0;
    s.tripMetres += km * 1000.0;
}

}  // namespace

bool parseScenario(std::string_view text, Scenario& out, std::string& error)
{
    // The scenario is built in a local and moved into `out` only on success, so `out` stays
    // unchanged on error.
    Scenario result;
    int64_t at = 0;
    int number = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counts every line, blank and comment lines too, so "line N" matches the file; a last
        // line without a newline is still read.
        ++number;
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::string why;
        if (!readLine(line, result, at, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Entries are in time order, so checking the last one is enough. An entry at exactly loopMs
    // fails because the wrap would move it to 0.
    if (result.loopMs > 0 && !result.entries.empty() && result.entries.back().atMs >= result.loopMs) {
        error = "an \"at\" lies beyond the loop";
        return false;
    }
    out = std::move(result);
    return true;
}

bool loadScenarioFile(const std::string& path, Scenario& out, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read scenario file " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string why;
    if (!parseScenario(content.str(), out, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

ScenarioStatus Scenario::stateAt(int64_t ms) const
{
    // Wraps into [0, loopMs) even for negative times: with a 10000 ms loop, ms = -1 gives ((-1 %
    // 10000) + 10000) % 10000 = 9999. Without a loop, t is ms.
    const int64_t t = loopMs > 0 ? ((ms % loopMs) + loopMs) % loopMs : ms;
    ScenarioStatus s;
    // Each *At remembers when its running value was last set, so the final step can run it on by t
    // minus that time.
    int64_t movedAt = 0;     // position, distance: integrated up to here
    int64_t movementAt = 0;  // secondsSinceMovement holds at this moment
    int64_t gprsAt = 0;
    int64_t clockAt = 0;
    for (const ScenarioEntry& e : entries) {
        if (e.atMs > t)
            break;
        if (e.action != ScenarioAction::Status)
            continue;
        const double* v = e.values;
        const FieldRule& rule = ruleOf(e.field);
        if (rule.whole) {
            s.*rule.whole = static_cast<int>(v[0]);
            continue;
        }
        if (rule.flag) {
            s.*rule.flag = v[0] != 0;
            continue;
        }
        if (rule.number) {
            s.*rule.number = v[0];
            continue;
        }
        switch (e.field) {
        case StatusField::Position:
        case StatusField::Heading:
        case StatusField::Speed:
        case StatusField::Distance:
            // Before a motion field changes, the position runs on with the old speed and heading
            // from movedAt, so each leg uses the values in force during it.
            travel(s, static_cast<double>(e.atMs - movedAt) / 1000.0);
            movedAt = e.atMs;
            if (e.field == StatusField::Position)
                s.latitude = v[0], s.longitude = v[1];
            if (e.field == StatusField::Heading)
                s.headingDeg = v[0];
            if (e.field == StatusField::Distance)
                s.tripMetres = v[0];
            if (e.field == StatusField::Speed) {
                // Only a drop from moving to stopped restarts the stillness count; a repeated zero
                // speed leaves it running.
                if (s.speedKmh > 0 && v[0] <= 0) {
                    s.secondsSinceMovement = 0;  // stopped just now
                    movementAt = e.atMs;
                }
                s.speedKmh = v[0];
            }
            break;
        case StatusField::Satellites:
            s.satellitesSeen = static_cast<int>(v[0]);
            s.satellitesUsed = static_cast<int>(v[1]);
            break;
        case StatusField::TripText:
            s.tripText = e.text;
            break;
        case StatusField::Movement:
            s.secondsSinceMovement = static_cast<int64_t>(v[0]);
            movementAt = e.atMs;
            break;
        case StatusField::GprsUpdate:
            s.secondsToGprsUpdate = static_cast<int64_t>(v[0]);
            gprsAt = e.atMs;
            break;
        case StatusField::Io:
            s.io1 = v[0];
            s.io2 = v[1];
            s.io3 = static_cast<int>(v[2]);
            break;
        case StatusField::Clock:
            s.secondOfDay = static_cast<int64_t>(v[0]);
            clockAt = e.atMs;
            break;
        case StatusField::Date:
            s.day = static_cast<int>(v[0]);
            s.month = static_cast<int>(v[1]);
            // Kept as two digits.
            s.year = static_cast<int>(v[2]) % 100;
            break;
        default:  // held by its rule above
            break;
        }
    }
    // Runs the last leg up to t. The counters move in whole seconds by truncation: 2999 ms adds 2.
    travel(s, static_cast<double>(t - movedAt) / 1000.0);
    if (s.speedKmh > 0)
        s.secondsSinceMovement = 0;
    else
        s.secondsSinceMovement += (t - movementAt) / 1000;
    // May go below 0, as the format allows.
    s.secondsToGprsUpdate -= (t - gprsAt) / 1000;
    if (s.secondOfDay)
        *s.secondOfDay = (*s.secondOfDay + (t - clockAt) / 1000) % 86400;
    return s;
}

std::optional<int64_t> Scenario::nextEventAfter(int64_t ms) const
{
    std::optional<int64_t> next;
    // base is the start of the loop period that holds ms; it is 0 without a loop or for a negative
    // ms.
    const int64_t base = loopMs > 0 && ms >= 0 ? ms / loopMs * loopMs : 0;
    // A second round covers an event that wraps past the period's end. With a 60000 ms loop, an
    // event at 10000 and ms = 70000: round 0 finds none after 70000, and round 1 gives 130000.
    // Without a loop, one pass returns nullopt after the last event.
    for (int round = 0; round < (loopMs > 0 ? 2 : 1) && !next; ++round) {
        const int64_t start = base + round * loopMs;
        for (const ScenarioEntry& e : entries) {
            if (e.action == ScenarioAction::Status)
                continue;
            if (start + e.atMs > ms) {
                next = start + e.atMs;
                break;
            }
        }
    }
    return next;
}

}  // namespace tarvolink::link

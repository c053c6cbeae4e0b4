#include "devicelink/virtualunit/unit_model.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "devicelink/core/chunk_line.h"
#include "engine/system_variables.h"

namespace tarvolink::link {

namespace {

constexpr std::string_view kOk = "OK";
constexpr std::string_view kError = "ERROR";

// Strict decimal integer: optional '-', digits, nothing else.
bool parseInt(std::string_view text, int64_t& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

bool parseInt(std::string_view text, int& value)
{
    int64_t wide = 0;
    if (!parseInt(text, wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    value = static_cast<int>(wide);
    return true;
}

bool parseSwitch(std::string_view text, int& value)
{
    int v = 0;
    if (!parseInt(text, v) || (v != 0 && v != 1))
        return false;
    value = v;
    return true;
}

std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Shortest plain decimal text of a variable value (at most six decimals).
std::string plain(double value)
{
    std::string text = fixed(value, 6);
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text.erase(0, 1);
    return text;
}

// Joins texts without temporaries (and without GCC 12's false -Wrestrict
// alarm on "literal" + std::string).
std::string cat(std::initializer_list<std::string_view> parts)
{
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string_view p : parts)
        text += p;
    return text;
}

// A reply line: the tag and then each field after a comma.
std::string csv(std::string_view tag, std::initializer_list<std::string_view> fields)
{
    std::string text(tag);
    for (std::string_view f : fields) {
        text += ',';
        text += f;
    }
    return text;
}

std::string hhmmss(int64_t secondOfDay)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// 0 Sunday .. 6 Saturday for a date of 2000 to 2099.
int dayOfWeek(int day, int month, int year2)
{
    static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year2;
    if (month < 3)
        --y;
    const int m = std::clamp(month, 1, 12);
    return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[m - 1] + day) % 7;
}

// Product words a firmware image may name itself with.
constexpr std::string_view kProductWords[] = {"Tarvolink", "KipuII"};

// One field of a header text: up to the next comma, CR, LF or NUL, without
// surrounding double quotes.
std::string_view headerField(std::string_view& text)
{
    size_t end = 0;
    while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
        ++end;
    std::string_view field = text.substr(0, end);
    text = end < text.size() && text[end] == ',' ? text.substr(end + 1) : std::string_view{};
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return field;
}

// The drive: a loop through the town, driven in kDriveSeconds and followed by
// a stop, over and over. Speed rises from and falls to zero along the loop.
struct Waypoint {
    double lat, lon;
};
constexpr Waypoint kRoute[] = {
    {58.377600, 26.729000}, {58.380200, 26.722400}, {58.383900, 26.725800},
    {58.382100, 26.735600}, {58.378800, 26.737900}, {58.377600, 26.729000},
};
constexpr double kDriveSeconds = 240;
constexpr double kCycleSeconds = 300;
constexpr int64_t kFixAfterSeconds = 8;
constexpr int64_t kRegisteredAfterSeconds = 5;
constexpr int64_t kGprsPeriodSeconds = 300;
constexpr double kKmPerDegreeLat = 111.2;

double kmPerDegreeLon(double lat)
{
    return kKmPerDegreeLat * std::cos(lat * std::numbers::pi / 180.0);
}

double legKm(const Waypoint& a, const Waypoint& b)
{
    const double dy = (b.lat - a.lat) * kKmPerDegreeLat;
    const double dx = (b.lon - a.lon) * kmPerDegreeLon(a.lat);
    return std::hypot(dx, dy);
}

double routeKm()
{
    double total = 0;
    for (size_t i = 1; i < std::size(kRoute); ++i)
        total += legKm(kRoute[i - 1], kRoute[i]);
    return total;
}

// Position and heading `km` along the loop.
void placeAlongRoute(double km, double& lat, double& lon, double& heading)
{
    for (size_t i = 1; i < std::size(kRoute); ++i) {
        const Waypoint& a = kRoute[i - 1];
        const Waypoint& b = kRoute[i];
        const double leg = legKm(a, b);
        const double dy = (b.lat - a.lat) * kKmPerDegreeLat;
        const double dx = (b.lon - a.lon) * kmPerDegreeLon(a.lat);
        heading = std::fmod(std::atan2(dx, dy) * 180.0 / std::numbers::pi + 360.0, 360.0);
        if (km <= leg || i + 1 == std::size(kRoute)) {
            const double f = leg > 0 ? std::min(km / leg, 1.0) : 0.0;
            lat = a.lat + (b.lat - a.lat) * f;
            lon = a.lon + (b.lon - a.lon) * f;
            return;
        }
        km -= leg;
    }
}

}  // namespace

std::vector<UnitTrip> sampleTrips()
{
    // Home is near 58.3776,26.7290; Office near 58.3654,26.6941; Shop near
    // 58.3861,26.7429. Every visit lands within about 60 m of the place.
    return {
        {"07/12/26", "07:42", "07:58", "58.377600", "26.729000", "58.365420", "26.694130", "3.9", "62"},
        {"07/12/26", "17:05", "17:21", "58.365480", "26.694210", "58.377910", "26.729450", "4.1", "58"},
        {"08/12/26", "09:10", "09:18", "58.377350", "26.728620", "58.386050", "26.742900", "1.7", "44"},
        {"08/12/26", "09:47", "09:55", "58.386120", "26.742760", "58.377700", "26.729400", "1.8", "47"},
        {"09/12/26", "13:30", "13:52", "58.377600", "26.729000", "58.357900", "26.811400", "6.2", "71"},
        {"09/12/26", "15:15", "15:40", "58.358000", "26.811000", "58.365000", "26.694800", "8.3", "78"},
    };
}

std::vector<UnitTrip> madeUpTrips(int count)
{
    std::vector<UnitTrip> trips;
    trips.reserve(static_cast<size_t>(std::max(count, 0)));
    constexpr int kPlaces = static_cast<int>(std::size(kRoute)) - 1;
    for (int i = 0; i < count; ++i) {
        // Two trips a day, counting back from the end of 2026.
        const int dayBack = (count - 1 - i) / 2;
        const int day = 28 - dayBack % 28, month = 12 - dayBack / 28 % 12, year = 26 - dayBack / 336;
        char date[16], start[8], end[8];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", day, month, ((year % 100) + 100) % 100);
        const int startMinute = (i % 2 == 0 ? 7 * 60 + 30 : 17 * 60) + i * 7 % 40;
        const int minutes = 6 + i * 11 % 30;
        std::snprintf(start, sizeof start, "%02d:%02d", startMinute / 60, startMinute % 60);
        std::snprintf(end, sizeof end, "%02d:%02d", (startMinute + minutes) / 60 % 24, (startMinute + minutes) % 60);
        const Waypoint& a = kRoute[i % kPlaces];
        const Waypoint& b = kRoute[(i + 1 + i / kPlaces) % kPlaces];
        const double km = std::max(legKm(a, b) * 1.3, 0.4);
        trips.push_back({date, start, end, fixed(a.lat, 6), fixed(a.lon, 6), fixed(b.lat, 6), fixed(b.lon, 6),
                         fixed(km, 1), std::to_string(30 + i * 13 % 60)});
    }
    return trips;
}

UnitModel::UnitModel(std::string firmwareVersion, std::string deviceId, int64_t secondOfDayAtStart)
    : firmwareVersion_(std::move(firmwareVersion)),
      deviceId_(std::move(deviceId)),
      secondOfDayAtStart_(((secondOfDayAtStart % 86400) + 86400) % 86400),
      trips_(sampleTrips()),
      program_(kImageBytes, 0),
      script_(std::make_unique<UnitProgram>(deviceId_,
                                            [this](engine::VariableStore& vars, int64_t ms) { fillSensors(vars, ms); }))
{
    script_->setDebugSink([this](std::string_view line) {
        if (said_.size() < kMaxSaidLines)
            said_.emplace_back(line);
    });
    if (settings_.ussdReceived.size() > 10)
        script_->variables().setString(engine::INCOMING_USSD, std::string_view(settings_.ussdReceived).substr(10));
    startProgram(0);
}

UnitModel::~UnitModel() = default;

void UnitModel::restart()
{
    debug_ = false;
    script_->setDebug(false);
    mode_ = TransferMode::None;
    outputs_ = {};
    said_.clear();
    startProgram(0);
}

void UnitModel::powerUp(std::chrono::milliseconds sceneTime)
{
    bootSceneMs_ = sceneTime.count();
    restart();
}

void UnitModel::setScenario(std::shared_ptr<const Scenario> scenario)
{
    scenario_ = std::move(scenario);
    doneSceneMs_ = -1;
}

void UnitModel::startProgram(int64_t uptimeMs)
{
    script_->start(program_, uptimeMs);
}

void UnitModel::takeSaid(std::vector<std::string>& out)
{
    for (std::string& line : said_)
        out.push_back(std::move(line));
    said_.clear();
}

void UnitModel::apply(const ScenarioEntry& e, int64_t uptimeMs, std::vector<std::string>& out)
{
    switch (e.action) {
    case ScenarioAction::Status:
        break;
    case ScenarioAction::Trip: {
        UnitTrip trip;
        trip.raw = e.text;
        trips_.push_back(std::move(trip));
        break;
    }
    case ScenarioAction::TripsClear:
        trips_.clear();
        break;
    case ScenarioAction::TripsSample:
        trips_ = sampleTrips();
        break;
    case ScenarioAction::TripsMade:
        trips_ = madeUpTrips(static_cast<int>(e.values[0]));
        break;
    case ScenarioAction::Setting: {
        std::vector<std::string> ignored;
        (void)handleSetting(e.text, ignored);
        break;
    }
    case ScenarioAction::UssdReceived:
        settings_.ussdReceived = e.text;
        if (e.text.size() > 10)
            script_->variables().setString(engine::INCOMING_USSD, std::string_view(e.text).substr(10));
        break;
    case ScenarioAction::Sms:
        script_->incomingSms(e.text, e.text2, uptimeMs);
        break;
    case ScenarioAction::Call:
        script_->incomingCall(e.text, uptimeMs);
        break;
    case ScenarioAction::Ussd:
        script_->incomingUssd(e.text, uptimeMs);
        break;
    case ScenarioAction::Gprs:
        script_->incomingGprs(e.text, uptimeMs);
        break;
    case ScenarioAction::Shake:
        script_->movement(e.values[0], uptimeMs);
        break;
    case ScenarioAction::Say:
        takeSaid(out);
        out.push_back(e.text);
        break;
    }
}

void UnitModel::advance(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    const int64_t ms = std::max<int64_t>(uptime.count(), 0);
    if (scenario_) {
        const int64_t now = bootSceneMs_ + ms;
        doneSceneMs_ =
            scenario_->forEachEvent(doneSceneMs_, now, kMaxEventsPerStep, [&](const ScenarioEntry& e, int64_t when) {
                const int64_t at = std::max<int64_t>(when - bootSceneMs_, 0);
                script_->runUntil(at);
                apply(e, at, out);
            });
    }
    script_->runUntil(ms);
    takeSaid(out);
}

std::optional<std::chrono::milliseconds> UnitModel::nextWake() const
{
    int64_t next = script_->nextTimerMs();
    if (scenario_) {
        if (const auto event = scenario_->nextEventAfter(doneSceneMs_))
            next = std::min(next, std::max<int64_t>(*event - bootSceneMs_, 0));
    }
    return std::chrono::milliseconds(next);
}

void UnitModel::adoptFirmwareVersion()
{
    // An image that begins with an upgrade header ("<product>,<version>")
    // names the version the unit reports once it runs.
    const size_t n = std::min<size_t>(firmware_.size(), kChunkDataBytes);
    std::string_view text(reinterpret_cast<const char*>(firmware_.data()), n);
    const std::string_view product = headerField(text);
    const std::string_view version = headerField(text);
    const bool known =
        std::find(std::begin(kProductWords), std::end(kProductWords), product) != std::end(kProductWords);
    const bool printable = std::all_of(version.begin(), version.end(), [](char c) { return c >= 32 && c < 127; });
    if (known && !version.empty() && printable)
        firmwareVersion_ = std::string(version);
}

UnitSnapshot UnitModel::snapshot(std::chrono::milliseconds uptime) const
{
    UnitSnapshot s;
    const int64_t ms = std::max<int64_t>(uptime.count(), 0);
    const int64_t sec = ms / 1000;
    const double t = static_cast<double>(ms) / 1000.0;
    s.uptimeSeconds = sec;
    const int64_t clockSeconds = (secondOfDayAtStart_ + sceneMs(uptime) / 1000) % 86400;

    if (scenario_) {
        const ScenarioStatus st = scenario_->stateAt(sceneMs(uptime));
        s.gpsPower = st.gpsPower;
        s.fixType = st.fixType;
        s.gpsFix = st.gpsPower && st.fixType >= 2;
        s.satellitesSeen = st.satellitesSeen;
        s.satellitesUsed = st.satellitesUsed;
        s.hdop = st.hdop;
        s.latitude = st.latitude;
        s.longitude = st.longitude;
        s.headingDeg = st.headingDeg;
        s.speedKmh = st.speedKmh;
        s.driving = st.driving;
        s.tripText = st.tripText;
        s.tripMetres = st.tripMetres;
        s.secondsSinceMovement = st.secondsSinceMovement;
        s.secondsToGprsUpdate = st.secondsToGprsUpdate;
        s.gsmState = st.gsmState;
        s.gsmQuality = st.gsmQuality;
        s.roaming = st.roaming;
        s.batteryVolts = st.batteryVolts;
        s.supplyVolts = st.supplyVolts;
        s.modemVolts = st.modemVolts;
        s.usbVolts = st.usbVolts;
        s.charging = st.charging;
        s.io1 = st.io1;
        s.io2 = st.io2;
        s.io3 = st.io3;
        s.secondOfDay = st.secondOfDay ? *st.secondOfDay : clockSeconds;
        s.day = st.day;
        s.month = st.month;
        s.year = st.year;
        return s;
    }

    const double phase = std::fmod(t, kCycleSeconds);
    const double length = routeKm();
    double km = length;
    s.driving = phase < kDriveSeconds;
    if (s.driving) {
        const double w = 2.0 * std::numbers::pi / kDriveSeconds;
        km = length * (phase - std::sin(w * phase) / w) / kDriveSeconds;
        s.speedKmh = length / kDriveSeconds * 3600.0 * (1.0 - std::cos(w * phase));
        s.tripMetres = km * 1000.0;
        s.secondsSinceMovement = 0;
    } else {
        s.secondsSinceMovement = static_cast<int64_t>(phase - kDriveSeconds);
    }
    placeAlongRoute(km, s.latitude, s.longitude, s.headingDeg);

    s.gpsFix = sec >= kFixAfterSeconds;
    s.fixType = s.gpsFix ? 3 : 1;
    s.satellitesSeen =
        s.gpsFix ? 10 + static_cast<int>(sec / 13 % 4) : static_cast<int>(std::min<int64_t>(3 + sec / 3, 5));
    s.satellitesUsed = s.gpsFix ? 7 + static_cast<int>(sec / 11 % 3) : 0;
    s.hdop = s.gpsFix ? 1 + static_cast<int>(sec / 17 % 2) : 99;

    s.gsmState = sec >= kRegisteredAfterSeconds ? 6 : 1;
    s.gsmQuality = 14 + static_cast<int>(sec / 7 % 9);
    s.secondsToGprsUpdate = kGprsPeriodSeconds - 1 - sec % kGprsPeriodSeconds;

    s.batteryVolts = 4.05 + 0.08 * std::sin(t / 45.0);
    s.charging = s.driving;
    s.supplyVolts = s.driving ? 13.9 + 0.2 * std::sin(t / 9.0) : 12.5 - 0.05 * std::sin(t / 20.0);
    s.modemVolts = 4.05 + 0.03 * std::sin(t / 5.0);
    s.secondOfDay = clockSeconds;
    return s;
}

std::string UnitModel::statsLine(std::chrono::milliseconds uptime) const
{
    const UnitSnapshot s = snapshot(uptime);
    std::string line = "+STATS";
    auto add = [&line](const std::string& field) {
        line += ',';
        line += field;
    };
    add(std::to_string(s.uptimeSeconds));                                       // 1 uptime
    add(std::to_string(s.io3));                                                 // 2 input 3
    add(s.gpsPower ? "1" : "0");                                                // 3 GPS receiver powered
    add(fixed(s.modemVolts, 2));                                                // 4 modem supply
    add(fixed(s.io1, 2));                                                       // 5 input 1
    add(fixed(s.batteryVolts, 2));                                              // 6 backup battery
    add(fixed(s.supplyVolts, 1));                                               // 7 supply
    add(std::to_string(s.gsmQuality));                                          // 8 signal quality
    add(std::to_string(s.gsmState));                                            // 9 modem state
    add(std::to_string(s.fixType));                                             // 10 fix type
    add(std::to_string(s.satellitesSeen));                                      // 11
    add(std::to_string(s.satellitesUsed));                                      // 12
    add(std::to_string(s.hdop));                                                // 13
    add(std::to_string(s.secondsSinceMovement));                                // 14
    add(std::to_string(s.secondsToGprsUpdate));                                 // 15
    add(fixed(s.latitude, 6));                                                  // 16
    add(fixed(s.longitude, 6));                                                 // 17
    add(!s.tripText.empty() ? s.tripText : s.driving ? "In trip" : "Stopped");  // 18
    add(fixed(s.speedKmh, 0));                                                  // 19
    add(hhmmss(s.secondOfDay));                                                 // 20
    add(s.charging ? "0" : "1");                                                // 21 0 = charging
    return line;
}

std::string UnitModel::debugLine(std::chrono::milliseconds uptime) const
{
    const UnitSnapshot s = snapshot(uptime);
    return cat({"~", hhmmss(s.secondOfDay), " GPS ", s.gpsFix ? "3D " : "-- ", std::to_string(s.satellitesUsed), "/",
                std::to_string(s.satellitesSeen), " ", fixed(s.latitude, 6), ",", fixed(s.longitude, 6), " ",
                fixed(s.speedKmh, 0), "km/h GSM ", std::to_string(s.gsmState), " q", std::to_string(s.gsmQuality)});
}

void UnitModel::fillSensors(engine::VariableStore& vars, int64_t uptimeMs) const
{
    using namespace engine;
    const UnitSnapshot s = snapshot(std::chrono::milliseconds(uptimeMs));
    auto set = [&vars](int slot, double value) { vars.setNumber(slot, static_cast<float>(value)); };
    set(SECONDS_SINCE_STARTUP, static_cast<double>(s.uptimeSeconds));
    set(2, static_cast<double>(std::max<int64_t>(kGprsPeriodSeconds - 1 - s.secondsToGprsUpdate, 0)));
    set(IO1, s.io1);
    set(IO2, s.io2);
    set(IO3, s.io3);
    set(VOLT_BATT, std::round(s.batteryVolts * 100) / 100);
    set(VOLT_SUPPLY, std::round(s.supplyVolts * 10) / 10);
    set(22, s.usbVolts);                            // VOLT_USB
    set(23, std::round(s.modemVolts * 100) / 100);  // VOLT_GSM
    set(24, s.gpsFix ? s.fixType : 0);              // GPS_FIX
    set(25, s.hdop);
    set(26, s.satellitesUsed);
    set(27, s.satellitesSeen);
    set(28, s.latitude);
    set(29, s.longitude);
    set(GPS_SPEED, std::round(s.speedKmh));
    set(31, std::round(s.headingDeg));                                                             // GPS_DIR
    set(32, s.gsmState);                                                                           // GSM_STATUS
    set(33, s.gsmQuality == 99 ? 0 : std::round(std::clamp(s.gsmQuality, 0, 31) * 100.0 / 31.0));  // GSM_SIGNAL
    set(34, s.roaming);                                                                            // GSM_ROAMING
    set(TRIP_STATUS, s.driving ? 1 : 0);
    set(TRIP_DISTANCE, std::round(s.tripMetres));
    set(RTC_SECOND, static_cast<double>(s.secondOfDay % 60));
    set(RTC_MINUTE, static_cast<double>(s.secondOfDay / 60 % 60));
    set(RTC_HOUR, static_cast<double>(s.secondOfDay / 3600));
    set(RTC_DAY, s.day);
    set(RTC_MONTH, s.month);
    set(RTC_YEAR, s.year);
    set(RTC_DAY_OF_WEEK, dayOfWeek(s.day, s.month, s.year));
    set(49, s.charging ? 1 : 0);  // CHARGE_STATUS
}

void UnitModel::appendReadout(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    const engine::VariableStore& vars = script_->variablesAt(std::max<int64_t>(uptime.count(), 0));
    const std::string version = std::to_string(protocolVersion_);

    std::string line = csv("+?v", {version});
    for (int slot = 0; slot < engine::kSystemNumericSlots; ++slot) {
        line += ',';
        line += plain(vars.number(slot));
    }
    out.push_back(std::move(line));

    line = csv("+?uv", {version});
    for (int slot = engine::kSystemNumericSlots; slot < engine::kSystemNumericSlots + 100; ++slot) {
        line += ',';
        line += plain(vars.number(slot));
    }
    out.push_back(std::move(line));

    for (int n = 0; n < kStringSlots; ++n)
        out.push_back(csv("+?s", {version, std::to_string(n), vars.string(n)}));
}

bool UnitModel::handleSetting(std::string_view line, std::vector<std::string>& out)
{
    UnitSettings& st = settings_;
    auto refuse = [&out] {
        out.emplace_back(kError);
        return true;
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
    } else if (startsWith(line, "AT+TRACK=")) {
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
    } else if (startsWith(line, "AT+LOWPOWER=")) {
        if (!parseSwitch(line.substr(12), st.lowPower))
            return refuse();
    } else if (startsWith(line, "AT+USSD=")) {
        // The USSD string may hold commas itself; the interval is the last field.
        const std::string_view arg = line.substr(8);
        const size_t comma = arg.rfind(',');
        int hours = 0;
        if (comma == std::string_view::npos || !parseInt(arg.substr(comma + 1), hours) || hours < 0)
            return refuse();
        st.ussd = std::string(arg.substr(0, comma));
        st.ussdIntervalHours = hours;
    } else if (startsWith(line, "AT+GPRS=")) {
        const std::string_view arg = line.substr(8);
        const size_t first = arg.find(',');
        const size_t second = first == std::string_view::npos ? first : arg.find(',', first + 1);
        if (second == std::string_view::npos)
            return refuse();
        st.apn = std::string(arg.substr(0, first));
        st.apnUser = std::string(arg.substr(first + 1, second - first - 1));
        st.apnPassword = std::string(arg.substr(second + 1));
    } else if (startsWith(line, "AT+IGNITION=")) {
        int mode = 0;
        if (!parseInt(line.substr(12), mode) || mode < 0 || mode > 2)
            return refuse();
        st.ignition = mode;
    } else if (startsWith(line, "AT+IP=")) {
        const auto parts = splitCommas(line.substr(6));
        int port = 0, flag = 0;
        if (parts.size() != 3 || parts[0].empty() || !parseInt(parts[1], port) || port < 1 || port > 65535 ||
            !parseInt(parts[2], flag))
            return refuse();
        st.ipHost = std::string(parts[0]);
        st.ipPort = port;
        st.ipFlag = flag;
    } else if (startsWith(line, "AT+NUM=")) {
        st.number = std::string(line.substr(7));
    } else if (startsWith(line, "AT+MSG=")) {
        st.message = std::string(line.substr(7));
    } else if (startsWith(line, "AT+IF=")) {
        st.inputs = std::string(line.substr(6));
    } else {
        return false;
    }
    out.emplace_back(kOk);
    return true;
}

void UnitModel::handleAnnouncement(std::string_view line, std::vector<std::string>& out)
{
    constexpr std::string_view kPrefix = "^FW,BASIC_SOURCE_";
    int version = -1;
    if (startsWith(line, kPrefix)) {
        const std::string_view digits = line.substr(kPrefix.size());
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version, 16);
        if (digits.empty() || digits.size() > 2 || ec != std::errc() || ptr != digits.data() + digits.size())
            version = -1;
    }
    if (version < 0 || version != protocolVersion_) {
        mode_ = TransferMode::None;
        out.emplace_back(kError);
        return;
    }
    mode_ = TransferMode::Source;
    sourceStaging_.assign(kImageBytes, 0);
    sourceReceived_.fill(false);
    out.emplace_back(kOk);
}

void UnitModel::handleChunk(std::string_view line, std::vector<std::string>& out)
{
    ChunkLine chunk;
    if (!parseChunkLine(line, chunk) || !chunk.crcMatches) {
        out.emplace_back(kError);
        return;
    }
    if (mode_ == TransferMode::Source && chunk.block >= kFirstSourceBlock &&
        chunk.block < kFirstSourceBlock + kSourceBlocks) {
        const size_t index = chunk.block - kFirstSourceBlock;
        std::memcpy(sourceStaging_.data() + index * kChunkDataBytes, chunk.data, kChunkDataBytes);
        sourceReceived_[index] = true;
        out.emplace_back(kOk);
        return;
    }
    // Anything else is a firmware block: block 0 starts a new image, later
    // blocks extend it in order; a block already held may be sent again.
    if (chunk.block == 0) {
        mode_ = TransferMode::Firmware;
        firmwareStaging_.clear();
    }
    const size_t held = firmwareStaging_.size() / kChunkDataBytes;
    if (mode_ != TransferMode::Firmware || chunk.block > held || chunk.block >= kMaxFirmwareBlocks) {
        out.emplace_back(kError);
        return;
    }
    if (chunk.block == held)
        firmwareStaging_.resize(firmwareStaging_.size() + kChunkDataBytes);
    std::memcpy(firmwareStaging_.data() + chunk.block * kChunkDataBytes, chunk.data, kChunkDataBytes);
    out.emplace_back(kOk);
}

void UnitModel::handleSourceEnd(std::string_view arg, int64_t uptimeMs, std::vector<std::string>& out)
{
    int64_t last = 0;
    bool ok = mode_ == TransferMode::Source && parseInt(arg, last) && last >= kFirstSourceBlock &&
              last < kFirstSourceBlock + kSourceBlocks;
    const size_t count = ok ? static_cast<size_t>(last - kFirstSourceBlock + 1) : 0;
    for (size_t i = 0; ok && i < count; ++i)
        ok = sourceReceived_[i];
    if (mode_ == TransferMode::Source)
        mode_ = TransferMode::None;
    if (!ok) {
        out.emplace_back(kError);
        return;
    }
    // Only the announced blocks are installed; the rest of the image is zero.
    program_.assign(kImageBytes, 0);
    std::memcpy(program_.data(), sourceStaging_.data(), count * kChunkDataBytes);
    ++programInstalls_;
    // The new program starts at once; what its STARTUP says comes ahead of the OK.
    startProgram(uptimeMs);
    takeSaid(out);
    out.emplace_back(kOk);
}

void UnitModel::handleFirmwareEnd(std::string_view arg, std::vector<std::string>& out)
{
    int64_t last = 0;
    const size_t held = firmwareStaging_.size() / kChunkDataBytes;
    const bool ok =
        mode_ == TransferMode::Firmware && parseInt(arg, last) && last >= 0 && static_cast<size_t>(last) + 1 == held;
    if (mode_ == TransferMode::Firmware)
        mode_ = TransferMode::None;
    if (!ok) {
        out.emplace_back(kError);
        return;
    }
    firmware_ = firmwareStaging_;
    ++firmwareInstalls_;
    adoptFirmwareVersion();
    out.emplace_back(kOk);
}

bool UnitModel::handle(std::string_view line, std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    if (line.empty())
        return false;
    if (line == "AT") {
        out.emplace_back(kOk);
    } else if (line == "ATI") {
        out.push_back(cat({"+INFO:Version:", firmwareVersion_}));
        out.push_back(cat({"+INFO:ID:", deviceId_}));
        out.emplace_back(kOk);
    } else if (line == "AT+STATS") {
        out.push_back(statsLine(uptime));
        out.emplace_back(kOk);
    } else if (line == "?") {
        appendReadout(uptime, out);
        out.emplace_back(kOk);
    } else if (startsWith(line, "^^")) {
        handleChunk(line, out);
    } else if (startsWith(line, "^FW,")) {
        handleAnnouncement(line, out);
    } else if (startsWith(line, "AT+SOURCE=")) {
        handleSourceEnd(line.substr(10), std::max<int64_t>(uptime.count(), 0), out);
    } else if (startsWith(line, "AT+FWUPGRADE=")) {
        const int installs = firmwareInstalls_;
        handleFirmwareEnd(line.substr(13), out);
        if (firmwareInstalls_ != installs) {
            // The new firmware boots: the uptime starts again.
            bootSceneMs_ = sceneMs(uptime);
            restart();
        }
    } else if (line == "AT+TRIPS") {
        for (size_t i = 0; i < trips_.size(); ++i) {
            const UnitTrip& t = trips_[i];
            if (t.raw.empty()) {
                out.push_back(csv("+TRIPS", {std::to_string(i), t.date, t.start, t.end, t.startLat, t.startLon,
                                             t.endLat, t.endLon, t.distanceKm, t.maxSpeedKmh}));
            } else if (t.raw == "*" || startsWith(t.raw, "*,")) {
                out.push_back(cat({"+TRIPS,", std::to_string(i), std::string_view(t.raw).substr(1)}));
            } else {
                out.push_back(cat({"+TRIPS,", t.raw}));
            }
        }
        out.emplace_back(kOk);
    } else if (line == "AT+DELETE_ALL_TRIPS") {
        trips_.clear();
        out.emplace_back(kOk);
    } else if (line == "AT+RESET") {
        out.emplace_back(kOk);
        bootSceneMs_ = sceneMs(uptime);
        restart();
        ++resets_;
        return true;
    } else if (line == "AT+FACTORY") {
        settings_ = {};
        outputs_ = {};
        ++factoryResets_;
        out.emplace_back(kOk);
    } else if (line == "~DEBUG=1" || line == "~DEBUG=0") {
        debug_ = line.back() == '1';
        script_->setDebug(debug_);
        out.emplace_back(kOk);
    } else if (startsWith(line, "AT+RELAY=")) {
        out.emplace_back(parseSwitch(line.substr(9), outputs_.relay) ? kOk : kError);
    } else if (startsWith(line, "AT+OUTPUT=")) {
        out.emplace_back(parseSwitch(line.substr(10), outputs_.output) ? kOk : kError);
    } else if (startsWith(line, "AT+BUZZER=")) {
        out.emplace_back(parseSwitch(line.substr(10), outputs_.buzzer) ? kOk : kError);
    } else if (startsWith(line, "AT+3V3=")) {
        out.emplace_back(parseSwitch(line.substr(7), outputs_.supply3v3) ? kOk : kError);
    } else if (!handleSetting(line, out)) {
        out.emplace_back(kError);
    }
    takeSaid(out);  // what a program just started said
    return false;
}

}  // namespace tarvolink::link

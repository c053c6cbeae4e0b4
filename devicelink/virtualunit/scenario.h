#pragma once
// Scenarios: the world around the virtual unit over time, read from a small
// text file (--virtual-unit=scenario=FILE). Without one the unit drives its
// built-in loop around town.
//
// Format: one statement per line; "#" starts a comment line; blank lines and
// leading blanks are ignored; keywords are lower case.
//
//   loop <time>            the timeline repeats with this period (optional)
//   at <time>              the lines below happen at this moment; "at +<time>"
//                          counts from the previous "at". Lines before the
//                          first "at" happen at 0.
// Times: "1500ms", "10s", "2m", "1h", combined as "1m30s"; a bare number is
// seconds. The timeline runs from the moment the virtual unit is made (it is
// the world, not the unit: a restart of the unit does not rewind it).
//
// Status (what "AT+STATS", "?" and the unit's script see; each holds until
// changed; any integer is taken, so codes outside the documented ranges can
// be shown too):
//   gsm <code>             modem state 0..12            signal <q>   0..31, 99 none
//   roaming <0|1>          gps on|off   receiver power  fix <0..3>   2: 2D, 3: 3D
//   satellites <seen> [<used>]          hdop <n>
//   position <lat> <lon>   heading <degrees>            speed <km/h>
//   driving yes|no         trip status (TRIP_STATUS, "In trip"/"Stopped")
//   trip-text <text>       the trip status text as sent, whatever "driving" says
//   distance <metres>      trip distance now (grows with the speed)
//   movement <seconds>     time since the last movement now (counts up while
//                          the speed is 0, stays 0 while moving)
//   gprs-update <seconds>  time to the next GPRS update now (counts down, and
//                          on below 0)
//   battery <V>  supply <V>  modem <V>  usb <V>   charging yes|no
//   io <volts1> <volts2> <0|1>
//   clock <hhmmss>         the unit's clock now (runs on)   date <dd/mm/yy>
// While the speed is above 0 the position moves along the heading.
//
// Trips (the unit's list, sent on "AT+TRIPS"; it starts with six sample trips):
//   trip <record>          adds the record exactly as sent after "+TRIPS,",
//                          index first ("*" for its place in the list); fields
//                          may be missing and indices in any order
//   trips clear|sample|<n> empties the list, restores the samples, or replaces
//                          the list by n made-up trips around town
// Settings, as if the PC had sent "AT+<NAME>=<value>" (a value the unit
// refuses changes nothing): set track|lowpower|ussd|gprs|ignition|ip|num|msg|if <value>
//   set ussd-received <ddmmyyhhmm><text>   the last airtime answer
// What happens to the unit (its script's sections run as on the real unit):
//   sms <number> <text>    incoming SMS          call <number>   incoming call
//   ussd <text>            USSD answer           gprs <text>     GPRS data
//   shake <G>              a movement of that strength
//   say <text>             the unit sends this line unasked; \r \n \t \\ and
//                          \xNN give any byte
//
// Example:
//   gsm 1
//   signal 99
//   at 5s
//   gsm 6
//   signal 18
//   at +10s
//   speed 50
//   driving yes

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link {

// Kilometres per degree of latitude, the scale of the town's flat map.
inline constexpr double kKmPerDegreeLat = 111.2;

// What the unit senses of the world at one moment, its clock aside.
struct SensedState {
    bool gpsPower = true;
    int fixType = 3;
    int satellitesSeen = 11;
    int satellitesUsed = 8;
    int hdop = 1;
    double latitude = 58.377600;
    double longitude = 26.729000;
    double headingDeg = 0;
    double speedKmh = 0;
    bool driving = false;
    std::string tripText;  // empty: from `driving`
    double tripMetres = 0;
    int64_t secondsSinceMovement = 0;
    int64_t secondsToGprsUpdate = 300;
    int gsmState = 6;
    int gsmQuality = 20;
    int roaming = 0;
    double batteryVolts = 4.10;
    double supplyVolts = 12.6;
    double modemVolts = 4.02;
    double usbVolts = 5.0;
    bool charging = false;
    double io1 = 0;
    double io2 = 0;
    int io3 = 0;
    int day = 14, month = 12, year = 26;
};

// What the world shows the unit at one moment.
struct ScenarioStatus : SensedState {
    std::optional<int64_t> secondOfDay;  // unset: the virtual unit's default clock
};

enum class ScenarioAction {
    Status,  // field + values
    Trip,    // text: the record after "+TRIPS,"
    TripsClear,
    TripsSample,
    TripsMade,     // number: how many
    Setting,       // text: the whole command line, "AT+TRACK=..."
    UssdReceived,  // text
    Sms,           // text: number, text2: message
    Call,          // text: number
    Ussd,          // text
    Gprs,          // text
    Shake,         // values[0]: strength in G
    Say,           // text: the line, escapes resolved
};

enum class StatusField {
    Gsm,
    Signal,
    Roaming,
    Gps,
    Fix,
    Satellites,
    Hdop,
    Position,
    Heading,
    Speed,
    Driving,
    TripText,
    Distance,
    Movement,
    GprsUpdate,
    Battery,
    Supply,
    Modem,
    Usb,
    Charging,
    Io,
    Clock,
    Date,
};

struct ScenarioEntry {
    int64_t atMs = 0;
    ScenarioAction action = ScenarioAction::Status;
    StatusField field = StatusField::Gsm;
    double values[3] = {0, 0, 0};
    std::string text;
    std::string text2;
};

struct Scenario {
    int64_t loopMs = 0;                  // 0: no loop
    std::vector<ScenarioEntry> entries;  // in time order

    // The status fields at scene time `ms`, counters and position run on.
    ScenarioStatus stateAt(int64_t ms) const;
    // Calls `f(entry, when)` for every entry other than a status change that
    // happens after `fromMs` and at or before `toMs`, in order, at most
    // about `limit` of them (all of one moment run together); returns the
    // scene time reached (toMs unless the limit stopped it earlier).
    template <class F>
    int64_t forEachEvent(int64_t fromMs, int64_t toMs, size_t limit, F&& f) const;
    // The first moment after `ms` at which an entry other than a status
    // change happens; nullopt when none will.
    std::optional<int64_t> nextEventAfter(int64_t ms) const;
};

// Reads a scenario; false with `error` ("line N: why") on the first bad line.
bool parseScenario(std::string_view text, Scenario& out, std::string& error);
// Reads a scenario file; false with `error` when it cannot be read or parsed.
bool loadScenarioFile(const std::string& path, Scenario& out, std::string& error);

template <class F>
int64_t Scenario::forEachEvent(int64_t fromMs, int64_t toMs, size_t limit, F&& f) const
{
    if (toMs <= fromMs)
        return toMs;
    const int64_t period = loopMs > 0 ? loopMs : 0;
    int64_t base = period > 0 && fromMs >= 0 ? fromMs / period * period : 0;
    size_t done = 0;
    int64_t lastWhen = fromMs;
    for (;;) {
        for (const ScenarioEntry& e : entries) {
            if (e.action == ScenarioAction::Status)
                continue;
            const int64_t when = base + e.atMs;
            if (when <= fromMs)
                continue;
            if (when > toMs)
                return toMs;
            // Stop between moments only, so that no entry runs twice.
            if (done >= limit && when != lastWhen)
                return lastWhen;
            f(e, when);
            ++done;
            lastWhen = when;
        }
        if (period == 0)
            return toMs;
        base += period;
        if (base > toMs)
            return toMs;
    }
}

}  // namespace tarvolink::link

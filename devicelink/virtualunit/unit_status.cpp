/*
 * Turns one UnitSnapshot into each form the unit reports it in: the 21-field "+STATS" line, the
 * "~" debug line, the program's numeric sensor slots, and the "?" readout of a VariableStore. All
 * four only read the snapshot or the store, so they can be called in any order and at any time.
 * Values are rounded the way each consumer shows them, e.g. supply volts to one decimal both in
 * "+STATS" and in their slot.
 */
#include "devicelink/virtualunit/unit_status.h"

#include <algorithm>
#include <cmath>

#include "devicelink/virtualunit/unit_text.h"
#include "engine/system_variables.h"

namespace tarvolink::link {

using namespace unittext;

namespace {

// 0 Sunday .. 6 Saturday for a date of 2000 to 2099.
int dayOfWeek(int day, int month, int year2)
{
    // Indexed by month - 1 and added to the day.
    static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = 2000 + year2;
    // January and February count with the previous year, so the leap day falls at the end of the
    // counted year: 1 January 2000 gives y = 1999, 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 %
    // 7 = 6, a Saturday.
    if (month < 3)
        --y;
    // Clamped only for the table lookup; the month-below-3 check above uses the unclamped value.
    const int m = std::clamp(month, 1, 12);
    return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[m - 1] + day) % 7;
}

}  // namespace

std::string statsLine(const UnitSnapshot& s)
{
    std::string line = "+STATS";
    auto add = [&line](const std::string& field) {
        line += ',';
        line += field;
    };
    // Field order is positional; the comment numbers each field by its place after "+STATS", so
    // inserting one shifts every later field.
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
    // A non-empty tripText takes precedence over the driving flag.
    add(!s.tripText.empty() ? s.tripText : s.driving ? "In trip" : "Stopped");  // 18
    add(fixed(s.speedKmh, 0));                                                  // 19
    add(hhmmss(s.secondOfDay));                                                 // 20
    // Inverted on purpose: charging reports "0".
    add(s.charging ? "0" : "1");                                                // 21 0 = charging
    return line;
}

std::string debugLine(const UnitSnapshot& s)
{
    // The fix is shown as "3D " or "-- " from gpsFix alone, while fixType is ignored here.
    return cat({"~", hhmmss(s.secondOfDay), " GPS ", s.gpsFix ? "3D " : "-- ", std::to_string(s.satellitesUsed), "/",
                std::to_string(s.satellitesSeen), " ", fixed(s.latitude, 6), ",", fixed(s.longitude, 6), " ",
                fixed(s.speedKmh, 0), "km/h GSM ", std::to_string(s.gsmState), " q", std::to_string(s.gsmQuality)});
}

void fillSensors(engine::VariableStore& vars, const UnitSnapshot& s)
{
    using namespace engine;
    // Every slot is stored as float, so e.g. the latitude keeps only about seven significant
    // digits.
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

void appendReadout(const engine::VariableStore& vars, int protocolVersion, std::vector<std::string>& out)
{
    // Every readout line starts with its tag and then this version as the first field.
    const std::string version = std::to_string(protocolVersion);

    std::string line = csv("+?v", {version});
    // One line holds all the system slots in order, each in plain() form, so 1.500000 reads "1.5".
    for (int slot = 0; slot < engine::kSystemNumericSlots; ++slot) {
        line += ',';
        line += plain(vars.number(slot));
    }
    out.push_back(std::move(line));

    line = csv("+?uv", {version});
    // The user slots are the 100 slots directly after the system ones.
    for (int slot = engine::kSystemNumericSlots; slot < engine::kSystemNumericSlots + 100; ++slot) {
        line += ',';
        line += plain(vars.number(slot));
    }
    out.push_back(std::move(line));

    // One line for each string slot, its index as the second field; the string goes in as is, so a
    // comma inside it adds a field.
    for (int n = 0; n < kReadoutStringSlots; ++n)
        out.push_back(csv("+?s", {version, std::to_string(n), vars.string(n)}));
}

}  // namespace tarvolink::link

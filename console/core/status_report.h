#pragma once
// The unit's status report "+STATS,f1,...,f21" and the texts the Status tab
// shows for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolink::console {

// The fields the console uses, as read from one "+STATS," line. Integer fields
// are empty when missing or unreadable; text fields are empty when missing;
// decimal fields read 0 when missing.
struct StatusRecord {
    int fieldCount = 0;                           // fields after the prefix (21 from a unit)
    std::optional<int32_t> gpsPower;              // 3: 1 or more means on
    double modemVolts = 0;                        // 4: compared with 4.8 V
    std::string batteryText;                      // 6 as sent
    double batteryVolts = 0;                      // 6 read as a decimal
    std::string supplyText;                       // 7 as sent (volts)
    std::optional<int32_t> signalQuality;         // 8: 0-31, 99 unknown
    std::optional<int32_t> gsmState;              // 9
    std::optional<int32_t> fixType;               // 10
    std::optional<int32_t> satellitesSecond;      // 11 (shown second)
    std::optional<int32_t> satellitesFirst;       // 12 (shown first)
    std::optional<int32_t> hdop;                  // 13
    std::optional<int32_t> secondsSinceMovement;  // 14
    std::optional<int32_t> secondsToGprsUpdate;   // 15
    std::string latitude;                         // 16
    std::string longitude;                        // 17
    std::string tripStatus;                       // 18
    std::string speed;                            // 19 (km/h)
    std::string timeOfDay;                        // 20 hhmmss
    std::optional<int32_t> chargeIndicator;       // 21: 0 = charging
};

// Reads a "+STATS," line; false (record untouched) for any other line.
[[nodiscard]] bool parseStatusLine(std::string_view line, StatusRecord& record);

// The texts of the Status tab's boxes. An empty optional leaves the box as it
// is (the report lacked a field the box needs); a value replaces its text.
struct StatusTexts {
    std::optional<std::string> battery;        // edt_volt_battery
    std::optional<std::string> supply;         // edt_volt_external
    std::optional<std::string> gsmSignal;      // edt_GSM_signal
    std::optional<std::string> gsmStatus;      // edt_GSM_status
    std::optional<std::string> gpsSignal;      // edt_GPS_signal
    std::optional<std::string> movement;       // edt_movement
    std::optional<std::string> nextGsmUpdate;  // edt_next_gsm_update
    std::optional<std::string> coordinates;    // edt_coordinates
    std::optional<std::string> tripStatus;     // edtTripStatus
    std::optional<std::string> speed;          // edtSpeed
    std::optional<std::string> time;           // edtTime
};
StatusTexts statusTexts(const StatusRecord& record);

// Whether the modem's signal quality is a reading: 0-31. 99 is its "not
// known", and nothing else comes from a working modem; signalText then
// gives kUnknownSignal.
bool signalQualityKnown(int32_t quality) noexcept;
inline constexpr std::string_view kUnknownSignal = "unknown";

// The rules one by one.
int batteryPercent(float volts) noexcept;                                      // 0-100
std::string batteryText(std::string_view asSent, float volts, bool charging);  // "4.15 V (99%)"
int64_t signalDbm(int32_t quality) noexcept;                                   // 2q - 113
std::string signalText(int32_t quality);                                       // "-81 dBm (Good)"
std::string_view gsmStateText(int32_t code) noexcept;                          // "Registered", "unknown"
std::string gsmStatusText(int32_t code, double modemVolts);                    // + supply warning
std::string gpsText(int32_t power, int32_t fixType, int32_t satellitesFirst, int32_t satellitesSecond, int32_t hdop);
std::string movementText(int32_t seconds);           // "2 minutes ago"
std::string nextUpdateText(int32_t seconds);         // "-1 seconds"
std::string timeOfDayText(std::string_view hhmmss);  // "09:30:05" or ""

// The values worth plotting over time; empty when the report lacks them.
struct StatusSample {
    std::optional<double> supplyVolts;
    std::optional<double> batteryVolts;
    std::optional<int> signalDbm;  // none unless signalQualityKnown
    std::optional<double> speedKmh;
};
StatusSample statusSample(const StatusRecord& record);

// The unit's status as name/value pairs for the command line, in a fixed
// order: version, device_id, then the Status tab's boxes. Boxes without a
// value are left out.
std::vector<std::pair<std::string, std::string>> statusNameValues(std::string_view version, std::string_view deviceId,
                                                                  const StatusTexts& texts);

}  // namespace tarvolink::console

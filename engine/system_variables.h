#pragma once
// Fixed layout of the variable store: the named system slots that every
// script, the minimiser, the grids and a connected unit agree on.

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvolink::engine {

inline constexpr int kNumericSlots = 255;       // 0..254
inline constexpr int kSystemNumericSlots = 60;  // 0..59 (51..59 unnamed)
inline constexpr int kStringSlots = 30;         // 0..29
inline constexpr int kSystemStringSlots = 5;    // 0..4
inline constexpr int kStringRoom = 161;         // up to 160 characters and a NUL

// Numeric slots the engine and the simulation touch by number.
enum SystemSlot : int {
    PROGRAM_ERRORS = 0,
    SECONDS_SINCE_STARTUP = 1,
    TIMER_INTERVAL = 3,
    OVERRIDE_LED = 4,
    PULSE_THRESHOLD1 = 10,
    PULSE_THRESHOLD2 = 11,
    ACC_THRESHOLD = 12,
    LED = 13,
    IO1 = 14,
    IO2 = 15,
    IO3 = 16,
    VOLT_BATT = 20,
    VOLT_SUPPLY = 21,
    GPS_SPEED = 30,
    TRIP_STATUS = 35,
    TRIP_DISTANCE = 36,
    ACC_X = 38,
    ACC_Y = 39,
    ACC_Z = 40,
    RTC_SECOND = 42,
    RTC_MINUTE = 43,
    RTC_HOUR = 44,
    RTC_DAY = 45,
    RTC_MONTH = 46,
    RTC_YEAR = 47,
    RTC_DAY_OF_WEEK = 48,
    PRECISION = 50,
};

// What a program start leaves in the numeric store: these slots hold their
// value, every other slot 0.
struct StoreDefault {
    SystemSlot slot;
    float value;
};
inline constexpr StoreDefault kStoreDefaults[] = {
    {TIMER_INTERVAL, 1000.0f},
    {PULSE_THRESHOLD1, 2.0f},
    {PULSE_THRESHOLD2, 2.0f},
    {ACC_THRESHOLD, 0.02f},
};

enum SystemString : int {
    INCOMING_NUMBER = 0,
    SMS_NUMBER = 1,
    SMS_MESSAGE = 2,
    INCOMING_USSD = 3,
    INCOMING_GPRS = 4,
};

// Names of numeric slots 0..59; slots 51..59 are empty and match nothing.
inline constexpr std::array<std::string_view, kSystemNumericSlots> kSystemVariableNames{
    "PROGRAM_ERRORS",
    "SECONDS_SINCE_STARTUP",
    "SECONDS_SINCE_GPRS_UPDATE",
    "TIMER_INTERVAL",
    "OVERRIDE_LED",
    "OVERRIDE_GPS",
    "OVERRIDE_GSM",
    "OVERRIDE_TRIP",
    "OVERRIDE_LOW_POWER",
    "OVERRIDE_GPRS",
    "PULSE_THRESHOLD1",
    "PULSE_THRESHOLD2",
    "ACC_THRESHOLD",
    "LED",
    "IO1",
    "IO2",
    "IO3",
    "PULSES_IO1",
    "PULSES_IO2",
    "PULSES_IO3",
    "VOLT_BATT",
    "VOLT_SUPPLY",
    "VOLT_USB",
    "VOLT_GSM",
    "GPS_FIX",
    "GPS_HDOP",
    "GPS_LOCK",
    "GPS_SAT",
    "GPS_LAT",
    "GPS_LNG",
    "GPS_SPEED",
    "GPS_DIR",
    "GSM_STATUS",
    "GSM_SIGNAL",
    "GSM_ROAMING",
    "TRIP_STATUS",
    "TRIP_DISTANCE",
    "TRIP_BUSINESS",
    "ACC_X",
    "ACC_Y",
    "ACC_Z",
    "ACC_DETECT",
    "RTC_SECOND",
    "RTC_MINUTE",
    "RTC_HOUR",
    "RTC_DAY",
    "RTC_MONTH",
    "RTC_YEAR",
    "RTC_DAY_OF_WEEK",
    "CHARGE_STATUS",
    "PRECISION",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// Names of string slots 0..4, each with its trailing "$".
inline constexpr std::array<std::string_view, kSystemStringSlots> kSystemStringNames{
    "INCOMING_NUMBER$", "SMS_NUMBER$", "SMS_MESSAGE$", "INCOMING_USSD$", "INCOMING_GPRS$",
};

}  // namespace tarvolink::engine

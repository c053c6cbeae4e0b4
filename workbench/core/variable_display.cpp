/*
 * Turns variable-store values into grid cell text and reads edited cell text back. Numbers go
 * through formatValue, which uses fixed point below 1e10 and scientific() from there up. Edited
 * text is normalised to a point and handed to readReplyValue. The Note column finds some system
 * slots by name at compile time and maps each slot's value to a label. The user-grid row lists
 * come from namedRun, which walks a slot range up to the first unnamed slot.
 */
#include "workbench/core/variable_display.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/system_variables.h"
#include "workbench/core/live_readout.h"

namespace tarvolink::workbench {

namespace {

// Runs at compile time and returns -1 when the name is not in kSystemVariableNames.
constexpr int slotNamed(std::string_view name)
{
    for (size_t i = 0; i < engine::kSystemVariableNames.size(); ++i)
        if (engine::kSystemVariableNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

// These constants are case labels in systemVariableNote, so each must resolve to a slot no other
// case uses, or the switch does not compile; the static_assert pins four of them.
constexpr int kOverrideGps = slotNamed("OVERRIDE_GPS");
constexpr int kOverrideGsm = slotNamed("OVERRIDE_GSM");
constexpr int kOverrideTrip = slotNamed("OVERRIDE_TRIP");
constexpr int kOverrideGprs = slotNamed("OVERRIDE_GPRS");
constexpr int kGpsFix = slotNamed("GPS_FIX");
constexpr int kGpsLock = slotNamed("GPS_LOCK");
constexpr int kGpsSat = slotNamed("GPS_SAT");
constexpr int kGsmStatus = slotNamed("GSM_STATUS");
constexpr int kGsmSignal = slotNamed("GSM_SIGNAL");
constexpr int kTripBusiness = slotNamed("TRIP_BUSINESS");
constexpr int kChargeStatus = slotNamed("CHARGE_STATUS");
static_assert(kOverrideGps == 5 && kGpsSat == 27 && kGsmSignal == 33 && kChargeStatus == 49);

// Truncation toward zero that cannot overflow: values from a connected unit
// can be anything. NaN gives 0, huge values saturate.
long long truncated(double v)
{
    if (std::isnan(v))
        return 0;
    // 9.2e18 stays below the long long maximum of about 9.22e18, so the cast below is always
    // defined.
    if (v >= 9.2e18)
        return 9'200'000'000'000'000'000LL;
    if (v <= -9.2e18)
        return -9'200'000'000'000'000'000LL;
    return static_cast<long long>(v);
}

std::string twoChoices(float v, const char* one, const char* two)
{
    if (v == 1.0f)
        return one;
    if (v == 2.0f)
        return two;
    return {};
}

std::string scientific(double magnitude, bool negative, std::string_view separator)
{
    char buffer[48];
    // %.9e gives ten significant digits; for example, 1.5e10 prints as 1.500000000e+10.
    std::snprintf(buffer, sizeof buffer, "%.9e", magnitude);  // d.ddddddddde+XX
    std::string_view text = buffer;
    const size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    // The mantissa always holds a point, so stripping stops there at the latest: 1.500000000
    // becomes 1.5, and 2.000000000 becomes "2." and then 2.
    while (mantissa.back() == '0')
        mantissa.remove_suffix(1);
    if (mantissa.back() == '.')
        mantissa.remove_suffix(1);
    std::string out = negative ? "-" : "";
    const size_t point = mantissa.find('.');
    if (point == std::string_view::npos) {
        out.append(mantissa);
    } else {
        out.append(mantissa.substr(0, point));
        out.append(separator);
        out.append(mantissa.substr(point + 1));
    }
    out.push_back('E');
    // atoi reads the signed exponent after 'e' and drops its plus sign and leading zeros, so +10
    // becomes 10 and the value shows as 1.5E10.
    out.append(std::to_string(std::atoi(buffer + e + 1)));
    return out;
}

}  // namespace

std::string formatValue(float value, std::string_view decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1e10)
        return scientific(magnitude, negative, decimalSeparator);

    // A float times 1000 needs at most 34 bits, and adding the half at most
    // 45: both exact in a double, so this rounds the true value.
    const auto thousandths = static_cast<long long>(std::floor(magnitude * 1000.0 + 0.5));
    // A negative value that rounds to zero, such as -0.0004, also returns "0", with no sign.
    if (thousandths == 0)
        return "0";
    std::string out = negative ? "-" : "";
    out.append(std::to_string(thousandths / 1000));
    // Example: 2.5 gives 2500 thousandths, whole part 2 and fraction 500, printed as "500" and cut
    // to "5", giving 2.5.
    int fraction = static_cast<int>(thousandths % 1000);
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", fraction);
        std::string_view kept = digits;
        while (kept.back() == '0')
            kept.remove_suffix(1);
        out.append(decimalSeparator);
        out.append(kept);
    }
    return out;
}

bool readEditedValue(std::string_view text, std::string_view decimalSeparator, float& value)
{
    if (decimalSeparator.empty() || decimalSeparator == ".")
        return readReplyValue(text, value);
    // Only the first separator is replaced. Text without it, such as "3.5" under a comma
    // separator, is read as typed.
    const size_t at = text.find(decimalSeparator);
    if (at == std::string_view::npos)
        return readReplyValue(text, value);
    std::string read(text.substr(0, at));
    read += '.';
    read += text.substr(at + decimalSeparator.size());
    return readReplyValue(read, value);
}

std::string slotAddress(int slot)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(slot));
    return buffer;
}

std::string systemVariableNote(int slot, const engine::VariableStore& store)
{
    using namespace engine;
    const float v = store.number(slot);
    switch (slot) {
    case PROGRAM_ERRORS:
        // Any positive count shows the warning; zero or a negative value shows nothing.
        return v > 0 ? "Check Code!" : "";
    case OVERRIDE_LED:
        return v > 0 ? "User controls LED" : "";
    case kOverrideGps:
        return twoChoices(v, "GPS always on", "GPS always off");
    case kOverrideGsm:
        return twoChoices(v, "GSM always on", "GSM always off");
    case kOverrideTrip:
        return twoChoices(v, "Trip forced to start", "Trip forced to stop");
    case kOverrideGprs:
        return v == 1.0f ? "User GPRS connect" : "";
    case LED: {
        static constexpr std::array<const char*, 3> kLed{"Off", "Green", "Red"};
        // Fractions are truncated, so 1.7 shows Green; values outside 0..2 show nothing.
        const long long t = truncated(v);
        return t >= 0 && t < 3 ? kLed[static_cast<size_t>(t)] : "";
    }
    case kGpsFix:
        // Any value other than exactly 2 or 3, including 0 and NaN, shows No Fix.
        return v == 2.0f ? "2D Fix" : v == 3.0f ? "3D Fix" : "No Fix";
    case kGpsSat:
        // Shows GPS_LOCK over GPS_SAT: a lock of 4 and 9 satellites gives "4/9 satellites".
        return std::to_string(truncated(store.number(kGpsLock))) + "/" + std::to_string(truncated(v)) + " satellites";
    case kGsmStatus: {
        static constexpr std::array<const char*, 13> kStates{
            "Off",
            "not registered",
            "registration denied",
            "no SIM",
            "PIN",
            "PUK",
            "Registered",
            "Calling",
            "Ringing",
            "Talking",
            "call terminated",
            "incoming SMS",
            "incoming call",
        };
        const long long t = truncated(v);
        return t >= 0 && t < 13 ? kStates[static_cast<size_t>(t)] : "";
    }
    case kGsmSignal:
        // value * 62 / 100 is exact where the result is whole, so 100 gives -51.
        return std::to_string(truncated(static_cast<double>(v) * 62.0 / 100.0 - 113.0)) + " dBm";
    case TRIP_STATUS:
        // Any non-zero value, NaN included, counts as driving.
        return v != 0 ? "Driving" : "Stopped";
    case kTripBusiness:
        return v == 1.0f ? "Business trip" : "Private trip";
    case RTC_DAY_OF_WEEK: {
        static constexpr std::array<const char*, 7> kDays{
            "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
        };
        const long long t = truncated(v);
        return t >= 0 && t < 7 ? kDays[static_cast<size_t>(t)] : "";
    }
    case kChargeStatus:
        return v == 1.0f ? "Charging" : "";
    default:
        return {};
    }
}

namespace {

std::vector<int> namedRun(int first, int limit, std::string_view (VariableNameTable::*name)(int) const,
                          const VariableNameTable& names)
{
    std::vector<int> slots;
    // Stops at the first unnamed slot, so a named slot after a gap gets no row.
    for (int slot = first; slot < limit && !(names.*name)(slot).empty(); ++slot)
        slots.push_back(slot);
    return slots;
}

}  // namespace

std::vector<int> namedUserNumericSlots(const VariableNameTable& names)
{
    return namedRun(engine::kSystemNumericSlots, engine::kNumericSlots, &VariableNameTable::numericName, names);
}

std::vector<int> namedUserStringSlots(const VariableNameTable& names)
{
    return namedRun(engine::kSystemStringSlots, engine::kStringSlots, &VariableNameTable::stringName, names);
}

std::vector<int> namedSystemStringSlots(const VariableNameTable& names)
{
    return namedRun(0, engine::kSystemStringSlots, &VariableNameTable::stringName, names);
}

}  // namespace tarvolink::workbench

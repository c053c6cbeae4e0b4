#include "devicelink/virtualunit/virtual_unit_options.h"

#include <charconv>
#include <climits>

namespace tarvolink::link {

namespace {

bool readNumber(std::string_view text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= low && value <= high;
}

bool readPrefixes(std::string_view text, std::vector<std::string>& out) {
    std::vector<std::string> prefixes;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        const std::string_view one = text.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (one.empty()) return false;
        prefixes.emplace_back(one);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    out.insert(out.end(), prefixes.begin(), prefixes.end());
    return true;
}

}  // namespace

std::vector<std::string> transferLinePrefixes() { return {"^FW,", "^^", "AT+SOURCE=", "AT+FWUPGRADE="}; }

bool parseVirtualUnitOptions(std::string_view text, VirtualUnitOptions& options, std::string* error) {
    VirtualUnitOptions result = options;
    auto fail = [error](std::string_view item, std::string_view why) {
        if (error) *error = std::string("bad virtual unit option \"").append(item).append("\": ").append(why);
        return false;
    };
    if (text.empty()) return true;

    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const bool hasValue = eq != std::string_view::npos;
        const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view{};
        long long number = 0;

        if (item.empty()) return fail(item, "empty item");
        if (key == "charge" && !hasValue) {
            const auto all = transferLinePrefixes();
            result.faults.chargeBattery.insert(result.faults.chargeBattery.end(), all.begin(), all.end());
        } else if (!hasValue) {
            return fail(item, key == "noanswer" || key == "error" || key == "version" || key == "slow" ||
                                      key == "flood" || key == "unplug-after" || key == "restart" || key == "identity" ||
                                      key == "fw" || key == "id"
                                  ? "needs a value"
                                  : "unknown option");
        } else if (key == "noanswer") {
            if (!readPrefixes(value, result.faults.noAnswer)) return fail(item, "empty prefix");
        } else if (key == "error") {
            if (!readPrefixes(value, result.faults.refuse)) return fail(item, "empty prefix");
        } else if (key == "charge") {
            if (!readPrefixes(value, result.faults.chargeBattery)) return fail(item, "empty prefix");
        } else if (key == "version") {
            if (!readNumber(value, 0, 255, number)) return fail(item, "expects 0 to 255");
            result.faults.protocolVersion = static_cast<int>(number);
        } else if (key == "slow") {
            if (!readNumber(value, 0, 600000, number)) return fail(item, "expects milliseconds, 0 to 600000");
            result.faults.slowMs = static_cast<unsigned>(number);
        } else if (key == "flood") {
            if (!readNumber(value, 0, 100000, number)) return fail(item, "expects a line count, 0 to 100000");
            result.faults.floodLines = static_cast<unsigned>(number);
        } else if (key == "unplug-after") {
            if (!readNumber(value, 0, INT_MAX, number)) return fail(item, "expects a line count");
            result.faults.unplugAfterLines = static_cast<int>(number);
        } else if (key == "restart") {
            if (!readNumber(value, 0, 600000, number)) return fail(item, "expects milliseconds, 0 to 600000");
            result.faults.restartDropMs = static_cast<unsigned>(number);
        } else if (key == "identity") {
            if (!readNumber(value, 1, 2, number)) return fail(item, "expects 1 or 2");
            result.identity = static_cast<int>(number);
        } else if (key == "fw") {
            result.firmwareVersion = std::string(value);
        } else if (key == "id") {
            result.deviceId = std::string(value);
        } else {
            return fail(item, "unknown option");
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    options = std::move(result);
    return true;
}

}  // namespace tarvolink::link

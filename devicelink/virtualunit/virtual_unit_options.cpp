#include "devicelink/virtualunit/virtual_unit_options.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "devicelink/core/usb_transport.h"

namespace tarvolink::link {

namespace {

constexpr long long kMaxPlugMs = 24LL * 3600 * 1000;

bool readNumber(std::string_view text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= low && value <= high;
}

// Reads "<prefix>[@when]|..." and appends the rules as written.
bool readPrefixes(std::string_view text, std::vector<std::string>& out)
{
    std::vector<std::string> rules;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        const std::string_view one = text.substr(start, bar == std::string_view::npos ? bar : bar - start);
        std::string prefix;
        FaultWhen when;
        if (!parseLineFault(one, prefix, when))
            return false;
        rules.emplace_back(one);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    out.insert(out.end(), rules.begin(), rules.end());
    return true;
}

bool readCount(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= 1;
}

bool readReadError(std::string_view text, TransportFault& fault)
{
    const size_t at = text.find('@');
    const std::string_view name = text.substr(0, at);
    FaultWhen when;
    if (at != std::string_view::npos && !parseFaultWhen(text.substr(at + 1), when))
        return false;
    long long code = 0;
    if (name == "io")
        code = kUsbErrorIo;
    else if (name == "pipe")
        code = kUsbErrorPipe;
    else if (name == "overflow")
        code = kUsbErrorOverflow;
    else if (!readNumber(name, -99, -1, code) || code == kTransportNoDevice || code == kUsbErrorTimeout)
        return false;
    fault = {true, when, static_cast<int>(code)};
    return true;
}

}  // namespace

bool parseFaultWhen(std::string_view text, FaultWhen& when)
{
    FaultWhen w;
    uint64_t n = 0;
    if (text == "once") {
        w.last = 1;
    } else if (text.starts_with("every")) {
        if (!readCount(text.substr(5), n))
            return false;
        w.first = n;
        w.every = n;
    } else if (const size_t dots = text.find(".."); dots != std::string_view::npos) {
        const std::string_view low = text.substr(0, dots), high = text.substr(dots + 2);
        if (low.empty() && high.empty())
            return false;
        if (!low.empty() && !readCount(low, w.first))
            return false;
        if (!high.empty() && !readCount(high, w.last))
            return false;
        if (w.last < w.first)
            return false;
    } else {
        if (!readCount(text, n))
            return false;
        w.first = w.last = n;
    }
    when = w;
    return true;
}

bool parseLineFault(std::string_view rule, std::string& prefix, FaultWhen& when)
{
    const size_t at = rule.rfind('@');
    FaultWhen w;
    if (at != std::string_view::npos && !parseFaultWhen(rule.substr(at + 1), w))
        return false;
    const std::string_view p = rule.substr(0, at);
    if (p.empty())
        return false;
    prefix = std::string(p);
    when = w;
    return true;
}

std::vector<std::string> transferLinePrefixes()
{
    return {"^FW,", "^^", "AT+SOURCE=", "AT+FWUPGRADE="};
}

bool parseVirtualUnitOptions(std::string_view text, VirtualUnitOptions& options, std::string* error)
{
    VirtualUnitOptions result = options;
    auto fail = [error](std::string_view item, std::string_view why) {
        if (error)
            *error = std::string("bad virtual unit option \"").append(item).append("\": ").append(why);
        return false;
    };
    if (text.empty())
        return true;

    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const bool hasValue = eq != std::string_view::npos;
        const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view{};
        long long number = 0;

        // Keys that take no value, or a count.
        TransportFault* counted = key == "writetimeout" ? &result.faults.writeTimeout
                                  : key == "shortwrite" ? &result.faults.shortWrite
                                  : key == "openfail"   ? &result.faults.openFail
                                  : key == "noaccess"   ? &result.faults.noAccess
                                  : key == "busy"       ? &result.faults.busy
                                                        : nullptr;
        if (item.empty())
            return fail(item, "empty item");
        if (counted) {
            FaultWhen when;
            if (hasValue && !parseFaultWhen(value, when))
                return fail(item, "expects a count: N, A..B, ..N, A.., everyN or once");
            *counted = {true, when,
                        key == "writetimeout" ? kUsbErrorTimeout
                        : key == "busy"       ? kUsbErrorBusy
                        : key == "noaccess"   ? kUsbErrorAccess
                                              : 0};
        } else if (key == "charge" && !hasValue) {
            const auto all = transferLinePrefixes();
            result.faults.chargeBattery.insert(result.faults.chargeBattery.end(), all.begin(), all.end());
        } else if (!hasValue) {
            static constexpr std::string_view kNeedValue[] = {"noanswer",   "lose",      "noack",        "error",
                                                              "errorfirst", "cut",       "stray",        "version",
                                                              "slow",       "flood",     "unplug-after", "restart",
                                                              "fw-restart", "identity",  "fw",           "id",
                                                              "readerror",  "unplug-at", "replug-after", "scenario"};
            const bool known = std::find(std::begin(kNeedValue), std::end(kNeedValue), key) != std::end(kNeedValue);
            return fail(item, known ? "needs a value" : "unknown option");
        } else if (key == "noanswer" || key == "lose") {
            if (!readPrefixes(value, result.faults.noAnswer))
                return fail(item, "empty prefix or bad count");
        } else if (key == "noack") {
            if (!readPrefixes(value, result.faults.noAck))
                return fail(item, "empty prefix or bad count");
        } else if (key == "error") {
            if (!readPrefixes(value, result.faults.refuse))
                return fail(item, "empty prefix or bad count");
        } else if (key == "errorfirst") {
            if (!readPrefixes(value, result.faults.refuseFirst))
                return fail(item, "empty prefix or bad count");
        } else if (key == "charge") {
            if (!readPrefixes(value, result.faults.chargeBattery))
                return fail(item, "empty prefix or bad count");
        } else if (key == "cut") {
            if (!readPrefixes(value, result.faults.cut))
                return fail(item, "empty prefix or bad count");
        } else if (key == "stray") {
            if (!readPrefixes(value, result.faults.stray))
                return fail(item, "empty prefix or bad count");
        } else if (key == "readerror") {
            if (!readReadError(value, result.faults.readError))
                return fail(item, "expects io, pipe, overflow or a negative libusb code, then @count");
        } else if (key == "version") {
            if (!readNumber(value, 0, 255, number))
                return fail(item, "expects 0 to 255");
            result.faults.protocolVersion = static_cast<int>(number);
        } else if (key == "slow") {
            if (!readNumber(value, 0, 600000, number))
                return fail(item, "expects milliseconds, 0 to 600000");
            result.faults.slowMs = static_cast<unsigned>(number);
        } else if (key == "flood") {
            if (!readNumber(value, 0, 100000, number))
                return fail(item, "expects a line count, 0 to 100000");
            result.faults.floodLines = static_cast<unsigned>(number);
        } else if (key == "unplug-after") {
            if (!readNumber(value, 0, INT_MAX, number))
                return fail(item, "expects a line count");
            result.faults.unplugAfterLines = static_cast<int>(number);
        } else if (key == "restart") {
            if (!readNumber(value, 0, 600000, number))
                return fail(item, "expects milliseconds, 0 to 600000");
            result.faults.restartDropMs = static_cast<unsigned>(number);
            result.faults.firmwareRestartMs = static_cast<unsigned>(number);
        } else if (key == "fw-restart") {
            if (!readNumber(value, 0, 600000, number))
                return fail(item, "expects milliseconds, 0 to 600000");
            result.faults.firmwareRestartMs = static_cast<unsigned>(number);
        } else if (key == "unplug-at") {
            if (!readNumber(value, 0, kMaxPlugMs, number))
                return fail(item, "expects milliseconds");
            result.faults.unplugAtMs = number;
        } else if (key == "replug-after") {
            if (!readNumber(value, 0, kMaxPlugMs, number))
                return fail(item, "expects milliseconds");
            result.faults.replugAfterMs = number;
        } else if (key == "identity") {
            if (!readNumber(value, 1, 2, number))
                return fail(item, "expects 1 or 2");
            result.identity = static_cast<int>(number);
        } else if (key == "fw") {
            result.firmwareVersion = std::string(value);
        } else if (key == "id") {
            result.deviceId = std::string(value);
        } else if (key == "scenario") {
            auto scenario = std::make_shared<Scenario>();
            std::string why;
            if (!loadScenarioFile(std::string(value), *scenario, why))
                return fail(item, why);
            result.scenario = std::move(scenario);
        } else {
            return fail(item, "unknown option");
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    options = std::move(result);
    return true;
}

}  // namespace tarvolink::link

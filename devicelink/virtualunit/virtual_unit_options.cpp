/*
 * Turns a comma-separated option string into VirtualUnitOptions for one virtual unit, or into one
 * option set per unit when "count=" and "unit<k>:" items are used. Each item's key is looked up in
 * the kOptionKeys table. The row's Takes kind decides how applyOption reads the value and which
 * field or fault it writes, through a member pointer or a setter. Both public parsers work on
 * copies and hand the result back only when every item read, so a failing item leaves the caller's
 * options as they were. Line faults and transport faults share one count grammar through
 * parseFaultWhen.
 */
#include "devicelink/virtualunit/virtual_unit_options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

#include "devicelink/core/usb_transport.h"
#include "devicelink/virtualunit/unit_transfer.h"

namespace tarvolink::link {

namespace {

// Upper bound for the plug-event times: one day in milliseconds, 24 × 3600 × 1000 = 86400000.
constexpr long long kMaxPlugMs = 24LL * 3600 * 1000;

// Reads the whole of `text` as a decimal within low..high. An empty text, trailing characters such
// as "5ms", a leading '+' or a value out of range all fail, and `value` may already hold the
// parsed number when false is returned for the range.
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
    // Rules gather here first, so a bad rule later in the list leaves `out` without any of this
    // value's rules.
    std::vector<std::string> rules;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        // For the last piece `bar` is npos, which substr takes as the rest of the text. An empty
        // piece, as in "a||b" or a trailing "|", fails in parseLineFault for its empty prefix.
        const std::string_view one = text.substr(start, bar == std::string_view::npos ? bar : bar - start);
        std::string prefix;
        FaultWhen when;
        if (!parseLineFault(one, prefix, when))
            return false;
        // The rule is kept as written, "@when" included; parseLineFault only checked it here.
        rules.emplace_back(one);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    out.insert(out.end(), rules.begin(), rules.end());
    return true;
}

// A count of at least 1. At most 18 digits keeps it below 10^18 and so inside uint64_t, and a '-'
// sign does not read for the unsigned type.
bool readCount(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= 1;
}

bool readReadError(std::string_view text, TransportFault& fault)
{
    // The name runs to the first '@'; without one, `when` keeps its defaults and every call fails.
    const size_t at = text.find('@');
    const std::string_view name = text.substr(0, at);
    FaultWhen when;
    if (at != std::string_view::npos && !parseFaultWhen(text.substr(at + 1), when))
        return false;
    long long code = 0;
    // A known name picks a fixed code. Otherwise the name must be a number from -99 to -1 and is
    // taken as the code itself, except the no-device and time-out codes, which are refused.
    if (name == "io")
        code = kUsbErrorIo;
    else if (name == "pipe")
        code = kUsbErrorPipe;
    else if (name == "overflow")
        code = kUsbErrorOverflow;
    else if (!readNumber(name, -99, -1, code) || code == kTransportNoDevice || code == kUsbErrorTimeout)
        return false;
    // "pipe@every2", for example, fails the second, fourth, sixth read and so on with the pipe
    // code.
    fault = {true, when, static_cast<int>(code)};
    return true;
}

// How an option's value reads.
enum class Takes {
    Count,         // [=<when>]: a transport fault, every call without a value
    Prefixes,      // =<prefix>[@<when>]|...: line fault rules
    ReadError,     // =io|pipe|overflow|<-code>[@<when>]
    Number,        // =<n> within low..high
    Text,          // =<text>
    ScenarioFile,  // =<file>, read at once
};

// One row of the option table: the key, how its value reads, and only the members its Takes kind
// uses; the others stay null or zero.
struct OptionKey {
    std::string_view key;
    Takes takes;
    // What a value that does not read is told.
    std::string_view help = {};
    // Count: the fault and the code it fails with.
    TransportFault VirtualUnitFaults::*fault = nullptr;
    int code = 0;
    // Prefixes: the rules the value adds to; `bare`: the key may stand alone
    // for the transfer lines.
    std::vector<std::string> VirtualUnitFaults::*rules = nullptr;
    bool bare = false;
    // Number: its range and what it sets.
    long long low = 0, high = 0;
    void (*setNumber)(VirtualUnitOptions&, long long) = nullptr;
    // Text: what it sets.
    std::string VirtualUnitOptions::*text = nullptr;
};

constexpr std::string_view kCountHelp = "expects a count: N, A..B, ..N, A.., everyN or once";
constexpr std::string_view kPrefixHelp = "empty prefix or bad count";
constexpr std::string_view kMillisecondsHelp = "expects milliseconds, 0 to 600000";
constexpr long long kMaxDelayMs = 600000;

using F = VirtualUnitFaults;
using O = VirtualUnitOptions;
using SetNumber = void (*)(O&, long long);

// Row builders; the designated initialisers leave every member a kind does not use at its default.
constexpr OptionKey prefixes(std::string_view key, std::vector<std::string> F::*rules, bool bare = false)
{
    return {.key = key, .takes = Takes::Prefixes, .help = kPrefixHelp, .rules = rules, .bare = bare};
}

constexpr OptionKey count(std::string_view key, TransportFault F::*fault, int code = 0)
{
    return {.key = key, .takes = Takes::Count, .help = kCountHelp, .fault = fault, .code = code};
}

constexpr OptionKey number(std::string_view key, std::string_view help, long long low, long long high, SetNumber set)
{
    return {.key = key, .takes = Takes::Number, .help = help, .low = low, .high = high, .setNumber = set};
}

// Keys match exactly, in table order, and "lose" writes the same rules as "noanswer". "restart"
// sets both restartDropMs and firmwareRestartMs, so items apply in order:
// "restart=500,fw-restart=2000" leaves 500 and 2000, while the reverse order leaves 500 for both.
// The fw, id and scenario rows carry no help text; the scenario loader is handed `why` for its own
// reason.
const OptionKey kOptionKeys[] = {
    prefixes("noanswer", &F::noAnswer),
    prefixes("lose", &F::noAnswer),
    prefixes("noack", &F::noAck),
    prefixes("error", &F::refuse),
    prefixes("errorfirst", &F::refuseFirst),
    prefixes("charge", &F::chargeBattery, true),
    prefixes("cut", &F::cut),
    prefixes("stray", &F::stray),
    number("version", "expects 0 to 255", 0, 255,
           [](O& o, long long n) { o.faults.protocolVersion = static_cast<int>(n); }),
    number("slow", kMillisecondsHelp, 0, kMaxDelayMs,
           [](O& o, long long n) { o.faults.slowMs = static_cast<unsigned>(n); }),
    number("flood", "expects a line count, 0 to 100000", 0, 100000,
           [](O& o, long long n) { o.faults.floodLines = static_cast<unsigned>(n); }),
    number("unplug-after", "expects a line count", 0, INT_MAX,
           [](O& o, long long n) { o.faults.unplugAfterLines = static_cast<int>(n); }),
    number("restart", kMillisecondsHelp, 0, kMaxDelayMs,
           [](O& o, long long n) { o.faults.restartDropMs = o.faults.firmwareRestartMs = static_cast<unsigned>(n); }),
    number("fw-restart", kMillisecondsHelp, 0, kMaxDelayMs,
           [](O& o, long long n) { o.faults.firmwareRestartMs = static_cast<unsigned>(n); }),
    {.key = "readerror",
     .takes = Takes::ReadError,
     .help = "expects io, pipe, overflow or a negative libusb code, then @count"},
    count("writetimeout", &F::writeTimeout, kUsbErrorTimeout),
    count("shortwrite", &F::shortWrite),
    count("openfail", &F::openFail),
    count("noaccess", &F::noAccess, kUsbErrorAccess),
    count("busy", &F::busy, kUsbErrorBusy),
    number("unplug-at", "expects milliseconds", 0, kMaxPlugMs, [](O& o, long long n) { o.faults.unplugAtMs = n; }),
    number("replug-after", "expects milliseconds", 0, kMaxPlugMs,
           [](O& o, long long n) { o.faults.replugAfterMs = n; }),
    number("identity", "expects 1 or 2", 1, 2, [](O& o, long long n) { o.identity = static_cast<int>(n); }),
    {.key = "fw", .takes = Takes::Text, .text = &O::firmwareVersion},
    {.key = "id", .takes = Takes::Text, .text = &O::deviceId},
    {.key = "scenario", .takes = Takes::ScenarioFile},
};

// Linear search; nullptr for an unknown key.
const OptionKey* findOption(std::string_view key)
{
    for (const OptionKey& option : kOptionKeys)
        if (option.key == key)
            return &option;
    return nullptr;
}

// Reads `value` as `option` takes it and applies it to `options`; false with
// `why` when it does not read.
bool applyOption(const OptionKey& option, bool hasValue, std::string_view value, VirtualUnitOptions& options,
                 std::string& why)
{
    // The help text is set before reading so that every false return below carries it.
    why = std::string(option.help);
    VirtualUnitFaults& faults = options.faults;
    switch (option.takes) {
    case Takes::Count: {
        FaultWhen when;
        // Without a value, `when` keeps its defaults (1..UINT64_MAX, every 1), so every call is
        // hit. A repeated key replaces the earlier fault.
        if (hasValue && !parseFaultWhen(value, when))
            return false;
        faults.*option.fault = {true, when, option.code};
        return true;
    }
    case Takes::Prefixes:
        // Only bare rows get here without a value, since applyItem refuses the rest; they receive
        // the four transfer-line prefixes.
        if (!hasValue) {
            const auto all = transferLinePrefixes();
            (faults.*option.rules).insert((faults.*option.rules).end(), all.begin(), all.end());
            return true;
        }
        // Rules append, so "error=A,error=B" leaves both A and B.
        return readPrefixes(value, faults.*option.rules);
    case Takes::ReadError:
        return readReadError(value, faults.readError);
    case Takes::Number: {
        long long number = 0;
        // An empty value, as in "slow=", fails like any other text that does not read.
        if (!readNumber(value, option.low, option.high, number))
            return false;
        option.setNumber(options, number);
        return true;
    }
    case Takes::Text:
        // Any value is taken, an empty one too; the last item for a key wins.
        options.*option.text = std::string(value);
        return true;
    case Takes::ScenarioFile: {
        // Loads into a fresh Scenario, so a file that does not load leaves the previous scenario
        // in place.
        auto scenario = std::make_shared<Scenario>();
        if (!loadScenarioFile(std::string(value), *scenario, why))
            return false;
        options.scenario = std::move(scenario);
        return true;
    }
    }
    return false;
}

}  // namespace

bool parseFaultWhen(std::string_view text, FaultWhen& when)
{
    // Starts from the defaults, so a bound that is not named stays open; `when` is written only on
    // success.
    FaultWhen w;
    uint64_t n = 0;
    // "once" gives first 1 and last 1.
    if (text == "once") {
        w.last = 1;
    } else if (text.starts_with("every")) {
        // "every3" sets first and every to 3, hitting 3, 6, 9 and so on. "every" alone and
        // "every0" fail.
        if (!readCount(text.substr(5), n))
            return false;
        w.first = n;
        w.every = n;
    } else if (const size_t dots = text.find(".."); dots != std::string_view::npos) {
        // "2..4" gives first 2 and last 4, "..3" keeps first at 1, and "5.." keeps last at
        // UINT64_MAX. ".." alone and a reversed range such as "4..2" fail.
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
        // A single count: "3" gives first = last = 3.
        if (!readCount(text, n))
            return false;
        w.first = w.last = n;
    }
    when = w;
    return true;
}

bool parseLineFault(std::string_view rule, std::string& prefix, FaultWhen& when)
{
    // Splits at the last '@', so a prefix may hold '@': "a@b@3" gives prefix "a@b", hit on the
    // third matching line. Without '@' the whole rule is the prefix and every matching line is
    // hit.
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
    return {std::string(kAnnouncementPrefix), std::string(kChunkPrefix), std::string(kSourceEndPrefix),
            std::string(kFirmwareEndPrefix)};
}

namespace {

std::string badItem(std::string_view item, std::string_view why)
{
    return std::string("bad virtual unit option \"").append(item).append("\": ").append(why);
}

// Calls `take` with every ","-separated item of `text` until it returns false;
// false then.
template <class Take>
bool forEachItem(std::string_view text, Take&& take)
{
    // An empty string has no items. Otherwise every comma splits, so "a,,b" or a trailing comma
    // gives an empty item, which applyItem refuses.
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (!take(text.substr(start, comma == std::string_view::npos ? comma : comma - start)))
            return false;
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

// Applies one "key[=value]" item; false with `why` when it does not read.
bool applyItem(std::string_view item, VirtualUnitOptions& options, std::string& why)
{
    // The key ends at the first '=', so a value may hold '=' itself.
    const size_t eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? item.substr(eq + 1) : std::string_view{};

    if (item.empty()) {
        why = "empty item";
        return false;
    }
    const OptionKey* option = findOption(key);
    if (!option) {
        why = "unknown option";
        return false;
    }
    // Count keys stand alone for every call, a bare key for the transfer lines.
    if (!hasValue && option->takes != Takes::Count && !option->bare) {
        why = "needs a value";
        return false;
    }
    return applyOption(*option, hasValue, value, options, why);
}

// "unit<k>:<item>": the unit's number (from 1) and its item; nullopt for an
// item without the prefix, 0 for a prefix that does not read.
std::optional<int> unitPrefix(std::string_view item, std::string_view& rest)
{
    constexpr std::string_view kUnit = "unit";
    const size_t colon = item.find(':');
    const size_t eq = item.find('=');
    // An item is unit-prefixed only when it starts with "unit" and its ':' comes before any '=',
    // so "fw=unit1:x" stays an ordinary item. "unit2:error=ATI" gives 2 and rest "error=ATI".
    // "unitx:..." or "unit17:..." give 0, which is still an engaged optional.
    if (!item.starts_with(kUnit) || colon == std::string_view::npos || (eq != std::string_view::npos && eq < colon))
        return std::nullopt;
    rest = item.substr(colon + 1);
    long long number = 0;
    if (!readNumber(item.substr(kUnit.size(), colon - kUnit.size()), 1, kMaxVirtualUnits, number))
        return 0;
    return static_cast<int>(number);
}

}  // namespace

bool parseVirtualUnitOptions(std::string_view text, VirtualUnitOptions& options, std::string* error)
{
    // Items apply to a copy, and `bad` ends on the failing item because iteration stops there.
    VirtualUnitOptions result = options;
    std::string why;
    std::string_view bad;
    const bool read = forEachItem(text, [&](std::string_view item) {
        bad = item;
        return applyItem(item, result, why);
    });
    if (!read) {
        if (error)
            *error = badItem(bad, why);
        return false;
    }
    options = std::move(result);
    return true;
}

std::string nthDeviceId(std::string_view deviceId, int k)
{
    // Finds where the trailing digits begin; for "358811047623914" all 15 are digits and `digits`
    // ends at 0.
    size_t digits = deviceId.size();
    while (digits > 0 && deviceId[digits - 1] >= '0' && deviceId[digits - 1] <= '9')
        --digits;
    std::string id(deviceId);
    if (k <= 0)
        return id;
    // With no trailing digits, k is appended: "ABC" with k 3 gives "ABC3".
    if (digits == id.size())
        return id + std::to_string(k);
    // Decimal addition on the trailing digits, growing by a digit on a carry out.
    int carry = k;
    // Adds k from the last digit leftwards. "A99" plus 1 leaves "00" with carry 1, which is
    // inserted after "A" for "A100"; "358811047623914" plus 2 gives "358811047623916".
    for (size_t i = id.size(); i > digits && carry > 0; --i) {
        const int sum = (id[i - 1] - '0') + carry;
        id[i - 1] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
    }
    if (carry > 0)
        id.insert(digits, std::to_string(carry));
    return id;
}

bool parseVirtualUnitsOptions(std::string_view text, std::vector<VirtualUnitOptions>& units, std::string* error)
{
    std::string why;
    std::string_view bad;
    auto fail = [&](std::string_view item, std::string_view reason) {
        bad = item;
        why = std::string(reason);
        return false;
    };
    // First pass: the count, and the items every unit takes.
    VirtualUnitOptions common;
    // One unit unless "count=" says otherwise, and the count may stand anywhere in the text.
    long long count = 1;
    bool countSeen = false;
    bool read = forEachItem(text, [&](std::string_view item) {
        std::string_view rest;
        // Pass one only checks the unit number and keeps "count" out of unit items. The unit's
        // item itself is read in pass two, so its errors show only once every common item has
        // read.
        if (const std::optional<int> unit = unitPrefix(item, rest)) {
            if (*unit == 0)
                return fail(item, "expects unit1 to unit16 before \":\"");
            if (rest.starts_with("count=") || rest == "count")
                return fail(item, "count is for all units");
            return true;
        }
        if (item.starts_with("count=") || item == "count") {
            if (countSeen)
                return fail(item, "count given twice");
            countSeen = true;
            // "count" alone reads an empty number and fails, because the substring starts at the
            // end of the item.
            if (!readNumber(item.substr(std::min(item.size(), size_t{6})), 1, kMaxVirtualUnits, count))
                return fail(item, "expects 1 to 16 units");
            return true;
        }
        bad = item;
        return applyItem(item, common, why);
    });
    // Second pass: each unit its own ID, then its own items over the common ones.
    std::vector<VirtualUnitOptions> result(static_cast<size_t>(count), common);
    for (size_t k = 0; k < result.size(); ++k)
        result[k].deviceId = nthDeviceId(common.deviceId, static_cast<int>(k));
    read = read && forEachItem(text, [&](std::string_view item) {
               std::string_view rest;
               const std::optional<int> unit = unitPrefix(item, rest);
               if (!unit)
                   return true;
               // Unit items apply after all common items, whatever their place in the text, so
               // "unit3:id=..." overrides the derived ID. The upper bound of 16 was already
               // checked in pass one.
               if (*unit > count)
                   return fail(item, "no such unit (count=" + std::to_string(count) + ")");
               bad = item;
               return applyItem(rest, result[static_cast<size_t>(*unit - 1)], why);
           });
    if (!read) {
        if (error)
            *error = badItem(bad, why);
        return false;
    }
    units = std::move(result);
    return true;
}

}  // namespace tarvolink::link

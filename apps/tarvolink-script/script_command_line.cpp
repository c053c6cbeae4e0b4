#include "apps/tarvolink-script/script_command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "apps/common/link_options.h"

namespace tarvolink::script {

const char* const kUsage = "usage: tarvolink-script minimise FILE\n"
                           "       tarvolink-script image FILE [-o OUT]\n"
                           "       tarvolink-script run FILE [OPTION | STEP] ...\n"
                           "steps:   --section NAME[:COUNT]  --set NAME=VALUE  --string NAME$=TEXT\n"
                           "         --call NUMBER  --sms NUMBER TEXT  --ussd TEXT  --gprs TEXT  --shake POSITION\n"
                           "options: --no-minimiser-log  --vars  --seed N\n";

namespace {

constexpr size_t kStringLimit = 160;  // what a string slot holds
constexpr long kMaxCount = 1'000'000'000;

std::string upper(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

template <typename Int>
bool parseInteger(std::string_view text, Int& value)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

// A decimal number (sign, digits, point, exponent; no hexadecimal, no
// blanks), the whole text, finite as a float.
bool parseDecimal(const std::string& text, float& value)
{
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(d))
        return false;
    const auto f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false;
    value = f;
    return true;
}

// Quoted arguments may hold control bytes; the message stays one line.
ParseResult fail(std::string_view message)
{
    return {std::nullopt, link::printable(message)};
}

}  // namespace

int sectionNumber(const std::string& name)
{
    static constexpr std::array<std::string_view, 7> names{"STARTUP",  "TIMER", "CALL", "SMS",
                                                           "MOVEMENT", "USSD",  "GPRS"};
    const std::string u = upper(name);
    const auto it = std::find(names.begin(), names.end(), u);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

ParseResult parseCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return fail("missing command (minimise, image or run)");
    CommandLine cmd;
    const std::string& mode = args[0];
    if (mode == "minimise")
        cmd.mode = Mode::Minimise;
    else if (mode == "image")
        cmd.mode = Mode::Image;
    else if (mode == "run")
        cmd.mode = Mode::Run;
    else
        return fail("unknown command '" + mode + "' (minimise, image or run)");

    bool haveFile = false;
    bool haveOutput = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Values of options: the next argument(s), which must exist.
        auto need = [&](size_t n) { return i + n < args.size(); };
        const bool run = cmd.mode == Mode::Run;

        if (a == "-o" && cmd.mode == Mode::Image) {
            if (!need(1))
                return fail("-o needs a file name");
            if (haveOutput)
                return fail("-o given twice");
            cmd.output = args[++i];
            haveOutput = true;
            if (cmd.output.empty())
                return fail("-o needs a file name");
        } else if (run && a == "--section") {
            if (!need(1))
                return fail("--section needs NAME[:COUNT]");
            const std::string& v = args[++i];
            const auto colon = v.find(':');
            const std::string name = v.substr(0, colon);
            const int section = sectionNumber(name);
            if (section < 0)
                return fail("unknown section '" + name + "' (STARTUP, TIMER, CALL, SMS, MOVEMENT, USSD or GPRS)");
            long count = 1;
            if (colon != std::string::npos &&
                (!parseInteger(std::string_view(v).substr(colon + 1), count) || count < 0 || count > kMaxCount))
                return fail("bad count in --section " + v);
            cmd.steps.emplace_back(RunSection{section, count});
        } else if (run && (a == "--set" || a == "--string")) {
            if (!need(1))
                return fail(a + " needs NAME=VALUE");
            const std::string& v = args[++i];
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail(a + " needs NAME=VALUE, got '" + v + "'");
            const std::string name = upper(std::string_view(v).substr(0, eq));
            const std::string value = v.substr(eq + 1);
            if (a == "--set") {
                if (name.back() == '$')
                    return fail("--set is for numeric variables; use --string for " + name);
                float f = 0;
                if (!parseDecimal(value, f))
                    return fail("--set " + name + ": '" + value + "' is not a decimal number");
                cmd.steps.emplace_back(SetNumber{name, f});
            } else {
                if (name.back() != '$')
                    return fail("--string needs a string variable name ending in $, got " + name);
                cmd.steps.emplace_back(SetString{name, value.substr(0, kStringLimit)});
            }
        } else if (run && a == "--call") {
            if (!need(1))
                return fail("--call needs NUMBER");
            cmd.steps.emplace_back(SimulateCall{args[++i]});
        } else if (run && a == "--sms") {
            if (!need(2))
                return fail("--sms needs NUMBER TEXT");
            SimulateSms sms{args[i + 1], args[i + 2]};
            i += 2;
            cmd.steps.emplace_back(std::move(sms));
        } else if (run && a == "--ussd") {
            if (!need(1))
                return fail("--ussd needs TEXT");
            cmd.steps.emplace_back(SimulateUssd{args[++i]});
        } else if (run && a == "--gprs") {
            if (!need(1))
                return fail("--gprs needs TEXT");
            cmd.steps.emplace_back(SimulateGprs{args[++i]});
        } else if (run && a == "--shake") {
            int position = 0;
            if (!need(1) || !parseInteger(std::string_view(args[i + 1]), position) || position < 0 || position > 10)
                return fail("--shake needs a POSITION from 0 to 10");
            ++i;
            cmd.steps.emplace_back(Shake{position});
        } else if (run && a == "--no-minimiser-log") {
            cmd.minimiserLog = false;
        } else if (run && a == "--vars") {
            cmd.printVariables = true;
        } else if (run && a == "--seed") {
            unsigned seed = 0;
            if (!need(1) || !parseInteger(std::string_view(args[i + 1]), seed))
                return fail("--seed needs a whole number from 0 to 4294967295");
            ++i;
            cmd.seed = seed;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option '" + a + "' for " + mode);
        } else if (!haveFile) {
            cmd.file = a;
            haveFile = true;
        } else {
            return fail("unexpected argument '" + a + "'");
        }
    }
    if (!haveFile)
        return fail(mode + " needs a script FILE");
    return {std::move(cmd), {}};
}

}  // namespace tarvolink::script

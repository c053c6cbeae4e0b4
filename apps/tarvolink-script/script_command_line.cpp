/*
 * Turns the argument list into a CommandLine or a one-line error, and builds the --help text from
 * the same two tables. parseCommandLine picks the command from kCommands by the first argument,
 * then walks the rest: an argument that matches a kOptions entry of that command consumes the
 * entry's fixed number of following values and passes them to the entry's take function, which
 * appends a step or sets a field. The first other argument not starting with '-' is the script
 * file. usage reads kCommands and kOptions in table order, so an entry added to either changes
 * parsing and help together.
 */
#include "apps/tarvolink-script/script_command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "apps/common/link_options.h"

namespace tarvolink::script {

namespace {

// takeString cuts --string text to this many bytes.
constexpr size_t kStringLimit = 160;  // what a string slot holds
// Upper bound for the COUNT of --section NAME:COUNT.
constexpr long kMaxCount = 1'000'000'000;

// Works on a copy; the cast to unsigned char keeps bytes above 0x7F from reaching toupper as
// negative values, which it does not accept.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A decimal number (sign, digits, point, exponent; no hexadecimal, no
// blanks), the whole text, finite as a float.
bool parseDecimal(const std::string& text, float& value)
{
    // The character check refuses forms strtod would take, such as leading blanks, hexadecimal,
    // "inf" and "nan"; "inf" fails here because of the 'i'.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // The end check refuses partial parses: "1e" passes the character check, but strtod stops
    // after the "1", so end does not reach the text's end.
    if (end != text.c_str() + text.size() || !std::isfinite(d))
        return false;
    // A tiny value such as 1e-50 is finite as a double and becomes 0 as a float, so it is accepted
    // as zero.
    const auto f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false;
    value = f;
    return true;
}

// Quoted arguments may hold control bytes; the message stays one line.
ParseResult fail(std::string_view message)
{
    // An empty command marks failure; the message is made printable so control bytes from quoted
    // arguments cannot break the one-line error.
    return {std::nullopt, link::printable(message)};
}

struct CommandEntry {
    Mode mode;
    std::string_view name;
    std::string_view synopsis;  // after the name in the usage
};

// Table order is the order of the usage lines and of commandNames; the first argument must equal a
// name exactly, so "Run" is unknown.
constexpr CommandEntry kCommands[] = {
    {Mode::Minimise, "minimise", "FILE"},
    {Mode::Image, "image", "FILE [-o OUT]"},
    {Mode::Run, "run", "FILE [OPTION | STEP] ..."},
    {Mode::Dap, "dap", "(a Debug Adapter Protocol server on standard input and output)"},
};

// Reads an option's values (the arguments after it) into `cmd`; false with
// the message otherwise.
using TakeValues = bool (*)(std::span<const std::string> values, CommandLine& cmd, std::string& error);

// Where the usage lists an option: "image"'s own -o stands in its synopsis.
enum class UsageLine { Synopsis, Steps, MoreSteps, Options };

// take is called with exactly `values` arguments, which parseCommandLine checks first; the same
// name may serve several commands because lookup also matches the mode.
struct OptionEntry {
    std::string_view name;
    Mode mode;                 // the command it belongs to
    size_t values;             // how many arguments follow it
    std::string_view missing;  // the message when they do not
    UsageLine line;
    std::string_view usage;
    TakeValues take;
};

}  // namespace

// The index in names is the section number, STARTUP 0 to GPRS 6; the name is upper-cased first, so
// "timer" gives 1.
int sectionNumber(const std::string& name)
{
    static constexpr std::array<std::string_view, 7> names{"STARTUP",  "TIMER", "CALL", "SMS",
                                                           "MOVEMENT", "USSD",  "GPRS"};
    const std::string u = upper(name);
    const auto it = std::find(names.begin(), names.end(), u);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

namespace {

// An image goes to standard output unless -o names a file.
bool takeOutput(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    // A second -o is caught by the output already being set; this relies on an empty value never
    // being stored, as the check below ensures.
    if (!cmd.output.empty()) {
        error = "-o given twice";
        return false;
    }
    cmd.output = values[0];
    if (cmd.output.empty()) {
        error = "-o needs a file name";
        return false;
    }
    return true;
}

bool takeSection(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    const std::string& v = values[0];
    // Without a colon, substr(0, npos) is the whole value and the count stays 1; "SMS:3" gives
    // section 3 run three times, and a COUNT of 0 adds a step that runs nothing.
    const auto colon = v.find(':');
    const std::string name = v.substr(0, colon);
    const int section = sectionNumber(name);
    if (section < 0) {
        error = "unknown section '" + name + "' (STARTUP, TIMER, CALL, SMS, MOVEMENT, USSD or GPRS)";
        return false;
    }
    long count = 1;
    if (colon != std::string::npos) {
        const auto given = link::boundedInteger<long>(std::string_view(v).substr(colon + 1), 0, kMaxCount);
        if (!given) {
            error = "bad count in --section " + v;
            return false;
        }
        count = *given;
    }
    cmd.steps.emplace_back(RunSection{section, count});
    return true;
}

// NAME=VALUE of --set and --string: the name upper-cased, or false.
bool splitAssignment(std::string_view option, const std::string& v, std::string& name, std::string& value,
                     std::string& error)
{
    // eq == 0 refuses an empty name such as "=5"; an empty value such as "A$=" is allowed, and
    // only the name is upper-cased.
    const auto eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = std::string(option) + " needs NAME=VALUE, got '" + v + "'";
        return false;
    }
    name = upper(std::string_view(v).substr(0, eq));
    value = v.substr(eq + 1);
    return true;
}

bool takeSet(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    std::string name, value;
    if (!splitAssignment("--set", values[0], name, value, error))
        return false;
    // back() is defined here because splitAssignment refuses an empty name.
    if (name.back() == '$') {
        error = "--set is for numeric variables; use --string for " + name;
        return false;
    }
    float f = 0;
    if (!parseDecimal(value, f)) {
        error = "--set " + name + ": '" + value + "' is not a decimal number";
        return false;
    }
    cmd.steps.emplace_back(SetNumber{name, f});
    return true;
}

bool takeString(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    std::string name, value;
    if (!splitAssignment("--string", values[0], name, value, error))
        return false;
    if (name.back() != '$') {
        error = "--string needs a string variable name ending in $, got " + name;
        return false;
    }
    // The text is kept as typed, cut to kStringLimit bytes.
    cmd.steps.emplace_back(SetString{name, value.substr(0, kStringLimit)});
    return true;
}

bool takeShake(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    const auto position = link::boundedInteger(std::string_view(values[0]), 0, 10);
    if (!position) {
        error = "--shake needs a POSITION from 0 to 10";
        return false;
    }
    cmd.steps.emplace_back(Shake{*position});
    return true;
}

bool takeSeed(std::span<const std::string> values, CommandLine& cmd, std::string& error)
{
    // A later --seed overwrites an earlier one.
    const auto seed = link::boundedInteger(std::string_view(values[0]), 0U, UINT_MAX);
    if (!seed) {
        error = "--seed needs a whole number from 0 to 4294967295";
        return false;
    }
    cmd.seed = *seed;
    return true;
}

// A simulated event whose fields are the option's values, in order.
template <typename Step>
bool takeTextStep(std::span<const std::string> values, CommandLine& cmd, std::string&)
{
    // Decided at compile time: SimulateSms takes NUMBER then TEXT, the other events one value;
    // these never fail.
    if constexpr (std::is_same_v<Step, SimulateSms>)
        cmd.steps.emplace_back(Step{values[0], values[1]});
    else
        cmd.steps.emplace_back(Step{values[0]});
    return true;
}

// In usage order.
constexpr OptionEntry kOptions[] = {
    {"-o", Mode::Image, 1, "-o needs a file name", UsageLine::Synopsis, "", takeOutput},
    {"--section", Mode::Run, 1, "--section needs NAME[:COUNT]", UsageLine::Steps, "--section NAME[:COUNT]",
     takeSection},
    {"--set", Mode::Run, 1, "--set needs NAME=VALUE", UsageLine::Steps, "--set NAME=VALUE", takeSet},
    {"--string", Mode::Run, 1, "--string needs NAME=VALUE", UsageLine::Steps, "--string NAME$=TEXT", takeString},
    {"--call", Mode::Run, 1, "--call needs NUMBER", UsageLine::MoreSteps, "--call NUMBER", takeTextStep<SimulateCall>},
    {"--sms", Mode::Run, 2, "--sms needs NUMBER TEXT", UsageLine::MoreSteps, "--sms NUMBER TEXT",
     takeTextStep<SimulateSms>},
    {"--ussd", Mode::Run, 1, "--ussd needs TEXT", UsageLine::MoreSteps, "--ussd TEXT", takeTextStep<SimulateUssd>},
    {"--gprs", Mode::Run, 1, "--gprs needs TEXT", UsageLine::MoreSteps, "--gprs TEXT", takeTextStep<SimulateGprs>},
    {"--shake", Mode::Run, 1, "--shake needs a POSITION from 0 to 10", UsageLine::MoreSteps, "--shake POSITION",
     takeShake},
    {"--no-minimiser-log", Mode::Run, 0, "", UsageLine::Options, "--no-minimiser-log",
     [](std::span<const std::string>, CommandLine& cmd, std::string&) {
         // Flag options take zero values, so the span they get is empty.
         cmd.minimiserLog = false;
         return true;
     }},
    {"--vars", Mode::Run, 0, "", UsageLine::Options, "--vars",
     [](std::span<const std::string>, CommandLine& cmd, std::string&) {
         cmd.printVariables = true;
         return true;
     }},
    {"--seed", Mode::Run, 1, "--seed needs a whole number from 0 to 4294967295", UsageLine::Options, "--seed N",
     takeSeed},
};

// "minimise, image, run or dap".
std::string commandNames()
{
    // With the four commands this joins them as "minimise, image, run or dap".
    std::string text;
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        if (i > 0)
            text += i + 1 == std::size(kCommands) ? " or " : ", ";
        text += kCommands[i].name;
    }
    return text;
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return fail("missing command (" + commandNames() + ")");
    const std::string& mode = args[0];
    const auto command =
        std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandEntry& c) { return c.name == mode; });
    if (command == std::end(kCommands))
        return fail("unknown command '" + mode + "' (" + commandNames() + ")");
    CommandLine cmd;
    cmd.mode = command->mode;
    // dap takes no file and no options; any further argument is refused.
    if (cmd.mode == Mode::Dap) {
        // The script and its steps come with the launch request.
        if (args.size() > 1)
            return fail("unexpected argument '" + args[1] + "'");
        return {std::move(cmd), {}};
    }

    bool haveFile = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options are searched only among the current command's entries, so "--section" after
        // "image" falls through to the unknown-option error.
        const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                         [&](const OptionEntry& o) { return o.mode == cmd.mode && o.name == a; });
        if (option != std::end(kOptions)) {
            // Too few values left: for run f --sms 123, i is 2 and values is 2, and 4 >= 4 fails
            // with the entry's message.
            if (i + option->values >= args.size())
                return fail(option->missing);
            std::string error;
            if (!option->take(std::span(args).subspan(i + 1, option->values), cmd, error))
                return fail(error);
            // Values are consumed whatever they hold, so a value starting with '-' (--sms 1 -x) is
            // taken as text, not as an option.
            i += option->values;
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

// The first command line starts with "usage: ", the rest with blanks of the same width.
std::string usage()
{
    std::string text;
    for (const CommandEntry& command : kCommands) {
        text += text.empty() ? "usage: " : "       ";
        text += "tarvolink-script " + std::string(command.name) + " " + std::string(command.synopsis) + "\n";
    }
    const std::pair<UsageLine, std::string_view> lines[] = {{UsageLine::Steps, "steps:   "},
                                                            {UsageLine::MoreSteps, "         "},
                                                            {UsageLine::Options, "options: "}};
    // Synopsis entries (-o) are listed on no line here; they appear in image's synopsis. Each line
    // ends in a newline even if no option is on it.
    for (const auto& [line, lead] : lines) {
        std::string listed;
        for (const OptionEntry& option : kOptions)
            if (option.line == line)
                listed += (listed.empty() ? "" : "  ") + std::string(option.usage);
        text += std::string(lead) + listed + "\n";
    }
    return text;
}

}  // namespace tarvolink::script

#include "apps/tarvolink-link/cli_args.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace tarvolink::link {

namespace {

struct NumberOption {
    std::string_view name;
    int min;
    int max;
    LinkCommand command;  // the only command it applies to
};

constexpr NumberOption kWait{"--wait", 0, 86400, LinkCommand::Send};
constexpr NumberOption kTimeout{"--timeout", 1, 3600000, LinkCommand::Send};
constexpr NumberOption kSeconds{"--seconds", 0, 31536000, LinkCommand::Monitor};
constexpr const NumberOption* kNumberOptions[] = {&kWait, &kTimeout, &kSeconds};

std::optional<int> parseNumber(std::string_view text, int min, int max)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// The value of a number option, or nullopt with the one-line error.
std::optional<int> numberValue(const NumberOption& option, std::string_view text, std::string& error)
{
    const std::optional<int> value = parseNumber(text, option.min, option.max);
    if (!value)
        error = std::string(option.name) + " needs a whole number from " + std::to_string(option.min) + " to " +
                std::to_string(option.max) + ", not \"" + printable(text) + "\"";
    return value;
}

// --wait and --timeout serve every command that waits for the unit's answers.
bool applies(const NumberOption& option, LinkCommand command)
{
    return option.command == command ||
           (option.command == LinkCommand::Send && (command == LinkCommand::Status || command == LinkCommand::Trips));
}

const char* commandName(LinkCommand command)
{
    switch (command) {
    case LinkCommand::List:
        return "list";
    case LinkCommand::Send:
        return "send";
    case LinkCommand::Monitor:
        return "monitor";
    case LinkCommand::Download:
        return "download";
    case LinkCommand::DeleteCode:
        return "delete-code";
    case LinkCommand::Upgrade:
        return "upgrade";
    case LinkCommand::Status:
        return "status";
    case LinkCommand::Trips:
        return "trips";
    }
    return "?";
}

}  // namespace

std::optional<int> parseWaitSeconds(std::string_view text, std::string& error)
{
    return numberValue(kWait, text, error);
}

ParseOutcome parseLinkCommandLine(std::span<const std::string> args, LinkCommandLine& out, std::string& error)
{
    std::vector<std::string> rest(args.begin(), args.end());
    for (const auto& arg : rest) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return ParseOutcome::Help;
    }
    if (!takeLinkOptions(rest, out.link, error))
        return ParseOutcome::UsageError;
    if (const auto outcome = parseTransferCommand(rest, out, error))
        return *outcome;
    if (!takeConsoleOptions(rest, out.console, error))
        return ParseOutcome::UsageError;

    std::vector<std::string> positional;
    std::optional<int> values[std::size(kNumberOptions)];
    bool afterSeparator = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string_view arg = rest[i];
        if (afterSeparator || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            afterSeparator = true;
            continue;
        }
        const NumberOption* option = nullptr;
        size_t slot = 0;
        std::string_view value;
        bool hasValue = false;
        for (size_t k = 0; k < std::size(kNumberOptions); ++k) {
            const std::string_view name = kNumberOptions[k]->name;
            if (arg == name) {
                option = kNumberOptions[k];
                slot = k;
            } else if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
                option = kNumberOptions[k];
                slot = k;
                value = arg.substr(name.size() + 1);
                hasValue = true;
            }
        }
        if (option == nullptr) {
            error = "unknown option " + printable(arg);
            return ParseOutcome::UsageError;
        }
        if (!hasValue) {
            if (i + 1 >= rest.size()) {
                error = std::string(option->name) + " needs a value";
                return ParseOutcome::UsageError;
            }
            value = rest[++i];
        }
        values[slot] = numberValue(*option, value, error);
        if (!values[slot])
            return ParseOutcome::UsageError;
    }

    if (positional.empty()) {
        error =
            "no command given (list, send, monitor, status, trips, download, delete-code or upgrade; --help for more)";
        return ParseOutcome::UsageError;
    }
    const std::string& name = positional.front();
    if (name == "list") {
        out.command = LinkCommand::List;
    } else if (name == "send") {
        out.command = LinkCommand::Send;
    } else if (name == "monitor") {
        out.command = LinkCommand::Monitor;
    } else if (name == "status") {
        out.command = LinkCommand::Status;
    } else if (name == "trips") {
        out.command = LinkCommand::Trips;
    } else {
        error = "unknown command \"" + printable(name) +
                "\" (list, send, monitor, status, trips, download, delete-code or upgrade)";
        return ParseOutcome::UsageError;
    }
    if (out.command == LinkCommand::Send) {
        if (positional.size() < 2) {
            error = "send needs at least one LINE";
            return ParseOutcome::UsageError;
        }
        out.lines.assign(positional.begin() + 1, positional.end());
    } else if (positional.size() > 1) {
        error = std::string(commandName(out.command)) + " takes no arguments, got \"" + printable(positional[1]) + "\"";
        return ParseOutcome::UsageError;
    }

    for (size_t k = 0; k < std::size(kNumberOptions); ++k) {
        if (!values[k])
            continue;
        if (!applies(*kNumberOptions[k], out.command)) {
            error =
                std::string(kNumberOptions[k]->name) + " only applies to " + commandName(kNumberOptions[k]->command);
            if (kNumberOptions[k]->command == LinkCommand::Send)
                error += ", status and trips";
            return ParseOutcome::UsageError;
        }
    }
    if (!checkConsoleOptions(name, out.console, error))
        return ParseOutcome::UsageError;
    if (values[0])
        out.waitSeconds = *values[0];
    if (values[1])
        out.timeoutMs = *values[1];
    if (values[2])
        out.seconds = *values[2];
    return ParseOutcome::Run;
}

std::string linkUsage()
{
    return R"(Usage: tarvolink-link COMMAND [OPTIONS]
Talks to a Tarvolink unit on USB (or to the built-in virtual unit).

Commands:
  list              list every USB device with a unit's identity (16d0:06af,
                    eb03:0920): bus, address, ids and whether it can be opened
  send LINE...      wait for the unit, send each LINE in turn and print every
                    line received until that LINE's "OK" or "ERROR"; stops at
                    the first LINE that is refused or not answered
  monitor           print every received line until interrupted
)" + std::string(transferUsage()) +
           R"(
  status            wait for the unit, ask for its identity and status and
                    print them, one "name: value" line each (--json: one
                    JSON object with the same names)
  trips             wait for the unit, read its trips and write them with
                    the place names of the user's coords.txt
                    ($XDG_DATA_HOME/Tarvolink/coords.txt, by default
                    ~/.local/share/Tarvolink/coords.txt)

Options (anywhere on the command line):
  --virtual-unit[=FAULTS]  use the in-process virtual unit instead of USB
  --wait SECONDS    send, status, trips: how long to wait for the unit (default 5)
  --timeout MS      send, status, trips: how long to wait for each
                    acknowledgement (default 2000)
  --seconds N       monitor: stop after N seconds (default: until SIGINT/SIGTERM)
  --json            status: print a JSON object
  --format FORMAT   trips: csv (default), gpx, kml or xlsx
  -o, --output FILE trips: write to FILE (default: standard output; xlsx
                    needs a FILE)
  --                every later argument is a LINE, even when it starts with -
  -h, --help        show this text

Output: received lines go to standard output exactly as received. Status goes
to standard error, each line starting "tarvolink-link: ", among them
"tarvolink-link: connected VVVV:PPPP", "tarvolink-link: disconnected" and, for
send, each sent line as "tarvolink-link: -> LINE".

Exit status:
  0  list: a unit was found that can be opened; send: every LINE was
     answered "OK"; monitor: stopped by time or signal; status, trips: done
  1  list: units were found but none can be opened; send: a LINE was
     answered "ERROR" or not at all, or the unit went away; status, trips:
     the unit did not answer, or the output could not be written
  2  usage error
  3  no unit: send, status, trips: none appeared within --wait; list: none
     is connected
)";
}

}  // namespace tarvolink::link

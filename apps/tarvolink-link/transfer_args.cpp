/*
 * Recognises the transfer commands (download, delete-code, upgrade) among arguments whose link
 * options are already removed, and parses their options and file into a LinkCommandLine.
 * parseTransferCommand first skips leading options to find the command word. When that word is not
 * a transfer command it returns nothing, leaving `out` untouched so another parser can try.
 * Otherwise it scans every other argument, accepts only the options this command allows, counts
 * the positional arguments, and writes `out` only on success. transferUsage supplies the matching
 * help lines.
 */
#include "apps/tarvolink-link/transfer_args.h"

#include <string_view>

#include "apps/tarvolink-link/cli_args.h"

namespace tarvolink::link {

namespace {

// Options of every command that take their value as the next argument.
constexpr std::string_view kValueOptions[] = {"--wait", "--timeout", "--seconds", "--product"};

// Only exact matches count, so "--wait=5" is stepped over as a single argument, which is right
// because its value is attached.
bool takesValue(std::string_view arg)
{
    for (std::string_view name : kValueOptions)
        if (arg == name)
            return true;
    return false;
}

// Any other word, including an option or an empty string, gives no command, so the caller treats
// the line as not a transfer command.
std::optional<LinkCommand> transferCommand(std::string_view word)
{
    if (word == "download")
        return LinkCommand::Download;
    if (word == "delete-code")
        return LinkCommand::DeleteCode;
    if (word == "upgrade")
        return LinkCommand::Upgrade;
    return std::nullopt;
}

}  // namespace

// The scan starts over at the first argument, so options placed before the command word are
// checked here too. On a usage error `error` holds the reason and `out` is left as it was.
std::optional<ParseOutcome> parseTransferCommand(std::span<const std::string> args, LinkCommandLine& out,
                                                 std::string& error)
{
    // Any argument of two or more characters that starts with '-' and is not "--" is skipped as an
    // option. For example, ["--wait", "5", "download", "a.tsc"] skips "--wait" and its value and
    // stops at index 2. A lone "-" or "--" ends the skipping and is taken as the command word.
    size_t at = 0;
    while (at < args.size() && args[at].size() >= 2 && args[at][0] == '-' && args[at] != "--")
        at += takesValue(args[at]) ? 2 : 1;
    if (at >= args.size())
        return std::nullopt;
    const std::optional<LinkCommand> command = transferCommand(args[at]);
    if (!command)
        return std::nullopt;
    // A copy of the command word, used to name the command in error messages.
    const std::string name = args[at];

    TransferArgs parsed;
    // Set only when --wait is given, so the existing out.waitSeconds stays as it is when the
    // option is absent.
    std::optional<int> wait;
    std::vector<std::string> positional;
    bool afterSeparator = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i == at)
            continue;
        const std::string_view arg = args[i];
        // After "--", and for a lone "-" or any word without a leading dash, the argument counts
        // as positional. Such a word may sit before the command word.
        if (afterSeparator || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            afterSeparator = true;
            continue;
        }
        std::string_view option = arg;
        std::string_view value;
        bool hasValue = false;
        // "--wait=7" splits into option "--wait" and value "7". "--yes=" also counts as having a
        // value, although that value is empty.
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            option = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Every command accepts --wait, and only upgrade accepts --yes and --product. "--product"
        // given to download gets "only applies to upgrade". Any other option, including --timeout
        // and --seconds, which are listed only for skipping, is reported as unknown.
        const bool upgradeOnly = option == "--yes" || option == "--product";
        if (option != "--wait" && !(upgradeOnly && *command == LinkCommand::Upgrade)) {
            error = upgradeOnly ? std::string(option) + " only applies to upgrade"
                                : "unknown option " + printable(arg) + " for " + name;
            return ParseOutcome::UsageError;
        }
        if (option == "--yes") {
            if (hasValue) {
                error = "--yes takes no value";
                return ParseOutcome::UsageError;
            }
            parsed.yes = true;
            continue;
        }
        // The value is taken from the next argument even when it starts with a dash, and ++i stops
        // it from being counted as positional.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = std::string(option) + " needs a value";
                return ParseOutcome::UsageError;
            }
            value = args[++i];
        }
        if (option == "--product") {
            if (value == "workbench") {
                parsed.product = upgrade::UpgradeProgram::Workbench;
            } else if (value == "console") {
                parsed.product = upgrade::UpgradeProgram::Console;
            } else {
                error = "--product is workbench or console, not \"" + printable(value) + "\"";
                return ParseOutcome::UsageError;
            }
            continue;
        }
        // Reached only for --wait. A later --wait replaces an earlier one, and parseWaitSeconds
        // fills `error` when it returns nothing.
        wait = parseWaitSeconds(value, error);
        if (!wait)
            return ParseOutcome::UsageError;
    }

    // delete-code takes no file, while download and upgrade each take exactly one.
    const size_t wanted = *command == LinkCommand::DeleteCode ? 0 : 1;
    if (positional.size() != wanted) {
        // With none wanted, front() is the first unexpected argument. With one wanted and two or
        // more given, positional[1] names the first argument beyond the one allowed.
        if (wanted == 0)
            error = name + " takes no arguments, got \"" + printable(positional.front()) + "\"";
        else if (positional.empty())
            error = name + (*command == LinkCommand::Download ? " needs a SCRIPT file" : " needs an upgrade FILE");
        else
            error = name + " takes one file, got \"" + printable(positional[1]) + "\" as well";
        return ParseOutcome::UsageError;
    }
    // `out` is written only past every check, so a usage error leaves it unchanged.
    if (wanted == 1)
        parsed.file = positional.front();
    out.command = *command;
    out.transfer = std::move(parsed);
    if (wait)
        out.waitSeconds = *wait;
    return ParseOutcome::Run;
}

// A static string with the help text, so the pointer stays valid for the whole program.
const char* transferUsage()
{
    return R"(  download SCRIPT   minimise the script file SCRIPT and send it to the unit
                    (as the workbench's "Send Code to Unit"); needs a unit
                    that reports script protocol version 6
  delete-code       delete the unit's script (as "Delete All Code on Unit"),
                    without asking
  upgrade FILE      check the upgrade file FILE (*.fw) against the unit and,
                    with --yes, replace the unit's firmware with it; without
                    --yes print the file's product word and version and send
                    nothing
                    Options: --wait SECONDS (default 5) as for send;
                    upgrade also --product workbench|console (whose file
                    check to apply, default workbench) and --yes.
                    Exit status: 0 sent or upgraded (upgrade without --yes:
                    the file passed its check), 1 refused or failed (the
                    reason on standard error), 2 usage error, 3 no unit
                    appeared within --wait. Progress goes to standard error.
)";
}

}  // namespace tarvolink::link

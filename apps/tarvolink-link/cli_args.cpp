/*
 * Parses tarvolink-link's command line against two constant tables, one row per command and one
 * per option; the same tables give the --help text, in their order. parseLinkCommandLine first
 * answers --help or --version found before "--", takes out --virtual-unit, and then splits the
 * rest into options with their values and positional arguments. The first positional names the
 * command. Each option is then checked against that command (takeOption), the command's own
 * arguments are read (takeArguments), and the cross-option rules run last. Bit sets over
 * LinkCommand and OptionId tie the tables together, recording which commands an option applies to
 * and which options were given.
 */
#include "apps/tarvolink-link/cli_args.h"

#include <optional>
#include <string_view>

namespace tarvolink::link {

namespace {

using CommandSet = unsigned;  // one bit per LinkCommand

// Each LinkCommand's numeric value is its bit, so every value must stay below the bit width of
// unsigned.
constexpr CommandSet bit(LinkCommand command)
{
    return 1U << static_cast<unsigned>(command);
}

// The commands that talk to the unit line by line take their options
// anywhere and check afterwards which command they belong to; a transfer
// refuses an option of another command where it stands, naming itself.
enum class Group { Talk, Transfer };

enum class Takes { Nothing, Lines, OneFile, SettingsAction };

// `group` decides how an ill-fitting option is refused, and `takes` picks the branch of
// takeArguments that reads the command's arguments.
struct CommandEntry {
    LinkCommand command;
    std::string_view name;
    Group group;
    Takes takes;
    std::string_view missing;  // the error without the argument(s) it takes
    std::string_view help;
};

// In --help order.
constexpr CommandEntry kCommands[] = {
    {LinkCommand::List, "list", Group::Talk, Takes::Nothing, "",
     R"(  list              list every USB device with a unit's identity (16d0:06af,
                    eb03:0920): bus, address, ids, whether it can be opened
                    and, when it can, the device ID it reports
)"},
    {LinkCommand::Send, "send", Group::Talk, Takes::Lines, "send needs at least one LINE",
     R"(  send LINE...      wait for the unit, send each LINE in turn and print every
                    line received until that LINE's "OK" or "ERROR"; stops at
                    the first LINE that is refused or not answered
)"},
    {LinkCommand::Monitor, "monitor", Group::Talk, Takes::Nothing, "",
     R"(  monitor           print every received line until interrupted
)"},
    {LinkCommand::Download, "download", Group::Transfer, Takes::OneFile, "download needs a SCRIPT file",
     R"(  download SCRIPT   minimise the script file SCRIPT and send it to the unit
                    (as the workbench's "Send Code to Unit"); needs a unit
                    that reports script protocol version 6
)"},
    {LinkCommand::DeleteCode, "delete-code", Group::Transfer, Takes::Nothing, "",
     R"(  delete-code       delete the unit's script (as "Delete All Code on Unit"),
                    without asking
)"},
    {LinkCommand::Upgrade, "upgrade", Group::Transfer, Takes::OneFile, "upgrade needs an upgrade FILE",
     R"(  upgrade FILE      check the upgrade file FILE (*.fw) against the unit and,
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

)"},
    {LinkCommand::Status, "status", Group::Talk, Takes::Nothing, "",
     R"(  status            wait for the unit, ask for its identity and status and
                    print them, one "name: value" line each (--json: one
                    JSON object with the same names)
)"},
    {LinkCommand::Trips, "trips", Group::Talk, Takes::Nothing, "",
     R"(  trips             wait for the unit, read its trips and write them with
                    the place names of the user's coords.txt
                    ($XDG_DATA_HOME/Tarvolink/coords.txt, by default
                    ~/.local/share/Tarvolink/coords.txt)
)"},
    {LinkCommand::Settings, "settings", Group::Talk, Takes::SettingsAction, "settings needs get or apply FILE",
     R"(  settings get      wait for the unit, read every setting the console writes
                    and print them as a commented profile (an INI text; -o
                    FILE writes it to FILE; the APN password only with
                    --include-password, and then the file is private, 0600)
  settings apply FILE
                    check every value of the profile FILE (nothing is sent
                    when one is refused), show what will change, send the
                    changed settings and report what the unit accepted
                    (--dry-run: print the commands and send nothing)
)"},
};

// This is evaluated at compile time over kCommands. For example, the Transfer group is the bits of
// download, delete-code and upgrade.
constexpr CommandSet inGroup(Group group)
{
    CommandSet set = 0;
    for (const CommandEntry& entry : kCommands)
        if (entry.group == group)
            set |= bit(entry.command);
    return set;
}

// Each id's position is its bit in an OptionSet (see optionBit).
enum class OptionId {
    VirtualUnit,
    Wait,
    Timeout,
    Seconds,
    Json,
    Format,
    Output,
    IncludePassword,
    DryRun,
    Product,
    Yes,
    Unit,
    Separator,
    Help,
    Version
};
// Selects the branch of takeOption's switch: None marks a flag, and the other kinds consume a
// value.
enum class Value { None, Number, Format, File, Product, Unit };

struct OptionEntry {
    OptionId id;
    std::string_view name;   // as messages name it
    std::string_view alias;  // a second spelling, or empty
    Value value;
    // `min` and `max` are read only for Value::Number.
    int min;
    int max;
    // The commands the option belongs to. This is checked against the group in takeOption and
    // against the exact command at the end of the parse.
    CommandSet appliesTo;
    bool once;                 // given twice is an error
    std::string_view missing;  // the error without its value; empty: "NAME needs a value"
    std::string_view help;     // empty: described with its command
};

// Every bit is set, so the option fits any command.
constexpr CommandSet kAll = ~0U;
constexpr CommandSet kAsking =
    bit(LinkCommand::Send) | bit(LinkCommand::Status) | bit(LinkCommand::Trips) | bit(LinkCommand::Settings);
// The waiting set adds the transfers to the asking commands; list and monitor are in neither set.
constexpr CommandSet kWaiting = kAsking | inGroup(Group::Transfer);

// In --help order. --virtual-unit is taken out beforehand (takeLinkOptions),
// --help and -h win over everything before "--"; both are here for the help.
constexpr OptionEntry kOptions[] = {
    {OptionId::VirtualUnit, "--virtual-unit", "", Value::None, 0, 0, kAll, false, "",
     "  --virtual-unit[=FAULTS]  use the in-process virtual unit instead of USB\n"},
    {OptionId::Wait, "--wait", "", Value::Number, 0, 86400, kWaiting, false, "",
     "  --wait SECONDS    send, status, trips, settings: how long to wait for the\n"
     "                    unit (default 5)\n"},
    {OptionId::Timeout, "--timeout", "", Value::Number, 1, 3600000, kAsking, false, "",
     "  --timeout MS      send, status, trips, settings: how long to wait for each\n"
     "                    acknowledgement (default 2000)\n"},
    {OptionId::Seconds, "--seconds", "", Value::Number, 0, 31536000, bit(LinkCommand::Monitor), false, "",
     "  --seconds N       monitor: stop after N seconds (default: until SIGINT/SIGTERM)\n"},
    {OptionId::Json, "--json", "", Value::None, 0, 0, bit(LinkCommand::Status), true, "",
     "  --json            status: print a JSON object\n"},
    {OptionId::Format, "--format", "", Value::Format, 0, 0, bit(LinkCommand::Trips), true,
     "--format needs a value (csv, gpx, kml, geojson or xlsx)",
     "  --format FORMAT   trips: csv (default), gpx, kml, geojson or xlsx\n"},
    {OptionId::Output, "-o", "--output", Value::File, 0, 0, bit(LinkCommand::Trips) | bit(LinkCommand::Settings), true,
     "-o needs a FILE",
     "  -o, --output FILE trips, settings get: write to FILE (default: standard\n"
     "                    output; xlsx needs a FILE)\n"},
    {OptionId::IncludePassword, "--include-password", "", Value::None, 0, 0, bit(LinkCommand::Settings), true, "",
     "  --include-password  settings get: write the APN password as well\n"},
    {OptionId::DryRun, "--dry-run", "", Value::None, 0, 0, bit(LinkCommand::Settings), true, "",
     "  --dry-run         settings apply: print the commands, send nothing\n"},
    {OptionId::Product, "--product", "", Value::Product, 0, 0, bit(LinkCommand::Upgrade), false, "", ""},
    {OptionId::Yes, "--yes", "", Value::None, 0, 0, bit(LinkCommand::Upgrade), false, "", ""},
    {OptionId::Unit, "--unit", "", Value::Unit, 0, 0, kAll, true,
     "--unit needs a SELECTOR (bus:address, a device ID or all)",
     "  --unit SELECTOR   which unit when several are plugged in: its bus and address\n"
     "                    as list shows them (1:7), its 15-digit device ID, or all\n"
     "                    (download, upgrade, delete-code, settings apply, status\n"
     "                    --json: every unit at once)\n"},
    {OptionId::Separator, "--", "", Value::None, 0, 0, kAll, false, "",
     "  --                every later argument is a LINE, even when it starts with -\n"},
    {OptionId::Help, "--help", "-h", Value::None, 0, 0, kAll, false, "", "  -h, --help        show this text\n"},
    {OptionId::Version, "--version", "", Value::None, 0, 0, kAll, false, "", "  --version         show the version\n"},
};

using OptionSet = unsigned;  // one bit per OptionId

constexpr OptionSet optionBit(const OptionEntry& option)
{
    return 1U << static_cast<unsigned>(option.id);
}

// A linear search by exact name. It returns null for an unknown word, which the parse reports as
// an unknown command.
const CommandEntry* findCommand(std::string_view name)
{
    for (const CommandEntry& entry : kCommands)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The names of the commands of `set`, in table order.
std::vector<std::string_view> namesOf(CommandSet set)
{
    std::vector<std::string_view> names;
    for (const CommandEntry& entry : kCommands)
        if ((set & bit(entry.command)) != 0)
            names.push_back(entry.name);
    return names;
}

// "a, b and c" with `last` = " and ".
std::string joined(const std::vector<std::string_view>& names, std::string_view last)
{
    // For example, {send, status, trips} with " and " gives "send, status and trips". A single
    // name is returned alone, and no names give an empty string.
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? last : ", ";
        text += names[i];
    }
    return text;
}

// "send, status and trips".
std::string commandNames(CommandSet set)
{
    return joined(namesOf(set), " and ");
}

// Every command, the talking ones first: "list, send, ... delete-code or upgrade".
std::string everyCommand()
{
    // The table interleaves the groups (status follows upgrade), so the two groups are gathered
    // separately to list the talking ones first.
    std::vector<std::string_view> names = namesOf(inGroup(Group::Talk));
    const std::vector<std::string_view> transfers = namesOf(inGroup(Group::Transfer));
    names.insert(names.end(), transfers.begin(), transfers.end());
    return joined(names, " or ");
}

// An option as given: "--name VALUE", "--name=VALUE" or a flag.
struct GivenOption {
    std::string_view arg;
    // An unknown option is kept as well, so its error is reported once the command is known.
    const OptionEntry* option = nullptr;  // null: unknown
    std::string_view value;
    bool hasValue = false;
    bool missing = false;  // takes a value and the arguments ended
};

struct Positional {
    std::string_view text;
    // Records whether the argument came after "--", which stops a transfer's name from being read
    // as a command.
    bool afterSeparator;
};

// The option `arg` names in the parse; "--name=VALUE" only for long names.
const OptionEntry* findOption(std::string_view arg, std::string_view& value, bool& hasValue)
{
    for (const OptionEntry& option : kOptions) {
        // These four are skipped: --virtual-unit is already removed, "--" is handled by the split
        // loop, and an exact --help or --version returns before the split.
        if (option.id == OptionId::VirtualUnit || option.id == OptionId::Separator || option.id == OptionId::Help ||
            option.id == OptionId::Version)
            continue;
        for (const std::string_view name : {option.name, option.alias}) {
            if (name.empty())
                continue;
            if (arg == name)
                return &option;
            // The =VALUE form exists only for names starting with "--": "--output=f" is read, but
            // "-o=f" is an unknown option.
            if (name.starts_with("--") && arg.size() > name.size() && arg.starts_with(name) &&
                arg[name.size()] == '=') {
                // The value may be empty: "--wait=" gives an empty value, which the number check
                // then refuses.
                value = arg.substr(name.size() + 1);
                hasValue = true;
                return &option;
            }
        }
    }
    return nullptr;
}

std::string unknownOption(std::string_view arg, const CommandEntry* command)
{
    std::string error = "unknown option " + printable(arg);
    // Only a transfer names itself here; a talking command's options are refused later against the
    // exact command.
    if (command != nullptr && command->group == Group::Transfer)
        error += " for " + std::string(command->name);
    return error;
}

// Checks one given option against the command and reads its value into
// `out`; false with the one-line `error`. `seen` collects the options given.
bool takeOption(const GivenOption& given, const CommandEntry* command, LinkCommandLine& out, OptionSet& seen,
                std::string& error)
{
    const OptionEntry* option = given.option;
    // Without a command, or with a talking one, the option is first checked against the whole
    // talking group.
    const Group group = command != nullptr ? command->group : Group::Talk;
    // For example, --product with send belongs only to upgrade, which is outside the talking
    // group, so it is reported as an unknown option. --wait with list passes this check and is
    // refused at the end of the parse.
    if (option == nullptr || (option->appliesTo & inGroup(group)) == 0) {
        error = unknownOption(given.arg, command);
        return false;
    }
    const std::string name(option->name);
    // Within the transfers, for example, download --product gives "--product only applies to
    // upgrade".
    if (group == Group::Transfer && (option->appliesTo & bit(command->command)) == 0) {
        error = name + " only applies to " + commandNames(option->appliesTo & inGroup(group));
        return false;
    }
    // A talking command reports "--json=x" as an unknown option, while a transfer says the option
    // takes no value.
    if (option->value == Value::None && given.hasValue) {
        error = group == Group::Transfer ? name + " takes no value" : unknownOption(given.arg, command);
        return false;
    }
    // Applicability is settled before a missing value, so an option of the wrong command is
    // refused as such even when its value is missing.
    if (given.missing) {
        error = option->missing.empty() ? name + " needs a value" : std::string(option->missing);
        return false;
    }
    // Options not marked once may repeat, and a later value overwrites the earlier one, as with
    // two --wait options.
    if (option->once && (seen & optionBit(*option)) != 0) {
        error = name + " is given twice";
        return false;
    }
    // Every accepted option is recorded here, because the final applicability check reads this
    // set.
    seen |= optionBit(*option);

    const std::string_view value = given.value;
    switch (option->value) {
    case Value::Number: {
        // For example, "--timeout 0" is refused because the minimum is 1, and "5s" is refused for
        // its trailing text.
        const std::optional<int> number = boundedInteger(value, option->min, option->max);
        if (!number) {
            error = name + " needs a whole number from " + std::to_string(option->min) + " to " +
                    std::to_string(option->max) + ", not \"" + printable(value) + "\"";
            return false;
        }
        // Wait, Timeout and Seconds are the only Number options, so the last branch is Seconds.
        int& field = option->id == OptionId::Wait      ? out.waitSeconds
                     : option->id == OptionId::Timeout ? out.timeoutMs
                                                       : out.seconds;
        field = *number;
        return true;
    }
    case Value::Format:
        out.console.format = console::tripFormatFromName(value);
        if (!out.console.format) {
            error = "--format takes csv, gpx, kml, geojson or xlsx, not \"" + printable(value) + "\"";
            return false;
        }
        return true;
    case Value::File:
        // Only -o takes a File. "-" passes here and later counts as standard output in the xlsx
        // check.
        if (value.empty()) {
            error = "-o needs a FILE, not an empty name";
            return false;
        }
        out.console.output = std::string(value);
        return true;
    case Value::Product:
        if (value == "workbench") {
            out.transfer.product = upgrade::UpgradeProgram::Workbench;
        } else if (value == "console") {
            out.transfer.product = upgrade::UpgradeProgram::Console;
        } else {
            error = "--product is workbench or console, not \"" + printable(value) + "\"";
            return false;
        }
        return true;
    case Value::Unit: {
        UnitSelector selector;
        std::string why;
        if (parseUnitSelector(value, selector, why) != SelectorParse::Parsed) {
            // Avoids naming the option twice: "all2" gives "--unit takes bus:address ..."
            // unchanged, while "1:" gives "--unit: bus:address needs the address number".
            error = why.starts_with(name) ? printable(why) : name + ": " + printable(why);
            return false;
        }
        out.unit = selector;
        return true;
    }
    case Value::None:
        // The Value::None options that reach here are --json, --include-password, --dry-run and
        // --yes, so the last branch is --yes.
        if (option->id == OptionId::Json)
            out.console.json = true;
        else if (option->id == OptionId::IncludePassword)
            out.settings.includePassword = true;
        else if (option->id == OptionId::DryRun)
            out.settings.dryRun = true;
        else
            out.transfer.yes = true;
        return true;
    }
    return true;
}

}  // namespace

// True for the commands that work on every unit at once and so may be given --unit all: the
// transfers, settings apply, and status --json.
bool takesEveryUnit(const LinkCommandLine& cl)
{
    switch (cl.command) {
    case LinkCommand::Download:
    case LinkCommand::Upgrade:
    case LinkCommand::DeleteCode:
        return true;
    case LinkCommand::Settings:
        return cl.settings.apply;
    case LinkCommand::Status:
        return cl.console.json;
    case LinkCommand::List:
    case LinkCommand::Send:
    case LinkCommand::Monitor:
    case LinkCommand::Trips:
        break;
    }
    return false;
}

namespace {

// "get" or "apply FILE" after "settings".
bool takeSettingsAction(std::span<const Positional> rest, SettingsArgs& settings, std::string& error)
{
    if (rest.empty()) {
        error = "settings needs get or apply FILE";
        return false;
    }
    const std::string_view action = rest.front().text;
    // "get" on its own leaves the settings untouched.
    if (action == "get" && rest.size() == 1)
        return true;
    if (action == "apply" && rest.size() == 2) {
        settings.apply = true;
        settings.file = rest[1].text;
        return true;
    }
    // Each message names the first argument that does not fit. The index is in range because the
    // size checks above have failed.
    if (action == "get")
        error = "settings get takes no file, got \"" + printable(rest[1].text) + "\" (-o FILE writes one)";
    else if (action == "apply")
        error = rest.size() == 1 ? "settings apply needs a FILE"
                                 : "settings apply takes one file, got \"" + printable(rest[2].text) + "\" as well";
    else
        error = "settings takes get or apply FILE, not \"" + printable(action) + "\"";
    return false;
}

// The command's own arguments, `rest` (after its name); false with the
// one-line `error` when they do not fit.
bool takeArguments(const CommandEntry& command, std::span<const Positional> rest, LinkCommandLine& out,
                   std::string& error)
{
    const std::string name(command.name);
    switch (command.takes) {
    case Takes::Nothing:
        if (!rest.empty()) {
            // Only the first surplus argument is named.
            error = name + " takes no arguments, got \"" + printable(rest.front().text) + "\"";
            return false;
        }
        return true;
    case Takes::Lines:
        if (rest.empty()) {
            error = command.missing;
            return false;
        }
        // Every LINE is kept in order, including lines after "--" that start with "-".
        for (const Positional& line : rest)
            out.lines.emplace_back(line.text);
        return true;
    case Takes::OneFile:
        if (rest.size() != 1) {
            error = rest.empty() ? std::string(command.missing)
                                 : name + " takes one file, got \"" + printable(rest[1].text) + "\" as well";
            return false;
        }
        out.transfer.file = rest.front().text;
        return true;
    case Takes::SettingsAction:
        return takeSettingsAction(rest, out.settings, error);
    }
    return true;
}

}  // namespace

ParseOutcome parseLinkCommandLine(std::span<const std::string> args, LinkCommandLine& out, std::string& error)
{
    // A copy is made because takeLinkOptions rewrites the list in place.
    std::vector<std::string> rest(args.begin(), args.end());
    // Help and version win wherever they stand before "--", ahead of any other check:
    // "tarvolink-link bogus -h" prints the help.
    for (const auto& arg : rest) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return ParseOutcome::Help;
        if (arg == "--version")
            return ParseOutcome::Version;
    }
    // The "--" stays in the list, so the split below still sees it.
    if (!takeLinkOptions(rest, out.link, error))
        return ParseOutcome::UsageError;

    std::vector<GivenOption> options;
    std::vector<Positional> positional;
    bool afterSeparator = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string_view arg = rest[i];
        // A lone "-", or any word not starting with "-", is positional.
        if (afterSeparator || arg.size() < 2 || arg[0] != '-') {
            positional.push_back({arg, afterSeparator});
            continue;
        }
        // Only the first "--" separates; a later one is taken as a positional because
        // afterSeparator is tested first.
        if (arg == "--") {
            afterSeparator = true;
            continue;
        }
        GivenOption given;
        given.arg = arg;
        given.option = findOption(arg, given.value, given.hasValue);
        // The next argument is taken as the value whatever it looks like: "--wait --json" makes
        // "--json" the wait value, which is then refused as not a number. An unknown option never
        // takes a value.
        if (given.option != nullptr && given.option->value != Value::None && !given.hasValue) {
            if (i + 1 < rest.size()) {
                given.value = rest[++i];
                given.hasValue = true;
            } else {
                given.missing = true;
            }
        }
        options.push_back(given);
    }

    // A transfer's name after "--" is a LINE of no command.
    const CommandEntry* command = positional.empty() ? nullptr : findCommand(positional.front().text);
    // So "tarvolink-link -- download" reports an unknown command, while a talking command's name
    // after "--" is still taken.
    if (command != nullptr && command->group == Group::Transfer && positional.front().afterSeparator)
        command = nullptr;

    OptionSet seen = 0;
    // Options are checked before the command's presence, so a bad option is reported even when no
    // command was given.
    for (const GivenOption& given : options)
        if (!takeOption(given, command, out, seen, error))
            return ParseOutcome::UsageError;

    if (positional.empty()) {
        error = "no command given (" + everyCommand() + "; --help for more)";
        return ParseOutcome::UsageError;
    }
    if (command == nullptr) {
        error = "unknown command \"" + printable(positional.front().text) + "\" (" + everyCommand() + ")";
        return ParseOutcome::UsageError;
    }
    // subspan(1) leaves out the command's own name.
    if (!takeArguments(*command, std::span(positional).subspan(1), out, error))
        return ParseOutcome::UsageError;
    out.command = command->command;

    // A talking command's options are checked against it last.
    for (const OptionEntry& option : kOptions) {
        // This runs in kOptions order, so the option named is the first in the table that does not
        // fit, not the first given. For a transfer, each option was already checked against the
        // command, so this check always passes.
        if ((seen & optionBit(option)) != 0 && (option.appliesTo & bit(command->command)) == 0) {
            // For example, --wait with list gives "--wait only applies to send, status, trips and
            // settings".
            error =
                std::string(option.name) + " only applies to " + commandNames(option.appliesTo & inGroup(Group::Talk));
            return ParseOutcome::UsageError;
        }
    }
    // The get-only options can only be refused here, because takeOption ran before takeArguments
    // set the action.
    if (out.command == LinkCommand::Settings && out.settings.apply &&
        (out.console.output || out.settings.includePassword)) {
        error = std::string(out.console.output ? "-o" : "--include-password") + " only applies to settings get";
        return ParseOutcome::UsageError;
    }
    // --dry-run with settings get is refused the same way.
    if (out.command == LinkCommand::Settings && !out.settings.apply && out.settings.dryRun) {
        error = "--dry-run only applies to settings apply";
        return ParseOutcome::UsageError;
    }
    // --unit all is refused for a command that works on one unit, with the message in
    // kEveryUnitCommands.
    if (out.unit && out.unit->kind == UnitSelector::Kind::All && !takesEveryUnit(out)) {
        error = kEveryUnitCommands;
        return ParseOutcome::UsageError;
    }
    // "-o -" counts as standard output here.
    if (out.console.format == console::TripFormat::Xlsx && (!out.console.output || *out.console.output == "-")) {
        error = "--format xlsx needs -o FILE (a spreadsheet is not written to standard output)";
        return ParseOutcome::UsageError;
    }
    // `out` may already be partly filled when a usage error is returned; only Run means every
    // check passed.
    return ParseOutcome::Run;
}

std::string linkUsage()
{
    std::string text = "Usage: tarvolink-link COMMAND [OPTIONS]\n"
                       "Talks to a Tarvolink unit on USB (or to the built-in virtual unit).\n"
                       "\n"
                       "Commands:\n";
    // The help follows the tables' order. Options with an empty help, such as --product and --yes,
    // add nothing here; upgrade's command text describes them.
    for (const CommandEntry& command : kCommands)
        text += command.help;
    text += "\nOptions (anywhere on the command line):\n";
    for (const OptionEntry& option : kOptions)
        text += option.help;
    text += R"(
Output: received lines go to standard output exactly as received. Status goes
to standard error, each line starting "tarvolink-link: ", among them
"tarvolink-link: connected VVVV:PPPP", "tarvolink-link: disconnected" and, for
send, each sent line as "tarvolink-link: -> LINE".

Exit status:
  0  list: a unit was found that can be opened; send: every LINE was
     answered "OK"; monitor: stopped by time or signal; status, trips: done;
     settings: written, or every changed setting accepted (or shown)
  1  list: units were found but none can be opened; send: a LINE was
     answered "ERROR" or not at all, or the unit went away; status, trips:
     the unit did not answer, or the output could not be written; settings:
     the profile was refused (nothing sent) or the unit refused a setting
  2  usage error; several units are present and no --unit chooses one
  3  no unit: send, status, trips, settings: none appeared within --wait;
     list: none is connected; --unit: no unit matches
)";
    return text;
}

}  // namespace tarvolink::link

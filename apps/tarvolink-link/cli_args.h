#pragma once
// Command line of tarvolink-link. Plain C++ so it can be tested and fuzzed
// without Qt. One table of commands and one of options give both the parse
// and the --help text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/link_options.h"
#include "apps/common/unit_selector.h"
#include "apps/tarvolink-link/console_args.h"
#include "upgrade/core/upgrade_header.h"

namespace tarvolink::link {

enum class LinkCommand { List, Send, Monitor, Download, DeleteCode, Upgrade, Status, Trips, Settings };

// tarvolink-link's exit statuses, the same for every command.
enum LinkExit : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitNoUnit = 3 };

struct TransferArgs {
    std::string file;  // download: the script file; upgrade: the upgrade file
    upgrade::UpgradeProgram product = upgrade::UpgradeProgram::Workbench;  // upgrade: whose file check
    bool yes = false;                                                      // upgrade: go ahead without asking
};

// settings get [-o FILE] [--include-password] | settings apply FILE [--dry-run]
struct SettingsArgs {
    bool apply = false;            // apply a profile (else get one)
    std::string file;              // apply: the profile
    bool includePassword = false;  // get: write the APN password too
    bool dryRun = false;           // apply: show the commands, send nothing
};

struct LinkCommandLine {
    LinkCommand command = LinkCommand::List;
    LinkOptions link;
    std::vector<std::string> lines;  // send: the lines, in order
    int waitSeconds = 5;             // all but list and monitor: how long to wait for the unit
    int timeoutMs = 2000;            // send, status, trips: how long to wait for each acknowledgement
    int seconds = -1;                // monitor: run time; -1 until interrupted
    TransferArgs transfer;           // download, delete-code, upgrade
    ConsoleOptions console;          // status, trips; settings get: -o
    SettingsArgs settings;           // settings
    // --unit: which of several units; none given: the only one present
    std::optional<UnitSelector> unit;
};

// Whether `cl`'s command runs on several units at once (--unit all):
// download, upgrade, delete-code, settings apply and status --json.
[[nodiscard]] bool takesEveryUnit(const LinkCommandLine& cl);
inline constexpr std::string_view kEveryUnitCommands =
    "--unit all only applies to download, upgrade, delete-code, settings apply and status --json";

enum class ParseOutcome { Run, Help, Version, UsageError };

// `args` excludes the program name. On UsageError `error` holds one line.
[[nodiscard]] ParseOutcome parseLinkCommandLine(std::span<const std::string> args, LinkCommandLine& out,
                                                std::string& error);

// The --help text.
std::string linkUsage();

}  // namespace tarvolink::link

#pragma once
// Command line of tarvolink-link's transfer commands: download, delete-code
// and upgrade. Plain C++ like the rest of the command line.
//
//   download SCRIPT [--wait SECONDS]
//   delete-code [--wait SECONDS]
//   upgrade FILE [--product workbench|console] [--yes] [--wait SECONDS]

#include <optional>
#include <span>
#include <string>

#include "upgrade/core/upgrade_header.h"

namespace tarvolink::link {

enum class ParseOutcome;
struct LinkCommandLine;

struct TransferArgs {
    std::string file;  // download: the script file; upgrade: the upgrade file
    upgrade::UpgradeProgram product = upgrade::UpgradeProgram::Workbench;  // upgrade: whose file check
    bool yes = false;                                                      // upgrade: go ahead without asking
};

// When the command word (the first argument that is neither an option nor
// an option's value) is a transfer command, parses `args` (the link options
// already taken out) into `out` and returns the outcome; otherwise returns
// nothing and leaves `out` alone.
std::optional<ParseOutcome> parseTransferCommand(std::span<const std::string> args, LinkCommandLine& out,
                                                 std::string& error);

// The lines the --help text gives these commands.
const char* transferUsage();

}  // namespace tarvolink::link

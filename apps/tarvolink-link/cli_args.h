#pragma once
// Command line of tarvolink-link. Plain C++ so it can be tested and fuzzed
// without Qt.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/link_options.h"
#include "apps/tarvolink-link/console_args.h"
#include "apps/tarvolink-link/transfer_args.h"

namespace tarvolink::link {

enum class LinkCommand { List, Send, Monitor, Download, DeleteCode, Upgrade, Status, Trips };

struct LinkCommandLine {
    LinkCommand command = LinkCommand::List;
    LinkOptions link;
    std::vector<std::string> lines;  // send: the lines, in order
    int waitSeconds = 5;             // send: how long to wait for the unit
    int timeoutMs = 2000;            // send: how long to wait for each acknowledgement
    int seconds = -1;                // monitor: run time; -1 until interrupted
    TransferArgs transfer;           // download, delete-code, upgrade
    ConsoleOptions console;          // status, trips
};

enum class ParseOutcome { Run, Help, UsageError };

// `args` excludes the program name. On UsageError `error` holds one line.
[[nodiscard]] ParseOutcome parseLinkCommandLine(std::span<const std::string> args, LinkCommandLine& out,
                                                std::string& error);

// The value of --wait, the same rule for every command: whole seconds from
// 0 to 86400; nullopt with a one-line `error` otherwise.
[[nodiscard]] std::optional<int> parseWaitSeconds(std::string_view text, std::string& error);

// The --help text.
std::string linkUsage();

}  // namespace tarvolink::link

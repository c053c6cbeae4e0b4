// tarvolink-script: minimise, build and run unit scripts without a window.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/common/version.h"
#include "apps/tarvolink-script/script_command_line.h"
#include "apps/tarvolink-script/script_runner.h"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << tarvolink::script::usage() << "       tarvolink-script --version\n"
                  << "WAIT sleeps for real: at most 10 s per WAIT and 60 s per run in all.\n";
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << tarvolink::versionLine("tarvolink-script");
        return 0;
    }
    const auto parsed = tarvolink::script::parseCommandLine(args);
    if (!parsed.command) {
        std::cerr << "tarvolink-script: " << parsed.error << " (see --help)\n";
        return tarvolink::script::kUsageError;
    }
    // A debug client that goes away must not end the session by a signal.
    if (parsed.command->mode == tarvolink::script::Mode::Dap)
        std::signal(SIGPIPE, SIG_IGN);
    return tarvolink::script::executeCommand(*parsed.command, std::cout, std::cerr);
}

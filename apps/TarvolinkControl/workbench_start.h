#pragma once
// Start-up of the workbench: options, windows in their order, the link.

#include <string>
#include <vector>

#include "apps/common/link_options.h"

namespace tarvolink::control {

struct StartOptions {
    link::LinkOptions link;
    std::string scriptFile;       // opened at start when given
    bool startDebugging = false;  // --debug: start a debugging run at once
    std::string screenshot;       // --screenshot=PNG: grab the window, then quit
    int screenshotDelayMs = 1500;
    std::string simulateSms;  // --simulate-sms=TEXT: one simulated SMS after the start
    std::string section;      // --section=NAME: the section shown at start (STARTUP, TIMER, ... ACC)
    int breakpointLine = 0;   // --breakpoint=LINE: a breakpoint on that line (1-based) of the section shown
    bool help = false;        // --help, -h: print startUsage() and exit
    bool version = false;     // --version: print the version and exit
};

// Reads the command line (without the program name). False with a one-line
// `error` for an unknown option or a second script file.
bool parseStartOptions(std::vector<std::string> args, StartOptions& options, std::string& error);

// The --help text.
std::string startUsage();

}  // namespace tarvolink::control

/*
 * Turns the workbench's command line into StartOptions and supplies its help text.
 * parseStartOptions first hands args to takeLinkOptions, then walks what is left once, in order.
 * After a bare "--", every argument counts as the script file, so a file whose name starts with
 * "-" can still be opened. Help and version only set flags, which main() checks after a successful
 * parse, so a bad argument anywhere outweighs --help.
 */
#include "apps/TarvolinkControl/workbench_start.h"

#include <charconv>

namespace tarvolink::control {

bool parseStartOptions(std::vector<std::string> args, StartOptions& options, std::string& error)
{
    // Runs before the loop on the same args vector, so the loop below checks whatever
    // takeLinkOptions leaves in it.
    if (!link::takeLinkOptions(args, options.link, error))
        return false;
    bool positionalOnly = false;
    for (const std::string& arg : args) {
        if (!positionalOnly && arg == "--") {
            positionalOnly = true;
        } else if (!positionalOnly && (arg == "--help" || arg == "-h")) {
            options.help = true;
        } else if (!positionalOnly && arg == "--version") {
            options.version = true;
        } else if (!positionalOnly && arg == "--debug") {
            options.startDebugging = true;
        } else if (!positionalOnly && arg.starts_with("--screenshot=")) {
            // 13 is the length of "--screenshot=". rfind takes the last comma, so "a,b.png,200"
            // gives the file "a,b.png" and 200 ms, while a plain "a,b.png" is refused because
            // "b.png" is not a number.
            std::string value = arg.substr(13);
            if (const auto comma = value.rfind(','); comma != std::string::npos) {
                int delay = 0;
                const char* first = value.data() + comma + 1;
                const char* last = value.data() + value.size();
                // A trailing non-digit, as in "200ms", leaves ptr short of last and is refused;
                // "-5" parses but fails the sign check.
                if (std::from_chars(first, last, delay).ptr != last || delay < 0) {
                    error = "--screenshot=PNG[,MS]: MS must be a number of milliseconds";
                    return false;
                }
                options.screenshotDelayMs = delay;
                value.resize(comma);
            }
            // Without a comma the whole value is the file and the delay keeps its 1500 ms default;
            // an empty value leaves screenshot empty, which main() treats as no screenshot.
            options.screenshot = value;
        } else if (!positionalOnly && arg.starts_with("--simulate-sms=")) {
            // 15 and 10 are the prefix lengths; the text after "=" is kept as it stands, and an
            // empty value acts as if the option were not given.
            options.simulateSms = arg.substr(15);
        } else if (!positionalOnly && arg.starts_with("--section=")) {
            options.section = arg.substr(10);
        } else if (!positionalOnly && arg.starts_with("--breakpoint=")) {
            const char* first = arg.data() + 13;
            const char* last = arg.data() + arg.size();
            int line = 0;
            // Same whole-text rule as the delay; the line stays 1-based here, and main() subtracts
            // one for the editor.
            if (std::from_chars(first, last, line).ptr != last || line < 1) {
                error = "--breakpoint=LINE: LINE must be a line number from 1";
                return false;
            }
            options.breakpointLine = line;
        } else if (!positionalOnly && arg.starts_with("-")) {
            error = "unknown option " + link::printable(arg);
            return false;
        } else if (options.scriptFile.empty()) {
            options.scriptFile = arg;
        } else {
            error = "only one script file can be opened";
            return false;
        }
    }
    return true;
}

std::string startUsage()
{
    // Ends in a newline because main() writes it with fputs exactly as returned.
    return "usage: TarvolinkControl [OPTION]... [SCRIPT]\n"
           "The script workbench of the Tarvolink unit; SCRIPT is a script file to open.\n"
           "  --virtual-unit[=FAULTS]  talk to the built-in virtual unit instead of a unit on USB\n"
           "                           (count=N: N units; see the manual for FAULTS)\n"
           "  --section=NAME           show that section at start (STARTUP, TIMER, CALL, SMS, ACC,\n"
           "                           USSD, GPRS)\n"
           "  --debug                  start a debugging run at once\n"
           "  --breakpoint=LINE        a breakpoint on LINE of the section shown\n"
           "  --simulate-sms=TEXT      simulate one incoming SMS after the start\n"
           "  --screenshot=PNG[,MS]    save a picture of the window after MS milliseconds\n"
           "                           (default 1500), then exit\n"
           "  -h, --help               show this text\n"
           "  --version                show the version\n"
           "Exit status: 0 after a normal end, 1 when no display can be opened, 2 for a usage error.\n";
}

}  // namespace tarvolink::control

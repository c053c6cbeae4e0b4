#pragma once
// Executes a parsed tarvolink-script command line: minimise, image, run or dap,
// with the workbench's own minimiser, engine and simulation. Output goes to
// the given streams so tests can run it in-process.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "apps/tarvolink-script/script_command_line.h"
#include "workbench/core/script_file.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulation.h"

namespace tarvolink::script {

// Exit statuses of the command.
enum ExitStatus : int { kSucceeded = 0, kScriptError = 1, kUsageError = 2 };

// WAIT sleeps for real, within these bounds, so a script can never hang the
// runner: one WAIT sleeps at most kMaxSingleWait, and once a run has slept
// kMaxTotalWait in all, further WAITs return at once.
inline constexpr std::chrono::milliseconds kMaxSingleWait{10'000};
inline constexpr std::chrono::milliseconds kMaxTotalWait{60'000};

// How long one WAIT sleeps within those bounds, counting it against the run.
class WaitBudget {
public:
    [[nodiscard]] std::chrono::milliseconds grant(uint32_t ms);

private:
    std::chrono::milliseconds waited_{0};
};

// The host of a run's steps: notes error reports and may end the run
// between section runs (a debugger's stop).
class StepsHost : public workbench::SessionHost {
public:
    void stopDebugging() override { errorReported_ = true; }
    bool sawError() const { return errorReported_; }
    // Asked before each section run of the steps; false ends the run there.
    virtual bool goOn() { return true; }

private:
    bool errorReported_ = false;
};

enum class StepsOutcome { Finished, ScriptError, Stopped };

// The file of a "run" command line, read and minimised quietly, with the
// names of --set and --string checked against it; empty with the one-line
// reason otherwise.
[[nodiscard]] std::optional<workbench::SectionTexts> loadRunScript(const CommandLine& command, std::string& error);

// What "run" does once the script is loaded (session.setSections): seeds
// the generator, starts the program, sets the clock from local time and
// performs the steps in order, until the end, a script error or a stop.
[[nodiscard]] StepsOutcome runSteps(const CommandLine& command, workbench::ScriptSession& session,
                                    workbench::Simulation& simulation, StepsHost& host);

// "--vars": every named variable, one "NAME=value" line each, numbers first.
void printVariables(const workbench::ScriptSession& session, std::ostream& out);

// A line break inside a string value shows as the two characters \n.
std::string escapeLineBreaks(std::string_view text);

[[nodiscard]] int executeCommand(const CommandLine& command, std::ostream& out, std::ostream& err);

}  // namespace tarvolink::script

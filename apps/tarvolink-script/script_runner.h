#pragma once
// Executes a parsed tarvolink-script command line: minimise, image or run,
// with the workbench's own minimiser, engine and simulation. Output goes to
// the given streams so tests can run it in-process.

#include <chrono>
#include <ostream>

#include "apps/tarvolink-script/script_command_line.h"

namespace tarvolink::script {

// Exit statuses of the command.
enum ExitStatus : int { kSucceeded = 0, kScriptError = 1, kUsageError = 2 };

// WAIT sleeps for real, within these bounds, so a script can never hang the
// runner: one WAIT sleeps at most kMaxSingleWait, and once a run has slept
// kMaxTotalWait in all, further WAITs return at once.
inline constexpr std::chrono::milliseconds kMaxSingleWait{10'000};
inline constexpr std::chrono::milliseconds kMaxTotalWait{60'000};

[[nodiscard]] int executeCommand(const CommandLine& command, std::ostream& out, std::ostream& err);

}  // namespace tarvolink::script

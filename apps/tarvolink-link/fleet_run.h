#pragma once
// tarvolink-link's fleet runs: one command (download, upgrade, settings apply,
// delete-code, status --json) on several units at once, one worker per unit
// with its own link.

#include <cstdio>
#include <functional>
#include <vector>

#include "apps/tarvolink-link/fleet_report.h"
#include "devicelink/core/unit_list.h"

namespace tarvolink::link {

class UnitSource;
struct LinkCommandLine;

// Runs `cl`'s command on every unit of `units` in parallel, each in a thread
// of its own with a link of its own, and prints one result line per unit and
// a summary; kExitFailed when any unit failed. `interrupted` (asked on the
// calling thread) cancels every worker. An upgrade needs --yes: without it
// nothing is sent to any unit (kExitUsage), as no worker may ask.
int runFleet(UnitSource& source, const std::vector<PresentUnit>& units, const LinkCommandLine& cl,
             const std::function<bool()>& interrupted);

// Where a fleet run writes: progress and messages to `err`, results to `out`;
// `terminal` when `err` is one (the progress block is rewritten in place).
struct FleetStreams {
    FILE* out = stdout;
    FILE* err = stderr;
    bool terminal = false;
    // Once the results are out, a link may still wait for its reader's read
    // (up to its time-out): true ends the process then, as the single-unit
    // program does, rather than wait.
    bool endProcessWhenLinksLinger = false;
};

// What a fleet run came to.
struct FleetEnd {
    int exitCode = 0;
    std::vector<UnitResult> units;  // in the order of the units given
    double resultsAfterS = 0;       // from the start until the results were out
};

// runFleet writing to `streams`.
FleetEnd runFleetWith(UnitSource& source, const std::vector<PresentUnit>& units, const LinkCommandLine& cl,
                      const std::function<bool()>& interrupted, const FleetStreams& streams);

}  // namespace tarvolink::link

#pragma once
// tarvolink-link's fleet runs: one command (download, upgrade, settings apply,
// delete-code, status --json) on several units at once, one worker per unit
// with its own link.

#include <functional>
#include <vector>

#include "devicelink/core/unit_list.h"

namespace tarvolink::link {

class UnitSource;
struct LinkCommandLine;

// Runs `cl`'s command on every unit of `units` in parallel and prints one
// result line per unit and a summary; kExitFailed when any unit failed.
int runFleet(UnitSource& source, const std::vector<PresentUnit>& units, const LinkCommandLine& cl,
             const std::function<bool()>& interrupted);

}  // namespace tarvolink::link

#pragma once
// Options of tarvolink-link's console commands: "status [--json]" and
// "trips [--format csv|gpx|kml|xlsx] [-o FILE]". Plain C++.

#include <optional>
#include <string>
#include <vector>

#include "console/export/trip_export.h"

namespace tarvolink::link {

struct ConsoleOptions {
    bool json = false;                          // status: a JSON object
    std::optional<console::TripFormat> format;  // trips: csv when not given
    std::optional<std::string> output;          // trips: the file; standard output when not given
};

// Takes "--json", "--format F", "--format=F", "-o FILE", "--output FILE" and
// "--output=FILE" out of `args` (up to a lone "--"). False with a one-line
// `error` for a missing or unknown value or an option given twice.
bool takeConsoleOptions(std::vector<std::string>& args, ConsoleOptions& options, std::string& error);

// The format trips writes: --format when given, else the one the -o FILE's
// extension names (.csv .gpx .kml .xlsx, any letter case), else CSV (also for
// standard output and for any other extension).
console::TripFormat tripsFormat(const ConsoleOptions& options);

// Whether the options fit `command` ("status", "trips" or any other command
// name); false with a one-line `error` otherwise.
bool checkConsoleOptions(const std::string& command, const ConsoleOptions& options, std::string& error);

}  // namespace tarvolink::link

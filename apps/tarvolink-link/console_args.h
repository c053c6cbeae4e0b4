#pragma once
// Options of tarvolink-link's console commands: "status [--json]" and
// "trips [--format csv|gpx|kml|xlsx] [-o FILE]". Plain C++.

#include <optional>
#include <string>

#include "console/export/trip_export.h"

namespace tarvolink::link {

struct ConsoleOptions {
    bool json = false;                          // status: a JSON object
    std::optional<console::TripFormat> format;  // trips: csv when not given
    std::optional<std::string> output;          // trips: the file; standard output when not given
};

// The format trips writes: --format when given, else the one the -o FILE's
// extension names (.csv .gpx .kml .xlsx, any letter case), else CSV (also for
// standard output and for any other extension).
console::TripFormat tripsFormat(const ConsoleOptions& options);

}  // namespace tarvolink::link

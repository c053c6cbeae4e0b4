#pragma once
// The unit's trip list and the commands that read and empty it.

#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/unit_text.h"

namespace tarvolink::link {

// One trip as the unit stores it; all texts exactly as they go on the line.
struct UnitTrip {
    std::string date;   // dd/mm/yy
    std::string start;  // hh:mm
    std::string end;    // hh:mm
    std::string startLat, startLon, endLat, endLon;
    std::string distanceKm;
    std::string maxSpeedKmh;
    // When set, the record exactly as sent after "+TRIPS," (index first; "*"
    // as the index stands for the trip's place in the list), and the fields
    // above are not used.
    std::string raw = {};
};

// `count` made-up trips around town, indices 0 to count - 1, newest last.
std::vector<UnitTrip> madeUpTrips(int count);

// A handful of trips around one town; several start or end within 100 m of
// one another so that one named place covers them.
std::vector<UnitTrip> sampleTrips();

// "AT+TRIPS" (a "+TRIPS," line a trip, then "OK") and "AT+DELETE_ALL_TRIPS".
[[nodiscard]] unittext::Handled answerTrips(std::string_view line, std::vector<UnitTrip>& trips,
                                            std::vector<std::string>& out);

}  // namespace tarvolink::link

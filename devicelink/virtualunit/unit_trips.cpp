/*
 * Builds the unit's trip lists and answers its two trip commands. sampleTrips returns a fixed set
 * of records, madeUpTrips generates any number of them from the waypoints of townRoute, and
 * answerTrips turns a trip vector into "+TRIPS," reply lines or empties it, adding "OK" after
 * either. Every field is stored as finished text, so answering only joins strings and never
 * formats numbers.
 */
#include "devicelink/virtualunit/unit_trips.h"

#include <algorithm>
#include <cstdio>

#include "devicelink/virtualunit/unit_drive.h"

namespace tarvolink::link {

using namespace unittext;

std::vector<UnitTrip> sampleTrips()
{
    // Home is near 58.3776,26.7290; Office near 58.3654,26.6941; Shop near
    // 58.3861,26.7429. Every visit lands within about 60 m of the place.
    return {
        {"07/12/26", "07:42", "07:58", "58.377600", "26.729000", "58.365420", "26.694130", "3.9", "62"},
        {"07/12/26", "17:05", "17:21", "58.365480", "26.694210", "58.377910", "26.729450", "4.1", "58"},
        {"08/12/26", "09:10", "09:18", "58.377350", "26.728620", "58.386050", "26.742900", "1.7", "44"},
        {"08/12/26", "09:47", "09:55", "58.386120", "26.742760", "58.377700", "26.729400", "1.8", "47"},
        {"09/12/26", "13:30", "13:52", "58.377600", "26.729000", "58.357900", "26.811400", "6.2", "71"},
        {"09/12/26", "15:15", "15:40", "58.358000", "26.811000", "58.365000", "26.694800", "8.3", "78"},
    };
}

std::vector<UnitTrip> madeUpTrips(int count)
{
    std::vector<UnitTrip> trips;
    // A negative count reserves nothing, and the loop below then runs zero times.
    trips.reserve(static_cast<size_t>(std::max(count, 0)));
    const std::span<const Waypoint> route = townRoute();
    // Indices wrap modulo route.size() - 1, so the last waypoint of townRoute is never picked.
    const int kPlaces = static_cast<int>(route.size()) - 1;
    for (int i = 0; i < count; ++i) {
        // Two trips a day, counting back from the end of 2026.
        const int dayBack = (count - 1 - i) / 2;
        // Each month counts 28 days and a year 336. With count 4, trips 0 and 1 get dayBack 1
        // (27/12/26) and trips 2 and 3 get dayBack 0 (28/12/26). dayBack 28 gives 28/11/26.
        const int day = 28 - dayBack % 28, month = 12 - dayBack / 28 % 12, year = 26 - dayBack / 336;
        char date[16], start[8], end[8];
        // This keeps the year at two digits even when it goes below zero for large counts: -1
        // prints as 99.
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", day, month, ((year % 100) + 100) % 100);
        // Even trips start near 07:30 and odd ones near 17:00, shifted by (7i mod 40) minutes. For
        // example, i = 1 starts at 17:07, lasts 6 + 11 = 17 minutes and ends at 17:24. The end
        // hour wraps past midnight.
        const int startMinute = (i % 2 == 0 ? 7 * 60 + 30 : 17 * 60) + i * 7 % 40;
        const int minutes = 6 + i * 11 % 30;
        std::snprintf(start, sizeof start, "%02d:%02d", startMinute / 60, startMinute % 60);
        std::snprintf(end, sizeof end, "%02d:%02d", (startMinute + minutes) / 60 % 24, (startMinute + minutes) % 60);
        const Waypoint& a = route[static_cast<size_t>(i % kPlaces)];
        // The offset grows by one after each full pass over the places. When (1 + i / kPlaces) is
        // a multiple of kPlaces, b is the same waypoint as a, and the 0.4 floor below still gives
        // the trip a distance.
        const Waypoint& b = route[static_cast<size_t>((i + 1 + i / kPlaces) % kPlaces)];
        const double km = std::max(legKm(a, b) * 1.3, 0.4);
        trips.push_back({date, start, end, fixed(a.lat, 6), fixed(a.lon, 6), fixed(b.lat, 6), fixed(b.lon, 6),
                         fixed(km, 1), std::to_string(30 + i * 13 % 60)});
    }
    return trips;
}

Handled answerTrips(std::string_view line, std::vector<UnitTrip>& trips, std::vector<std::string>& out)
{
    // Only the exact command text matches, with no spaces or lower case.
    if (line == "AT+TRIPS") {
        for (size_t i = 0; i < trips.size(); ++i) {
            const UnitTrip& t = trips[i];
            // Without raw text, the record is built from the fields, with its list position as the
            // index.
            if (t.raw.empty()) {
                out.push_back(csv("+TRIPS", {std::to_string(i), t.date, t.start, t.end, t.startLat, t.startLon,
                                             t.endLat, t.endLon, t.distanceKm, t.maxSpeedKmh}));
            } else if (t.raw == "*" || t.raw.starts_with("*,")) {
                // A leading "*" is replaced by the list position: raw "*,01/01/26" at position 3
                // is sent as "+TRIPS,3,01/01/26".
                out.push_back(cat({"+TRIPS,", std::to_string(i), std::string_view(t.raw).substr(1)}));
            } else {
                out.push_back(cat({"+TRIPS,", t.raw}));
            }
        }
        // "OK" also follows an empty list, so the reply is then just "OK".
        out.emplace_back(kOk);
        return Handled::Yes;
    }
    if (line == "AT+DELETE_ALL_TRIPS") {
        trips.clear();
        out.emplace_back(kOk);
        return Handled::Yes;
    }
    // Any other line is handed back unanswered, for other handlers to try.
    return Handled::No;
}

}  // namespace tarvolink::link

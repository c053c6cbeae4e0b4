#pragma once
// What a click on the map hits: the trips whose start or end point lies near
// the clicked pixel, and the points of one trip for highlighting it.

#include <optional>
#include <string>
#include <vector>

#include "console/core/web_mercator.h"

namespace tarvolink::console {
class TripTable;
}

namespace tarvolink::console::map {

// A trip row's start and end, each empty when its raw coordinate is unusable,
// with their labels: the row's place cells (the user's name for the place, or
// the coordinate as sent).
struct TripPoints {
    int row = 0;  // the trip table's row (1 the first trip)
    std::optional<LatLon> start;
    std::optional<LatLon> end;
    std::string startLabel;
    std::string endLabel;
};

// The trip rows with at least one usable point, in row order.
std::vector<TripPoints> tripPointsOf(const TripTable& table);
// One row's points; empty for the header, a row out of range or one without
// any usable point.
std::optional<TripPoints> tripPointsOfRow(const TripTable& table, int row);

// Every usable start and end point, in row order: what "fit all trips" shows.
std::vector<LatLon> tripPositions(const std::vector<TripPoints>& trips);

enum class TripEnd { Start, End };

struct TripHit {
    int row = 0;
    TripEnd end = TripEnd::Start;  // the nearer of the row's points
    double distancePixels = 0;
};

// The rows with a start or end point within `radiusPixels` of the view pixel
// (x, y), one hit a row, nearest first (equal distances in row order).
std::vector<TripHit> tripsAt(const std::vector<TripPoints>& trips, const MapView& view, double x, double y,
                             double radiusPixels);

}  // namespace tarvolink::console::map

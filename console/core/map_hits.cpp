/*
 * Turns trip table rows into map points and finds which trips lie near a clicked pixel.
 * tripPointsOf collects each row's parsed start and end with their place labels. tripPositions
 * flattens those points for fitting the view, and tripsAt projects each one through the MapView
 * and ranks the rows by pixel distance.
 */
#include "console/core/map_hits.h"

#include <algorithm>
#include <cmath>

#include "console/core/trip_table.h"

namespace tarvolink::console::map {

std::optional<TripPoints> tripPointsOfRow(const TripTable& table, int row)
{
    // Row 0 is the header, so trips run from 1 to rowCount() - 1.
    if (row < 1 || row >= table.rowCount())
        return std::nullopt;
    TripPoints points{row, positionOf(table.cell(row, kColStartRaw)), positionOf(table.cell(row, kColEndRaw)),
                      table.cell(row, kColStartPlace), table.cell(row, kColEndPlace)};
    if (!points.start && !points.end)
        return std::nullopt;
    return points;
}

std::vector<TripPoints> tripPointsOf(const TripTable& table)
{
    std::vector<TripPoints> trips;
    for (int r = 1; r < table.rowCount(); ++r)
        if (std::optional<TripPoints> points = tripPointsOfRow(table, r))
            trips.push_back(*points);
    return trips;
}

std::vector<LatLon> tripPositions(const std::vector<TripPoints>& trips)
{
    std::vector<LatLon> positions;
    for (const TripPoints& trip : trips)
        for (const std::optional<LatLon>& point : {trip.start, trip.end})
            if (point)
                positions.push_back(*point);
    return positions;
}

std::vector<TripHit> tripsAt(const std::vector<TripPoints>& trips, const MapView& view, double x, double y,
                             double radiusPixels)
{
    std::vector<TripHit> hits;
    for (const TripPoints& trip : trips) {
        std::optional<TripHit> nearest;
        // Keeps the nearer of the row's two points within the radius. On a tie the start wins,
        // since only a strictly smaller distance replaces it: radius 10 with the start 4 px away
        // and the end 7 px away gives one hit, Start at 4.
        for (const auto& [point, end] : {std::pair{trip.start, TripEnd::Start}, std::pair{trip.end, TripEnd::End}}) {
            if (!point)
                continue;
            const ViewPoint at = view.toView(*point);
            const double distance = std::hypot(at.x - x, at.y - y);
            if (distance <= radiusPixels && (!nearest || distance < nearest->distancePixels))
                nearest = TripHit{trip.row, end, distance};
        }
        if (nearest)
            hits.push_back(*nearest);
    }
    // Hits arrive in row order, so the stable sort leaves equal distances in that order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const TripHit& a, const TripHit& b) { return a.distancePixels < b.distancePixels; });
    return hits;
}

}  // namespace tarvolink::console::map

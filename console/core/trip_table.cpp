#include "console/core/trip_table.h"

#include "console/core/coord_names.h"

namespace tarvolink::console {

const TripRow kTripHeader = {"Date", "Start", "End", "Start coordinates", "End coordinates", "Max Speed", "Distance",
                             "", ""};

std::optional<TripRecord> parseTripRecord(std::string_view) { return {}; }
TripTable::TripTable() { clear(); }
bool TripTable::applyRecordLine(std::string_view, const CoordNameStore&) { return false; }
void TripTable::applyRecord(const TripRecord&, const CoordNameStore&) {}
void TripTable::showTrips() { setRowCount(2); }
void TripTable::clear()
{
    rows_.assign(2, TripRow{});
    rows_[0] = kTripHeader;
    lookedUp_.assign(2, {});
}
void TripTable::nameNewRows(const CoordNameStore&) {}
void TripTable::nameAllRows(const CoordNameStore&) {}
std::string_view TripTable::rawCoordinateAt(int, int) const { return {}; }
void TripTable::setRowCount(int count)
{
    rows_.resize(static_cast<size_t>(count));
    lookedUp_.resize(static_cast<size_t>(count));
}
std::array<int, kTripColumns> tripColumnWidths(int) noexcept { return {}; }

}  // namespace tarvolink::console

#include "console/export/trip_export.h"

#include "console/core/trip_table.h"

namespace tarvolink::console {

std::optional<TripFormat> tripFormatFromName(std::string_view) { return {}; }
std::string_view tripFormatExtension(TripFormat) noexcept { return {}; }
std::string defaultExportFileName(TripFormat, std::string_view) { return {}; }
std::string tripsCsv(const TripTable&) { return {}; }
std::string tripsGpx(const TripTable&) { return {}; }
std::string tripsKml(const TripTable&) { return {}; }
bool exportTrips(const TripTable&, TripFormat, const std::filesystem::path&, std::string& error)
{
    error = "not built yet";
    return false;
}

}  // namespace tarvolink::console

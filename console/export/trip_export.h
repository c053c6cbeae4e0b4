#pragma once
// Writes the trip list to a file: a spreadsheet (.xlsx), CSV (RFC 4180),
// GPX 1.1 (a route from start to end point a trip), KML or GeoJSON (RFC 7946).
// The rows are those of the trip table as the grid shows them, place names
// included.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolink::console {

class TripTable;

enum class TripFormat { Xlsx, Csv, Gpx, Kml, GeoJson };

// "xlsx", "csv", "gpx", "kml", "geojson" (any letter case); empty for anything
// else.
std::optional<TripFormat> tripFormatFromName(std::string_view name);
// The file extension without the dot, "xlsx".
std::string_view tripFormatExtension(TripFormat format) noexcept;
// The suggested file name: "Tarvolink Trips YYYY-MM-DD.<ext>" for `isoDate`.
std::string defaultExportFileName(TripFormat format, std::string_view isoDate);

inline constexpr std::string_view kTripSheetName = "Tarvolink Trips";

// The text formats as text, rows 0 (header) to the last, the seven shown
// columns. CSV ends every record with CR LF and quotes fields that need it.
std::string tripsCsv(const TripTable& table);
// One <rte> a trip row with two <rtept>s (start and end) named by the place
// cells; trips whose raw coordinates do not parse are left out.
std::string tripsGpx(const TripTable& table);
// One Placemark with a LineString a trip, start and end as its ends.
std::string tripsKml(const TripTable& table);
// A FeatureCollection: a trip is a LineString feature from its start to its
// end point, with the grid's columns (and the times and duration read from
// them) as properties, followed by a Point feature for each end ("trip",
// "role": "start" or "end", "name"). Coordinates are [longitude, latitude].
std::string tripsGeoJson(const TripTable& table);
// The file's text in a text format; empty for xlsx.
std::string tripsText(const TripTable& table, TripFormat format);

// Trip rows `format` leaves out: for GPX, KML and GeoJSON the trips whose
// start or end has no usable coordinate; 0 for CSV and xlsx, which hold every
// row.
int tripsLeftOut(const TripTable& table, TripFormat format);
// "1 trip has no coordinates and was left out." / "N trips have ...".
std::string tripsLeftOutNote(int count);

// Writes the table to `file` in `format`. The file is written completely
// under a temporary name beside it and then put in place. False with a
// one-line `error` ("cannot write /x/y.csv: Permission denied"); when written,
// `leftOut` is tripsLeftOut(table, format).
[[nodiscard]] bool exportTrips(const TripTable& table, TripFormat format, const std::filesystem::path& file,
                               std::string& error, int& leftOut);
[[nodiscard]] bool exportTrips(const TripTable& table, TripFormat format, const std::filesystem::path& file,
                               std::string& error);

}  // namespace tarvolink::console

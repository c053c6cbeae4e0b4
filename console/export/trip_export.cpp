/*
 * Exports the trip grid as a spreadsheet (through libxlsxwriter) or as CSV, GPX, KML or GeoJSON
 * text. The three map formats share tripsOf: it takes each non-empty row from row 1 on, reads its
 * raw start and end coordinates with map::positionOf, turns the date and clock cells into
 * xsd:dateTime texts, and skips rows without both positions. CSV and the map formats are built
 * whole in memory by tripsText and written with replaceFileContents. The spreadsheet is written to
 * a temporary path and then moved over the chosen file. The overload with `leftOut` runs the
 * export first and then reads the table again to count the skipped rows.
 */
#include "console/export/trip_export.h"

#include <xlsxwriter.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "console/core/coord_names.h"
#include "console/core/safe_file.h"
#include "console/core/trip_table.h"
#include "console/core/utf8.h"
#include "console/core/web_mercator.h"

namespace tarvolink::console {

namespace fs = std::filesystem;

namespace {

// Written as the creator attribute of the GPX root element.
constexpr std::string_view kCreator = "TarvolinkTrack";

// Each format's name, which is also its file extension.
struct FormatName {
    TripFormat format;
    std::string_view name;
};
// Read both ways: tripFormatFromName matches a lowercased name against it, and tripFormatExtension
// returns the name; a format missing here would get an empty extension.
constexpr FormatName kFormatNames[] = {{TripFormat::Xlsx, "xlsx"},
                                       {TripFormat::Csv, "csv"},
                                       {TripFormat::Gpx, "gpx"},
                                       {TripFormat::Kml, "kml"},
                                       {TripFormat::GeoJson, "geojson"}};

// Column widths of the sheet in characters; 0 keeps the default.
constexpr std::array<double, kTripShownColumns> kSheetWidths = {15, 0, 0, 25, 25, 10, 10};

// ---- text for XML --------------------------------------------------------

// Appends `text` as XML character data: markup characters escaped, bytes that
// are not UTF-8 and characters XML 1.0 forbids replaced by U+FFFD.
void appendXml(std::string& out, std::string_view text)
{
    // decodeUtf8 moves i past one character or one bad byte, so start..i is the character's own
    // bytes, copied unchanged when they are allowed.
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = decodeUtf8(text, i);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Tab, LF and CR are the only control characters XML 1.0 allows; U+FFFE and U+FFFF are
            // noncharacters, and values from kInvalidUtf8 upwards stand for undecodable bytes. For
            // example, "a\x01b" comes out as "a", U+FFFD, "b".
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || c >= kInvalidUtf8)
                out += "\xEF\xBF\xBD";
            else
                out.append(text.substr(start, i - start));
        }
    }
}

std::string xml(std::string_view text)
{
    std::string out;
    appendXml(out, text);
    return out;
}

// A degree value as xsd:decimal (no exponent), at most 7 decimals.
std::string degrees(double value)
{
    // to_chars, not printf: the programs run in the user's locale, whose
    // decimal comma would break the XML number.
    char text[64];
    // Fixed notation never uses an exponent, so 1e-8 is written "0.0000000" and then trimmed to
    // "0".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 7).ptr;
    std::string s(text, end);
    while (s.ends_with('0'))
        s.pop_back();
    if (s.ends_with('.'))
        s.pop_back();
    // A tiny negative such as -0.00000001 prints as "-0.0000000", which the trimming above cuts to
    // "-0".
    if (s == "-0")
        s = "0";
    return s;
}

// ---- a trip row read for the map formats ---------------------------------

struct Place {
    double latitude = 0, longitude = 0;
    std::string name;  // the place name, or the coordinate as sent
};

struct Trip {
    int number = 0;  // 1-based, the grid row
    // Points into the table, so a Trip is usable only while that table lives and is not changed.
    const TripRow* row = nullptr;
    Place start, end;
    // Filled by dateTime; an end time is kept only when there is a start time as well.
    std::string startTime, endTime;  // xsd:dateTime, empty when unknown
};

// Fails when fewer than two characters remain at `at` or either one is not a digit; `value` is
// then left untouched.
bool twoDigits(std::string_view s, size_t at, int& value)
{
    if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return false;
    value = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// "dd/mm/yy" with "hh:mm" to "20yy-mm-ddThh:mm:00"; a day later when
// `nextDay` (a trip that ends after midnight). Empty for other texts.
std::string dateTime(std::string_view date, std::string_view time, bool nextDay)
{
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    // The date and time must be exactly "dd/mm/yy" and "hh:mm", e.g. "05/03/24" with "23:40";
    // one-digit fields such as "5/3/24" are refused.
    if (date.size() != 8 || date[2] != '/' || date[5] != '/' || !twoDigits(date, 0, day) ||
        !twoDigits(date, 3, month) || !twoDigits(date, 6, year) || time.size() != 5 || time[2] != ':' ||
        !twoDigits(time, 0, hour) || !twoDigits(time, 3, minute))
        return {};
    // The day's upper limit depends on the month and is checked below; negative values are
    // impossible, as only digits are accepted.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59)
        return {};
    // Two-digit years map to 2000..2099.
    year += 2000;
    // Gregorian rule: 2000 is a leap year, 2100 would not be.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays)
        return {};
    // The day is increased only when `nextDay` is set. For example, "31/12/24" with nextDay gives
    // day 32, which exceeds 31, so the result is the first of January 2025.
    if (nextDay && ++day > monthDays) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    char text[32];
    // The result looks like "2025-01-01T00:15:00"; the year is at most 2100, so the text fits the
    // buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, hour, minute);
    return text;
}

// On failure `place` is left unchanged; on success all three fields are set.
bool placeOf(const std::string& raw, const std::string& shown, Place& place)
{
    // The map's rule: both halves present ("," is no position), in range.
    const std::optional<map::LatLon> position = map::positionOf(raw);
    if (!position)
        return false;
    place.latitude = position->latitude;
    place.longitude = position->longitude;
    // 180 and -180 are the same meridian; -180 keeps longitudes in [-180, 180), as
    // map::wrapLongitude does.
    if (place.longitude == 180)
        place.longitude = -180;
    // Uses the raw coordinate text when the place-name cell is empty.
    place.name = shown.empty() ? raw : shown;
    return true;
}

// A row with any non-empty cell counts as a trip row, even if it has no coordinates.
bool emptyRow(const TripRow& row)
{
    for (const std::string& cell : row)
        if (!cell.empty())
            return false;
    return true;
}

// The trips of the map formats; `leftOut` counts the trip rows without a
// usable start or end (the grid's empty row is no trip).
std::vector<Trip> tripsOf(const TripTable& table, int* leftOut = nullptr)
{
    std::vector<Trip> trips;
    if (leftOut != nullptr)
        *leftOut = 0;
    // Row 0 is skipped, so the first trip has number 1, which is its grid row.
    for (int r = 1; r < table.rowCount(); ++r) {
        const TripRow& row = table.row(r);
        if (emptyRow(row))
            continue;
        Trip trip;
        trip.number = r;
        trip.row = &row;
        // Both ends are required; a row missing either one is counted as left out rather than
        // exported with one point.
        if (!placeOf(row[kColStartRaw], row[kColStartPlace], trip.start) ||
            !placeOf(row[kColEndRaw], row[kColEndPlace], trip.end)) {
            if (leftOut != nullptr)
                ++*leftOut;
            continue;
        }
        trip.startTime = dateTime(row[kColDate], row[kColStart], false);
        // The clock cells are zero-padded "hh:mm", so string order matches time order: a start of
        // "23:40" with an end of "00:15" marks a trip ending the next day.
        trip.endTime = dateTime(row[kColDate], row[kColEnd], row[kColEnd] < row[kColStart]);
        // Without a start time the end time is dropped, so durationMinutes gives no value and
        // GeoJSON writes null for both times.
        if (trip.startTime.empty())
            trip.endTime.clear();
        trips.push_back(std::move(trip));
    }
    return trips;
}

std::string tripTitle(const Trip& trip)
{
    return trip.start.name + " - " + trip.end.name;
}

std::string tripDescription(const Trip& trip)
{
    // The cells are joined as they stand: date, start-end times, distance, then "max" and the
    // maximum speed.
    const TripRow& row = *trip.row;
    return row[kColDate] + " " + row[kColStart] + "-" + row[kColEnd] + ", " + row[kColDistance] + ", max " +
           row[kColMaxSpeed];
}

// Minutes from the start to the end time of a trip whose times are known
// (over midnight when the end is earlier); empty otherwise.
std::optional<int> durationMinutes(const Trip& trip)
{
    if (trip.startTime.empty() || trip.endTime.empty())
        return std::nullopt;
    // Both are "yyyy-mm-ddThh:mm:00", checked when they were made.
    const auto minutes = [](const std::string& t) {
        // Offsets 11 and 14 are the hour and minute of "yyyy-mm-ddThh:mm:00".
        return std::stoi(t.substr(11, 2)) * 60 + std::stoi(t.substr(14, 2));
    };
    // Adding a day before the modulo keeps the result non-negative: 23:40 to 00:15 is (15 - 1420 +
    // 1440) % 1440 = 35. Equal times give 0, not 24 hours.
    return (minutes(trip.endTime) - minutes(trip.startTime) + 24 * 60) % (24 * 60);
}

// ---- JSON ------------------------------------------------------------------

// Appends `text` as a JSON string: quotes and backslashes escaped, control
// characters as \u escapes, bytes that are not UTF-8 replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = decodeUtf8(text, i);
        // Only the quote and the backslash need a backslash; other printable characters, "/"
        // included, are copied as they are.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else if (c >= kInvalidUtf8)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(start, i - start));
    }
    out += '"';
}

std::string json(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

// A string property, or null when the text is empty.
std::string jsonOrNull(std::string_view text)
{
    // An empty text becomes JSON null rather than "".
    return text.empty() ? "null" : json(text);
}

// An object's members, each value already JSON text, in order.
using JsonMembers = std::vector<std::pair<std::string_view, std::string>>;

// Names are escaped as JSON strings, but values are inserted as they are, so each must already be
// valid JSON; a size above 1 means a member follows "{" and a comma is needed.
std::string jsonObject(const JsonMembers& members)
{
    std::string out = "{";
    for (const auto& [name, value] : members) {
        if (out.size() > 1)
            out += ", ";
        appendJsonString(out, name);
        out += ": ";
        out += value;
    }
    out += '}';
    return out;
}

std::string jsonPosition(const Place& place)
{
    // GeoJSON positions list longitude first, then latitude.
    std::string out = "[";
    out += degrees(place.longitude);
    out += ", ";
    out += degrees(place.latitude);
    out += ']';
    return out;
}

// ---- CSV -------------------------------------------------------------------

void appendCsvField(std::string& out, std::string_view field)
{
    // Fields are quoted only when they hold a comma, a quote, CR or LF; inner quotes are doubled,
    // so a"b is written as "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// ---- xlsx ------------------------------------------------------------------

bool writeXlsx(const TripTable& table, const fs::path& file, std::string& error)
{
    // workbook_new returns null when the file cannot be created; nothing else is written in that
    // case.
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (workbook == nullptr) {
        error = "cannot create the spreadsheet " + file.string();
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, std::string(kTripSheetName).c_str());
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    // Column A holds text whatever it looks like (a date): its cells are
    // strings in the Text number format "@", so a spreadsheet keeps them as
    // typed, also when they are edited.
    lxw_format* text = workbook_add_format(workbook);
    format_set_num_format_index(text, 49);  // built-in "@", Text
    lxw_format* boldText = workbook_add_format(workbook);
    format_set_bold(boldText);
    format_set_num_format_index(boldText, 49);

    // Each later step runs only while `result` is still LXW_NO_ERROR, so the first error is the
    // one kept.
    lxw_error result = LXW_NO_ERROR;
    for (lxw_col_t c = 0; c < kTripShownColumns && result == LXW_NO_ERROR; ++c)
        if (kSheetWidths[c] > 0)
            result = worksheet_set_column(sheet, c, c, kSheetWidths[c], nullptr);
    for (int r = 0; r < table.rowCount() && result == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < kTripShownColumns && result == LXW_NO_ERROR; ++c) {
            lxw_format* format = nullptr;
            // The header row is bold, and column A uses the Text format in every row, header
            // included.
            if (r == 0)
                format = c == 0 ? boldText : bold;
            else if (c == 0)
                format = text;
            const std::string& value = table.cell(r, c);
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            // Empty cells are written as blanks so the bold and Text formats still apply to them.
            result = value.empty() ? worksheet_write_blank(sheet, row, col, format)
                                   : worksheet_write_string(sheet, row, col, value.c_str(), format);
        }
    }
    // The workbook is closed even after a write error, since workbook_close also frees it; its own
    // error is reported only when no earlier step failed.
    const lxw_error closed = workbook_close(workbook);
    if (result == LXW_NO_ERROR)
        result = closed;
    if (result != LXW_NO_ERROR) {
        error = "cannot write the spreadsheet " + file.string() + ": " + lxw_strerror(result);
        return false;
    }
    return true;
}

}  // namespace

// Matching ignores case, so "GPX" and "Gpx" both work, but nothing is trimmed: " gpx" and ".gpx"
// give no format.
std::optional<TripFormat> tripFormatFromName(std::string_view name)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatName& entry : kFormatNames)
        if (lower == entry.name)
            return entry.format;
    return std::nullopt;
}

// Returns an empty view for a format not in kFormatNames.
std::string_view tripFormatExtension(TripFormat format) noexcept
{
    for (const FormatName& entry : kFormatNames)
        if (entry.format == format)
            return entry.name;
    return {};
}

// The sheet name, a space, the date text as given, a dot and the format's extension.
std::string defaultExportFileName(TripFormat format, std::string_view isoDate)
{
    return std::string(kTripSheetName) + " " + std::string(isoDate) + "." + std::string(tripFormatExtension(format));
}

// Writes every table row, header included, with kTripShownColumns fields and CRLF line ends; a
// table with no rows gives an empty text.
std::string tripsCsv(const TripTable& table)
{
    std::string out;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < kTripShownColumns; ++c) {
            if (c > 0)
                out += ',';
            appendCsvField(out, table.cell(r, c));
        }
        out += "\r\n";
    }
    return out;
}

// Each trip becomes one GPX route with two route points, start and end; a <time> element is
// written only when the time is known.
std::string tripsGpx(const TripTable& table)
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<gpx version=\"1.1\" creator=\"" + std::string(kCreator) +
           "\" xmlns=\"http://www.topografix.com/GPX/1/1\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    out += "  <metadata>\n    <name>" + std::string(kTripSheetName) + "</name>\n  </metadata>\n";
    for (const Trip& trip : tripsOf(table)) {
        out += "  <rte>\n";
        out += "    <name>" + xml(tripTitle(trip)) + "</name>\n";
        out += "    <desc>" + xml(tripDescription(trip)) + "</desc>\n";
        out += "    <number>" + std::to_string(trip.number) + "</number>\n";
        // Pairs each end with its time so one loop writes both route points.
        const std::pair<const Place*, const std::string*> points[] = {{&trip.start, &trip.startTime},
                                                                      {&trip.end, &trip.endTime}};
        for (const auto& [place, time] : points) {
            out += "    <rtept lat=\"" + degrees(place->latitude) + "\" lon=\"" + degrees(place->longitude) + "\">\n";
            if (!time->empty())
                out += "      <time>" + *time + "</time>\n";
            out += "      <name>" + xml(place->name) + "</name>\n";
            out += "    </rtept>\n";
        }
        out += "  </rte>\n";
    }
    out += "</gpx>\n";
    return out;
}

// Each trip becomes a placemark holding a two-point line; tessellate 1 makes it follow the ground,
// and coordinates are written as longitude,latitude,altitude.
std::string tripsKml(const TripTable& table)
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
    out += "  <Document>\n    <name>" + std::string(kTripSheetName) + "</name>\n";
    for (const Trip& trip : tripsOf(table)) {
        out += "    <Placemark>\n";
        out += "      <name>" + xml(tripTitle(trip)) + "</name>\n";
        out += "      <description>" + xml(tripDescription(trip)) + "</description>\n";
        // A TimeSpan is written only with a start time, and its end only when that is known too.
        if (!trip.startTime.empty()) {
            out += "      <TimeSpan>\n        <begin>" + trip.startTime + "</begin>\n";
            if (!trip.endTime.empty())
                out += "        <end>" + trip.endTime + "</end>\n";
            out += "      </TimeSpan>\n";
        }
        out += "      <LineString>\n        <tessellate>1</tessellate>\n        <coordinates>";
        out += degrees(trip.start.longitude) + "," + degrees(trip.start.latitude) + ",0 ";
        out += degrees(trip.end.longitude) + "," + degrees(trip.end.latitude) + ",0";
        out += "</coordinates>\n      </LineString>\n";
        out += "    </Placemark>\n";
    }
    out += "  </Document>\n</kml>\n";
    return out;
}

std::string tripsGeoJson(const TripTable& table)
{
    std::string out = "{\n  \"type\": \"FeatureCollection\",\n  \"features\": [";
    // The first feature is preceded only by a newline and each later one by ",\n", so the array
    // never ends with a comma.
    const char* separator = "\n";
    const auto feature = [&](const std::string& geometry, const JsonMembers& properties) {
        out += separator;
        out += "    {\"type\": \"Feature\", \"geometry\": " + geometry + ",\n     \"properties\": ";
        out += jsonObject(properties);
        out += '}';
        separator = ",\n";
    };
    for (const Trip& trip : tripsOf(table)) {
        const TripRow& row = *trip.row;
        const std::string number = std::to_string(trip.number);
        const std::optional<int> duration = durationMinutes(trip);
        // Each trip yields three features in order: its line, then its start and end points, all
        // carrying the same "trip" number.
        feature("{\"type\": \"LineString\", \"coordinates\": [" + jsonPosition(trip.start) + ", " +
                    jsonPosition(trip.end) + "]}",
                {{"trip", number},
                 {"name", json(tripTitle(trip))},
                 {"date", json(row[kColDate])},
                 {"start_time", json(row[kColStart])},
                 {"end_time", json(row[kColEnd])},
                 {"start", json(trip.start.name)},
                 {"end", json(trip.end.name)},
                 {"max_speed", json(row[kColMaxSpeed])},
                 {"distance", json(row[kColDistance])},
                 {"start_datetime", jsonOrNull(trip.startTime)},
                 {"end_datetime", jsonOrNull(trip.endTime)},
                 {"duration_min", duration ? std::to_string(*duration) : "null"}});
        const std::pair<const Place*, std::string_view> ends[] = {{&trip.start, "start"}, {&trip.end, "end"}};
        for (const auto& [place, role] : ends)
            feature("{\"type\": \"Point\", \"coordinates\": " + jsonPosition(*place) + "}",
                    {{"trip", number}, {"role", json(role)}, {"name", json(place->name)}});
    }
    out += "\n  ]\n}\n";
    return out;
}

// The spreadsheet has no text form, so Xlsx gives an empty string.
std::string tripsText(const TripTable& table, TripFormat format)
{
    switch (format) {
    case TripFormat::Csv:
        return tripsCsv(table);
    case TripFormat::Gpx:
        return tripsGpx(table);
    case TripFormat::Kml:
        return tripsKml(table);
    case TripFormat::GeoJson:
        return tripsGeoJson(table);
    case TripFormat::Xlsx:
        break;
    }
    return {};
}

// Only the map formats skip rows; the count comes from running tripsOf again and ignoring the
// trips it returns.
int tripsLeftOut(const TripTable& table, TripFormat format)
{
    if (format != TripFormat::Gpx && format != TripFormat::Kml && format != TripFormat::GeoJson)
        return 0;
    int leftOut = 0;
    (void)tripsOf(table, &leftOut);
    return leftOut;
}

std::string tripsLeftOutNote(int count)
{
    if (count == 1)
        return "1 trip has no coordinates and was left out.";
    return std::to_string(count) + " trips have no coordinates and were left out.";
}

bool exportTrips(const TripTable& table, TripFormat format, const fs::path& file, std::string& error, int& leftOut)
{
    // Set first, so a failed export reports zero rows left out.
    leftOut = 0;
    if (!exportTrips(table, format, file, error))
        return false;
    leftOut = tripsLeftOut(table, format);
    return true;
}

bool exportTrips(const TripTable& table, TripFormat format, const fs::path& file, std::string& error)
{
    switch (format) {
    case TripFormat::Csv:
    case TripFormat::Gpx:
    case TripFormat::Kml:
    case TripFormat::GeoJson:
        return replaceFileContents(file, tripsText(table, format), error);
    case TripFormat::Xlsx: {
        // libxlsxwriter writes the temporary file, which replaces `file` only once the whole
        // workbook has been written.
        const fs::path temporary = temporaryPathFor(file);
        if (!writeXlsx(table, temporary, error)) {
            std::error_code ec;
            // The error_code overload keeps a failed removal from throwing, so the write error is
            // still returned.
            fs::remove(temporary, ec);
            // Name the file the user asked for, not the temporary one.
            if (const size_t at = error.find(temporary.string()); at != std::string::npos)
                error.replace(at, temporary.string().size(), file.string());
            return false;
        }
        return moveIntoPlace(temporary, file, error);
    }
    }
    // Reached only with a value outside the enumerators handled above.
    error = "unknown export format";
    return false;
}

}  // namespace tarvolink::console

/*
 * Turns the unit's "+TRIPS," reply lines into grid rows and keeps them in a table where row 0 is
 * the header and row index + 1 holds trip index. Each parsed row carries its start and end
 * coordinates twice. They sit in the shown place columns, which naming passes overwrite with names
 * from a CoordNameStore, and in the hidden raw columns, which stay as sent and are what every
 * lookup reads. rows_ and lookedUp_ always have the same length, which setRowCount keeps.
 * lookedUp_ holds a per-cell stamp from stampFor so that nameNewRows does each lookup once per
 * store generation.
 */
#include "console/core/trip_table.h"

#include "console/core/coord_names.h"
#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

namespace {

using link::replyField;
using link::ReplyInt;
using link::replyInt;

constexpr std::string_view kTripsPrefix = "+TRIPS,";

// Always inserts the comma, so two empty fields give ",".
std::string joined(std::string_view a, std::string_view b)
{
    std::string text(a);
    text += ',';
    text += b;
    return text;
}

}  // namespace

const TripRow kTripHeader = {"Date",     "Start", "End", "Start coordinates", "End coordinates", "Max Speed",
                             "Distance", "",      ""};

std::optional<TripRecord> parseTripRecord(std::string_view line)
{
    if (!line.starts_with(kTripsPrefix))
        return std::nullopt;
    int32_t index = 0;
    // Field 1 is the trip index; the range check bounds the row count that applyRecord sets from
    // it.
    if (replyInt(line, 1, index) == ReplyInt::Failure || index < 0 || index > kMaxTripIndex)
        return std::nullopt;
    TripRecord record;
    record.index = index;
    TripRow& row = record.row;
    row[kColDate] = replyField(line, 2);
    row[kColStart] = replyField(line, 3);
    row[kColEnd] = replyField(line, 4);
    // Fields 5 and 6 are joined as "lat,lon", so "-33.9" and "18.4" give "-33.9,18.4"; fields 7
    // and 8 give the end the same way.
    row[kColStartPlace] = joined(replyField(line, 5), replyField(line, 6));
    row[kColEndPlace] = joined(replyField(line, 7), replyField(line, 8));
    // Field 10 is the top speed and field 9 the distance, the reverse of the columns' order.
    row[kColMaxSpeed] = std::string(replyField(line, 10)) + " Km/h";
    row[kColDistance] = std::string(replyField(line, 9)) + " Km";
    // Naming reads only these hidden copies, so the shown place cells can be overwritten freely.
    row[kColStartRaw] = row[kColStartPlace];
    row[kColEndRaw] = row[kColEndPlace];
    return record;
}

TripTable::TripTable()
{
    clear();
}

bool TripTable::applyRecordLine(std::string_view line, const CoordNameStore& names)
{
    const auto record = parseTripRecord(line);
    if (!record)
        return false;
    applyRecord(*record, names);
    return true;
}

void TripTable::applyRecord(const TripRecord& record, const CoordNameStore& names)
{
    // The row count follows the last record: a lower index cuts the table.
    setRowCount(record.index + 2);
    // Example: index 5 makes 7 rows and fills row 6, while rows 1 to 5 keep what they held.
    const auto r = static_cast<size_t>(record.index) + 1;
    rows_[r] = record.row;
    // A zero stamp makes the naming pass below look this row up again.
    lookedUp_[r] = {};
    nameNewRows(names);
}

void TripTable::showTrips()
{
    // resize keeps row 1's old text and its lookup stamps.
    setRowCount(2);
}

void TripTable::clear()
{
    rows_.assign(2, TripRow{});
    rows_[0] = kTripHeader;
    lookedUp_.assign(2, {});
}

void TripTable::trimEmptyRows()
{
    const auto empty = [](const TripRow& row) {
        for (const std::string& cell : row)
            if (!cell.empty())
                return false;
        return true;
    };
    size_t count = rows_.size();
    // Stops at 1 so the header row always stays.
    while (count > 1 && empty(rows_[count - 1]))
        --count;
    setRowCount(static_cast<int>(count));
}

uint64_t TripTable::stampFor(const CoordNameStore& names)
{
    if (namedWith_ != &names) {
        namedWith_ = &names;
        for (auto& stamps : lookedUp_)
            stamps = {};
    }
    // Generation + 1, so that 0 always means "never looked up".
    return names.generation() + 1;
}

void TripTable::nameNewRows(const CoordNameStore& names)
{
    const uint64_t stamp = stampFor(names);
    for (size_t r = 1; r < rows_.size(); ++r) {
        for (int k = 0; k < 2; ++k) {
            std::string& shown = rows_[r][static_cast<size_t>(kColStartPlace + k)];
            uint64_t& done = lookedUp_[r][static_cast<size_t>(k)];
            // A cell that no longer reads as a coordinate has already been named.
            if (done == stamp || !isCoordinate(shown))
                continue;
            shown = names.lookupName(rows_[r][static_cast<size_t>(kColStartRaw + k)]);
            done = stamp;
        }
    }
}

void TripTable::nameAllRows(const CoordNameStore& names)
{
    const uint64_t stamp = stampFor(names);
    for (size_t r = 1; r < rows_.size(); ++r) {
        for (int k = 0; k < 2; ++k) {
            // Overwrites cells that were already named too, unlike nameNewRows.
            rows_[r][static_cast<size_t>(kColStartPlace + k)] =
                names.lookupName(rows_[r][static_cast<size_t>(kColStartRaw + k)]);
            lookedUp_[r][static_cast<size_t>(k)] = stamp;
        }
    }
}

std::string_view TripTable::rawCoordinateAt(int r, int column) const
{
    if (r < 1 || r >= rowCount() || (column != kColStartPlace && column != kColEndPlace))
        return {};
    // Adding 4 maps place column 3 to raw column 7 and place column 4 to raw column 8.
    return cell(r, column + 4);
}

void TripTable::setRowCount(int count)
{
    // Both vectors change together; new rows are empty and carry stamp 0.
    rows_.resize(static_cast<size_t>(count));
    lookedUp_.resize(static_cast<size_t>(count));
}

std::array<int, kTripColumns> tripColumnWidths(int w) noexcept
{
    std::array<int, kTripColumns> widths{};
    widths[0] = w / 10;
    widths[1] = w / 13;
    widths[2] = w / 13;
    // The 64-bit product keeps w * 2 from overflowing. Example w = 900: 90, 69, 69, 200, 200, 112,
    // and column 6 gets 900 - 740 - 28 = 132; the two hidden columns stay 0.
    widths[3] = static_cast<int>(static_cast<int64_t>(w) * 2 / 9);
    widths[4] = widths[3];
    widths[5] = w / 8;
    widths[6] = w - (widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + widths[5]) - 28;
    return widths;
}

}  // namespace tarvolink::console

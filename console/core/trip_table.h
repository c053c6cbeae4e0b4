#pragma once
// The trip list as the "Trip Meter" grid shows it: a header row and one row a
// trip, filled from the unit's "+TRIPS," records, with start and end
// coordinates replaced by place names. The window only mirrors this table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::console {

class CoordNameStore;

inline constexpr int kTripColumns = 9;       // 7 shown + 2 hidden raw coordinates
inline constexpr int kTripShownColumns = 7;  // exported as well
enum TripColumn : int {
    kColDate = 0,
    kColStart = 1,
    kColEnd = 2,
    kColStartPlace = 3,  // name, or the raw coordinate
    kColEndPlace = 4,
    kColMaxSpeed = 5,  // "62 Km/h"
    kColDistance = 6,  // "3.9 Km"
    kColStartRaw = 7,  // hidden: "lat,lon" as sent
    kColEndRaw = 8,
};
using TripRow = std::array<std::string, kTripColumns>;

// The header texts of row 0 (the hidden columns have none).
extern const TripRow kTripHeader;

// Trip indices above this are refused: a garbled index must not make the
// grid allocate millions of rows.
inline constexpr int32_t kMaxTripIndex = 9999;

struct TripRecord {
    int32_t index = 0;
    TripRow row;  // as the grid shows it before naming
};
// Reads a "+TRIPS," line. Empty for other lines, an index that is no number,
// negative or above kMaxTripIndex. Missing text fields are empty.
std::optional<TripRecord> parseTripRecord(std::string_view line);

class TripTable {
public:
    TripTable();  // header plus one empty row

    // Grid rows including the header (row 0).
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const TripRow& row(int r) const { return rows_[static_cast<size_t>(r)]; }
    const std::string& cell(int r, int column) const
    {
        return rows_[static_cast<size_t>(r)][static_cast<size_t>(column)];
    }

    // One "+TRIPS," line: row count becomes index + 2 (also cutting the table
    // back), row index + 1 is filled, then the new rows are named. False (and
    // nothing changed) when the line is no usable record.
    [[nodiscard]] bool applyRecordLine(std::string_view line, const CoordNameStore& names);
    void applyRecord(const TripRecord& record, const CoordNameStore& names);

    // "Show Trips": header plus row 1, whose text stays until a record 0 comes.
    void showTrips();
    // "Delete All Trips", factory reset, clearStatus: header plus one empty row.
    void clear();
    // Drops trailing rows whose every cell is empty, so that a file written
    // from a unit without trips holds the header only (the grid keeps them).
    void trimEmptyRows();

    // Rows still showing a raw coordinate get its name (rows already named
    // keep theirs). Cheap to repeat: a row is looked up once per names list.
    void nameNewRows(const CoordNameStore& names);
    // After the names changed: every place cell from its raw coordinate.
    void nameAllRows(const CoordNameStore& names);

    // For the coordinate menu: the raw cell behind a place cell (column 3 or
    // 4) of a trip row; empty when there is none (other column, empty row).
    std::string_view rawCoordinateAt(int r, int column) const;

private:
    void setRowCount(int count);
    // Forgets the lookups when another store names the rows.
    uint64_t stampFor(const CoordNameStore& names);

    std::vector<TripRow> rows_;
    // Per row and place column: the names generation its lookup was done at
    // (0 = never), so repeated passes skip rows that found no name.
    std::vector<std::array<uint64_t, 2>> lookedUp_;
    const CoordNameStore* namedWith_ = nullptr;
};

// Grid column widths for a grid W pixels wide (hidden columns 0).
std::array<int, kTripColumns> tripColumnWidths(int gridWidth) noexcept;

}  // namespace tarvolink::console

// The trip list: records into rows, the row count following the last record,
// place names in and out, and records the unit garbled.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/core/coord_names.h"
#include "console/core/trip_table.h"

namespace tarvolink::console {
namespace {

namespace fs = std::filesystem;

std::string trip(int index, const std::string& start = "58.377600,26.729000",
                 const std::string& end = "58.365420,26.694130")
{
    // The fields are index, date, start and end times, start and end coordinates as lat,lon, then
    // 3.9 and 62, which the row shows as Km and Km/h.
    return "+TRIPS," + std::to_string(index) + ",07/12/26,07:42,07:58," + start + "," + end + ",3.9,62";
}

class TripTableTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time from sharing a
    // names file.
    fs::path file = fs::path(::testing::TempDir()) / ("trip_table_test_" + std::to_string(::getpid()) + ".txt");
    CoordNameStore names{file};
    TripTable table;

    // Each test starts with one name, Home, at exactly the default start coordinates.
    void SetUp() override { setNames("Home,58.377600,26.729000\n"); }
    void TearDown() override { fs::remove(file); }
    void setNames(const std::string& text)
    {
        // Truncating replaces the whole file before the store rereads it. A failed ASSERT here
        // ends only this helper, not the test.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(names.reloadNames(), StoreOutcome::Done);
    }
};

TEST_F(TripTableTest, ARecordFillsItsRow)
{
    ASSERT_TRUE(table.applyRecordLine(trip(0), names));
    // Row 0 is the header, so record index 0 fills row 1.
    ASSERT_EQ(table.rowCount(), 2);
    // The start matches Home and shows the name, the end has no name and shows its raw text, max
    // speed comes before distance, and the last two columns keep the raw coordinates.
    const TripRow expected = {"07/12/26",
                              "07:42",
                              "07:58",
                              "Home",
                              "58.365420,26.694130",
                              "62 Km/h",
                              "3.9 Km",
                              "58.377600,26.729000",
                              "58.365420,26.694130"};
    EXPECT_EQ(table.row(1), expected);
    EXPECT_EQ(table.row(0), kTripHeader);
}

TEST_F(TripTableTest, RowCountFollowsTheLastRecord)
{
    // The row count is the last applied index plus two, not the highest index: 0, 1, 2 gives 4,
    // but 2, 1, 0 gives 2.
    for (int i : {0, 1, 2})
        ASSERT_TRUE(table.applyRecordLine(trip(i), names));
    EXPECT_EQ(table.rowCount(), 4);

    TripTable reversed;
    for (int i : {2, 1, 0})
        ASSERT_TRUE(reversed.applyRecordLine(trip(i), names));
    EXPECT_EQ(reversed.rowCount(), 2);

    TripTable gap;
    // Index 3 alone gives 5 rows, and the rows it skips stay empty.
    ASSERT_TRUE(gap.applyRecordLine(trip(3), names));
    EXPECT_EQ(gap.rowCount(), 5);
    EXPECT_EQ(gap.cell(2, kColDate), "");
}

TEST_F(TripTableTest, ShowTripsKeepsRowOneDeleteAllEmptiesIt)
{
    for (int i : {0, 1})
        ASSERT_TRUE(table.applyRecordLine(trip(i), names));
    table.showTrips();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.cell(1, kColDate), "07/12/26");
    // Clearing empties the cells of row 1 but keeps both rows.
    table.clear();
    ASSERT_EQ(table.rowCount(), 2);
    for (const std::string& cell : table.row(1))
        EXPECT_EQ(cell, "");
}

TEST_F(TripTableTest, NamesComeAndGoWithTheStore)
{
    ASSERT_TRUE(table.applyRecordLine(trip(0, "58.378000,26.729000"), names));  // about 45 m from Home
    // The match needs no exact equality, while the raw column keeps the exact text received.
    EXPECT_EQ(table.cell(1, kColStartPlace), "Home");
    EXPECT_EQ(table.cell(1, kColStartRaw), "58.378000,26.729000");

    // A new name shows only after the store is reloaded and the rows are named again.
    ASSERT_EQ(names.addName("Office", table.cell(1, kColEndRaw)), StoreOutcome::Done);
    ASSERT_EQ(names.reloadNames(), StoreOutcome::Done);
    table.nameAllRows(names);
    EXPECT_EQ(table.cell(1, kColEndPlace), "Office");

    // Renaming to an empty name removes it, so the start cell falls back to its raw coordinates.
    ASSERT_EQ(names.renameName("Home", ""), StoreOutcome::Done);
    ASSERT_EQ(names.reloadNames(), StoreOutcome::Done);
    table.nameAllRows(names);
    EXPECT_EQ(table.cell(1, kColStartPlace), "58.378000,26.729000");
    EXPECT_EQ(table.cell(1, kColEndPlace), "Office");
}

TEST_F(TripTableTest, NewRowsAreNamedAfterANameIsAdded)
{
    ASSERT_TRUE(table.applyRecordLine(trip(0, "1,1"), names));
    EXPECT_EQ(table.cell(1, kColStartPlace), "1,1");
    // A row looked up once is looked up again once the names changed.
    setNames("Somewhere,1,1\n");
    ASSERT_TRUE(table.applyRecordLine(trip(1, "2,2"), names));
    // Applying a new record also names the earlier row.
    EXPECT_EQ(table.cell(1, kColStartPlace), "Somewhere");
    EXPECT_EQ(table.cell(2, kColStartPlace), "2,2");

    // Another store, read as often as the first (so its generation is the
    // same), names rows the first could not.
    const fs::path other = file.string() + ".other";
    std::ofstream(other) << "Elsewhere,2,2\n";
    CoordNameStore second(other);
    ASSERT_EQ(second.reloadNames(), StoreOutcome::Done);
    ASSERT_EQ(second.reloadNames(), StoreOutcome::Done);
    ASSERT_EQ(second.generation(), names.generation());
    // Once the file has been read it can go, because the names stay in the store.
    fs::remove(other);
    // The second store names row 2, which the first store left raw.
    table.nameNewRows(second);
    EXPECT_EQ(table.cell(2, kColStartPlace), "Elsewhere");
}

TEST_F(TripTableTest, GarbledRecords)
{
    const struct {
        const char* name;
        std::string line;
        bool taken;
    } cases[] = {
        {"index no number", "+TRIPS,x1-2,07/12/26", false},
        {"index missing", "+TRIPS", false},
        {"negative index", "+TRIPS,-1,07/12/26,a,b,1,2,3,4,5,6", false},
        {"huge index", "+TRIPS,2147483647,07/12/26", false},
        {"index too large for int", "+TRIPS,99999999999,07/12/26", false},
        {"not a trip", "+STATS,0,1", false},
        {"cut after the date", "+TRIPS,0,07/12/26", true},
        {"letters for the index", "+TRIPS,abc,07/12/26", true},  // reads as 0
        {"odd bytes", std::string("+TRIPS,0,\xff\xfe,\x01,\"\",") + std::string(5000, 'z'), true},
    };
    for (const auto& c : cases) {
        TripTable t;
        EXPECT_EQ(t.applyRecordLine(c.line, names), c.taken) << c.name;
        // A fresh table has the header and one empty row, and neither refused nor accepted garbled
        // lines change that. Index 2147483647 is refused along with negative and non-numeric
        // indexes.
        EXPECT_EQ(t.rowCount(), 2) << c.name;
        EXPECT_EQ(t.row(0), kTripHeader) << c.name;
    }
    TripTable t;
    ASSERT_TRUE(t.applyRecordLine("+TRIPS,0,07/12/26", names));
    EXPECT_EQ(t.cell(1, kColStartPlace), ",");  // missing coordinates show as a lone comma
    // A missing speed still gets its unit.
    EXPECT_EQ(t.cell(1, kColMaxSpeed), " Km/h");
    EXPECT_TRUE(t.applyRecordLine("+TRIPS,9999,d", names));
    // Index 9999 gives 10001 rows: the header, 9999 empty rows and the record's row.
    EXPECT_EQ(t.rowCount(), 10001);
}

TEST_F(TripTableTest, TrimmingDropsOnlyEmptyTrailingRows)
{
    // Trimming removes trailing empty rows only, so a table with no trips keeps just the header.
    table.trimEmptyRows();  // no trips: the header alone
    EXPECT_EQ(table.rowCount(), 1);
    ASSERT_TRUE(table.applyRecordLine(trip(2), names));
    table.trimEmptyRows();  // rows 1 and 2 are empty but row 3 is not
    EXPECT_EQ(table.rowCount(), 4);
}

TEST_F(TripTableTest, CoordinateMenuNeedsARawCell)
{
    ASSERT_TRUE(table.applyRecordLine(trip(0), names));
    // Only the place columns of a filled row give raw coordinates. The header, empty rows, other
    // columns and cleared rows give an empty text.
    EXPECT_EQ(table.rawCoordinateAt(1, kColStartPlace), "58.377600,26.729000");
    EXPECT_EQ(table.rawCoordinateAt(1, kColEndPlace), "58.365420,26.694130");
    EXPECT_EQ(table.rawCoordinateAt(1, kColMaxSpeed), "");
    EXPECT_EQ(table.rawCoordinateAt(0, kColStartPlace), "");
    EXPECT_EQ(table.rawCoordinateAt(2, kColStartPlace), "");
    table.clear();
    EXPECT_EQ(table.rawCoordinateAt(1, kColStartPlace), "");
}

TEST(TripColumns, WidthsShareTheGrid)
{
    // For width 503 the first six columns are fixed at 50, 38, 38, 111, 111 and 62. The seventh
    // takes what is left less 28, which is 65, and the two raw columns are hidden at 0.
    const auto w = tripColumnWidths(503);
    EXPECT_EQ(w[0], 50);
    EXPECT_EQ(w[1], 38);
    EXPECT_EQ(w[2], 38);
    EXPECT_EQ(w[3], 111);
    EXPECT_EQ(w[4], 111);
    EXPECT_EQ(w[5], 62);
    EXPECT_EQ(w[6], 503 - (50 + 38 + 38 + 111 + 111 + 62) - 28);
    EXPECT_EQ(w[7], 0);
    EXPECT_EQ(w[8], 0);
}

}  // namespace
}  // namespace tarvolink::console

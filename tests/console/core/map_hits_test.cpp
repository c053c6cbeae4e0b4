// Clicks on the map: which trips' start or end points they hit, nearest
// first, and one trip's points for highlighting.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/core/coord_names.h"
#include "console/core/map_hits.h"
#include "console/core/trip_table.h"

namespace tarvolink::console::map {
namespace {

constexpr LatLon kHome{58.3776, 26.729};
constexpr LatLon kWork{58.36542, 26.69413};
// The view is centred near Home and Work at zoom 14, 800 by 600 pixels; every pixel distance in
// these tests is measured in it.
const MapView kView{{58.37, 26.72}, 14, 800, 600};

// std::to_string prints six decimals, so text(kHome) is "58.377600,26.729000", the same text the
// store's Home record holds.
std::string text(LatLon p)
{
    return std::to_string(p.latitude) + "," + std::to_string(p.longitude);
}

class MapHitsTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("map_hits_test_" + std::to_string(::getpid()) + ".txt");
    CoordNameStore names{file};
    TripTable table;
    // 10 pixels east of home at the view's zoom.
    LatLon nearHome = kView.fromView(kView.toView(kHome).x + 10, kView.toView(kHome).y);

    void SetUp() override
    {
        std::ofstream(file) << "Home," << text(kHome) << "\n";
        ASSERT_EQ(names.reloadNames(), StoreOutcome::Done);
        const std::string trips[] = {
            "+TRIPS,0,07/12/26,07:42,07:58," + text(kHome) + "," + text(kWork) + ",3.9,62",
            "+TRIPS,1,07/12/26,17:05,17:21," + text(kWork) + "," + text(kHome) + ",4.1,58",
            "+TRIPS,2,08/12/26,09:00,09:30,58.357900,26.811400,,,6.2,71",  // no end
            "+TRIPS,3,08/12/26,10:00,10:30,,,,,1.0,20",                    // no points
            "+TRIPS,4,09/12/26,13:30,13:52," + text(nearHome) + ",91.5,26.7,6.2,71",
        };
        table.showTrips();
        for (const std::string& line : trips)
            ASSERT_TRUE(table.applyRecordLine(line, names)) << line;
    }
    void TearDown() override { std::filesystem::remove(file); }
};

// Only trips with a usable point are kept, numbered by their 1-based table row, so rows 1, 2, 3
// and 5 remain. Row 5 keeps only its start, because latitude 91.5 is out of range.
TEST_F(MapHitsTest, TripPointsOfTheTable)
{
    const std::vector<TripPoints> trips = tripPointsOf(table);
    ASSERT_EQ(trips.size(), 4U);  // row 4 has no usable point
    EXPECT_EQ(trips[0].row, 1);
    EXPECT_NEAR(trips[0].start->latitude, kHome.latitude, 1e-9);
    EXPECT_NEAR(trips[0].end->longitude, kWork.longitude, 1e-9);
    // Labelled as the grid shows the places: a name, or the coordinate.
    EXPECT_EQ(trips[0].startLabel, "Home");
    EXPECT_EQ(trips[0].endLabel, text(kWork));
    EXPECT_EQ(trips[3].startLabel, "Home");  // 10 pixels from home are within 0.2 km
    EXPECT_EQ(trips[2].row, 3);
    EXPECT_FALSE(trips[2].end);
    EXPECT_EQ(trips[3].row, 5);
    EXPECT_FALSE(trips[3].end);  // latitude 91.5

    // Fitting all trips takes each usable point once per trip end.
    const std::vector<LatLon> positions = tripPositions(trips);
    ASSERT_EQ(positions.size(), 6U);
    EXPECT_NEAR(positions[4].longitude, 26.8114, 1e-9);
    EXPECT_NEAR(positions[5].longitude, nearHome.longitude, 1e-6);

    // tripPointsOfRow takes the 1-based row. Row 4 has no points and 0, 6 and -1 are outside the
    // table, so each gives an empty result.
    ASSERT_TRUE(tripPointsOfRow(table, 2));
    EXPECT_NEAR(tripPointsOfRow(table, 2)->end->latitude, kHome.latitude, 1e-9);
    for (const int row : {0, 4, 6, -1})
        EXPECT_FALSE(tripPointsOfRow(table, row)) << row;
}

// Home is the start of row 1 and the end of row 2, and Work is the reverse. The offset (3, -4) is
// exactly 5 px, so a radius of 4.9 misses it, while a point exactly 8 px away counts at radius 8.
// In these cases, ends at equal distance come in row order.
TEST_F(MapHitsTest, ClicksHitTheNearestPointsFirst)
{
    const ViewPoint home = kView.toView(kHome);
    const ViewPoint work = kView.toView(kWork);
    using Hits = std::vector<std::pair<int, TripEnd>>;
    const struct {
        const char* what;
        ViewPoint click;
        double radius;
        Hits hits;
    } cases[] = {
        {"on work", work, 8, {{1, TripEnd::End}, {2, TripEnd::Start}}},
        {"5 px from home", {home.x + 3, home.y - 4}, 8, {{1, TripEnd::Start}, {2, TripEnd::End}}},
        {"just outside", {home.x + 3, home.y - 4}, 4.9, {}},
        // Between home and the point 10 px east of it, nearer that point.
        {"nearer the other trip",
         {home.x + 6, home.y},
         8,
         {{5, TripEnd::Start}, {1, TripEnd::Start}, {2, TripEnd::End}}},
        {"nearer home", {home.x + 4, home.y}, 8, {{1, TripEnd::Start}, {2, TripEnd::End}, {5, TripEnd::Start}}},
        {"on the radius", {home.x, home.y + 8}, 8, {{1, TripEnd::Start}, {2, TripEnd::End}}},
        {"nowhere", {10, 10}, 20, {}},
    };
    const std::vector<TripPoints> trips = tripPointsOf(table);
    for (const auto& c : cases) {
        Hits hits;
        // Starting at 0, the loop checks that hits come nearest first and that none lies beyond
        // the radius.
        double last = 0;
        for (const TripHit& hit : tripsAt(trips, kView, c.click.x, c.click.y, c.radius)) {
            hits.emplace_back(hit.row, hit.end);
            EXPECT_GE(hit.distancePixels, last) << c.what;
            EXPECT_LE(hit.distancePixels, c.radius) << c.what;
            last = hit.distancePixels;
        }
        EXPECT_EQ(hits, c.hits) << c.what;
    }
}

// The view is centred just west of 180 degrees and the point lies at longitude -179.99. It must be
// drawn right of centre, and a 1-pixel click there must hit it, so hit testing uses the same
// wrapped position as drawing.
TEST_F(MapHitsTest, PointsAcrossTheAntimeridianAreHitWhereTheyAreDrawn)
{
    const MapView fiji{{-16.5, 179.99}, 12, 400, 300};
    // The fields are row, start, end, start label and end label; this trip has only a start.
    const std::vector<TripPoints> trips{{1, LatLon{-16.5, -179.99}, std::nullopt, "Nadi", ""}};
    const ViewPoint drawn = fiji.toView({-16.5, -179.99});
    EXPECT_GT(drawn.x, 200);
    EXPECT_LT(drawn.x, 400);
    const std::vector<TripHit> hits = tripsAt(trips, fiji, drawn.x, drawn.y, 1);
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0].row, 1);
}

}  // namespace
}  // namespace tarvolink::console::map

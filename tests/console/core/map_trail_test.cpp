// The map's trail: which reports give a fix, the heading, thinning a long
// session for drawing, ages and the last fix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/core/map_trail.h"

namespace tarvolink::console::map {
namespace {

// A "+STATS," line as the unit sends it, with the fields the trail reads.
StatusRecord report(std::string gpsPower, std::string fixType, std::string latitude, std::string longitude,
                    std::string speed = "0")
{
    std::string fields[22] = {"+STATS", "1234", "0", "1",  "4.05", "0.00", "4.15", "12.5", "16", "6",      "3",
                              "9",      "12",   "1", "30", "240",  "",     "",     "0",    "",   "093005", "1"};
    fields[3] = std::move(gpsPower);
    fields[10] = std::move(fixType);
    fields[16] = std::move(latitude);
    fields[17] = std::move(longitude);
    fields[19] = std::move(speed);
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : ",") + f;
    StatusRecord record;
    EXPECT_TRUE(parseStatusLine(line, record)) << line;
    return record;
}

TEST(MapTrail, OnlyReportsWithAFixJoinTheTrail)
{
    const struct {
        StatusRecord record;
        bool fix;
    } cases[] = {
        {report("1", "3", "58.377600", "26.729000", "52"), true},
        {report("1", "2", "-33.9", "18.4"), true},
        {report("1", "1", "58.377600", "26.729000"), false},  // no fix
        {report("1", "", "58.377600", "26.729000"), false},   // fix type missing
        {report("0", "3", "58.377600", "26.729000"), false},  // GPS switched off
        {report("1", "3", "", "26.729000"), false},           // no coordinates
        {report("1", "3", "58.377600", ""), false},
        {report("1", "3", "91.0", "26.7"), false},  // out of range
        {report("1", "3", "58.3", "-180.5"), false},
        {report("1", "3", "nan", "26.7"), false},
    };
    MapTrail trail;
    size_t fixes = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(trail.add(1000, c.record), c.fix ? TrailAdd::Added : TrailAdd::NoFix) << c.record.latitude;
        fixes += c.fix ? 1 : 0;
        EXPECT_EQ(trail.size(), fixes);
    }
    const std::optional<TrailFix> first = fixOf(5, cases[0].record);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->position.latitude, 58.3776);
    EXPECT_DOUBLE_EQ(first->position.longitude, 26.729);
    EXPECT_EQ(first->speedKmh, 52);
    EXPECT_EQ(first->timeMs, 5);
}

TEST(MapTrail, TheMarkerKeepsTheLastFixAndItsAge)
{
    MapTrail trail;
    EXPECT_FALSE(trail.lastFix());
    EXPECT_FALSE(trail.lastFixAgeMs(0));
    ASSERT_EQ(trail.add(10'000, report("1", "3", "58.3776", "26.729")), TrailAdd::Added);
    ASSERT_EQ(trail.add(11'000, report("1", "3", "58.3777", "26.729")), TrailAdd::Added);
    // The fix is lost: the marker stays at the last one, growing older.
    ASSERT_EQ(trail.add(12'000, report("1", "0", "", "")), TrailAdd::NoFix);
    ASSERT_TRUE(trail.lastFix());
    EXPECT_DOUBLE_EQ(trail.lastFix()->position.latitude, 58.3777);
    EXPECT_EQ(trail.lastFixAgeMs(15'500), 4'500);
    trail.clear();
    EXPECT_FALSE(trail.lastFix());
}

TEST(MapTrail, HeadingFollowsTheMovement)
{
    MapTrail trail;
    const auto at = [](double lat, double lon) { return TrailFix{0, {lat, lon}, {}, {}}; };
    trail.add(at(58.0, 26.0));
    EXPECT_FALSE(trail.lastFix()->headingDegrees);
    // Jitter of a few metres while standing: no heading yet.
    trail.add(at(58.00003, 26.00003));
    EXPECT_FALSE(trail.lastFix()->headingDegrees);
    const struct {
        LatLon to;
        double heading;
    } moves[] = {
        {{58.001, 26.0}, 0},        // north
        {{58.001, 26.002}, 90},     // east
        {{58.0, 26.002}, 180},      // south
        {{58.0, 26.001}, 270},      // west
        {{58.00002, 26.001}, 270},  // two metres: kept
    };
    for (const auto& m : moves) {
        trail.add(at(m.to.latitude, m.to.longitude));
        ASSERT_TRUE(trail.lastFix()->headingDegrees);
        EXPECT_NEAR(*trail.lastFix()->headingDegrees, m.heading, 0.5) << m.to.latitude << "," << m.to.longitude;
    }
    EXPECT_NEAR(distanceMetres({58.0, 26.0}, {58.001, 26.0}), 111.2, 0.1);
    EXPECT_NEAR(bearingDegrees({0, 179.9}, {0, -179.9}), 90, 1e-6);  // across the antimeridian
}

TEST(MapTrail, ALostFixBreaksTheLine)
{
    MapTrail trail;
    ASSERT_EQ(trail.add(0, report("1", "0", "", "")), TrailAdd::NoFix);  // before the first fix: no gap
    for (int s = 0; s < 10; ++s)
        ASSERT_EQ(trail.add(1000 * s, report("1", "3", "58.3776", std::to_string(26.7 + s * 0.001))), TrailAdd::Added);
    for (int s = 10; s < 13; ++s)
        ASSERT_EQ(trail.add(1000 * s, report("1", "1", "58.3776", "26.8")), TrailAdd::NoFix);
    for (int s = 13; s < 23; ++s)
        ASSERT_EQ(trail.add(1000 * s, report("1", "3", "58.4", std::to_string(26.7 + s * 0.001))), TrailAdd::Added);
    ASSERT_EQ(trail.size(), 20U);
    EXPECT_FALSE(trail.at(0).afterGap);
    EXPECT_TRUE(trail.at(10).afterGap);
    EXPECT_FALSE(trail.at(11).afterGap);

    // Thinned so hard that only what must stay stays: both ends of each run.
    const std::vector<TrailPoint> points = trail.thinned(10, 1e9, 23'000);
    ASSERT_EQ(points.size(), 4U);
    const struct {
        int64_t ageMs;
        bool startsRun;
    } expected[] = {{23'000, true}, {14'000, false}, {10'000, true}, {1'000, false}};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].ageMs, expected[i].ageMs) << i;
        EXPECT_EQ(points[i].startsRun, expected[i].startsRun) << i;
    }
}

TEST(MapTrail, AFourHourSessionDrawsFewSegments)
{
    // One report a second for four hours, driving east at 50 km/h for the
    // first two, then standing still with a metre of GPS jitter.
    MapTrail trail;
    constexpr int kSeconds = 4 * 3600;
    for (int s = 0; s < kSeconds; ++s) {
        const double driven = std::min(s, 7200) * 50.0 / 3600;  // km
        const double jitter = s > 7200 ? (s % 2) * 0.00001 : 0;
        trail.add(TrailFix{int64_t{s} * 1000, {58.0 + jitter, 20.0 + driven / 59.0}, 50, {}});
    }
    ASSERT_EQ(trail.size(), size_t{kSeconds});
    const int64_t now = int64_t{kSeconds - 1} * 1000 + 500;  // half a second after the newest

    for (const double zoom : {8.0, 10.0, 12.0}) {
        const std::vector<TrailPoint> points = trail.thinned(zoom, 4, now);
        // 100 km drawn at this zoom, 4 pixels a segment and at most one
        // report's step more (0.7 pixels at zoom 12), plus the ends.
        const double pixels = 100'000 / metresPerPixel(58, zoom);
        EXPECT_LE(points.size(), size_t(pixels / 4) + 3) << zoom;
        EXPECT_GE(points.size(), size_t(pixels / 4.7)) << zoom;
        EXPECT_LT(points.size(), size_t{2000}) << zoom;
        // The first and the newest fix are kept, with their ages.
        EXPECT_EQ(points.front().ageMs, now);  // the first came at 0
        EXPECT_EQ(points.back().ageMs, 500);
        EXPECT_DOUBLE_EQ(points.back().position.latitude, trail.at(trail.size() - 1).position.latitude);
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            EXPECT_GE(std::hypot(points[i].world.x - points[i - 1].world.x, points[i].world.y - points[i - 1].world.y),
                      4.0);
            EXPECT_LT(points[i].ageMs, points[i - 1].ageMs);
        }
    }
    // The ring keeps the newest reports.
    MapTrail small(3);
    for (int s = 0; s < 5; ++s)
        small.add(TrailFix{s, {1.0 * s, 0}, {}, {}});
    EXPECT_EQ(small.size(), 3U);
    EXPECT_EQ(small.at(0).timeMs, 2);
    // Standing still: the first and the newest point only.
    MapTrail standing;
    for (int s = 0; s < 1000; ++s)
        standing.add(TrailFix{s, {58.0, 26.0}, 0, {}});
    EXPECT_EQ(standing.thinned(19, 2, 1000).size(), 2U);
}

}  // namespace
}  // namespace tarvolink::console::map

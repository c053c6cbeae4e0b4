// The status chart's history: bounded, oldest out first, and a thinned
// drawing copy that keeps short dips and peaks and leaves gaps out.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "console/core/status_history.h"

namespace tarvolink::console {
namespace {

// Only the battery value is set; the sample's other series are left without values.
StatusSample battery(double volts)
{
    StatusSample s;
    s.batteryVolts = volts;
    return s;
}

TEST(StatusHistoryTest, KeepsTheNewestSamplesUpToItsCapacity)
{
    // A capacity of 3 keeps only the last three of five samples. The oldest of those, at index 0,
    // has time 2000, and the newest has time 4000.
    StatusHistory history(3);
    for (int i = 0; i < 5; ++i)
        history.add(i * 1000, battery(3.5 + i * 0.1));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history.at(0).timeMs, 2000);
    EXPECT_EQ(history.at(2).timeMs, 4000);
    // range gives the lowest and highest battery of the kept samples, 3.5 + 0.2 and 3.5 + 0.4. It
    // returns false for speed, because no sample has one.
    double low = 0;
    double high = 0;
    ASSERT_TRUE(history.range(StatusSeries::Battery, low, high));
    EXPECT_DOUBLE_EQ(low, 3.7);
    EXPECT_DOUBLE_EQ(high, 3.9);
    EXPECT_FALSE(history.range(StatusSeries::Speed, low, high));
}

TEST(StatusHistoryTest, FewSamplesAreDrawnAsTheyAreWithoutGaps)
{
    StatusHistory history;
    history.add(0, battery(4.0));
    StatusSample noBattery;
    noBattery.speedKmh = 30;
    history.add(1000, noBattery);
    history.add(2000, battery(4.1));
    // The sample without a battery value is left out of the battery series, and the speed series
    // holds just that one sample.
    const auto points = history.series(StatusSeries::Battery, 600);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].timeMs, 0);
    EXPECT_EQ(points[1].timeMs, 2000);
    EXPECT_EQ(history.series(StatusSeries::Speed, 600).size(), 1u);
}

TEST(StatusHistoryTest, ThinningKeepsAOneSampleDipOfALongSession)
{
    // Four hours at one report a second, the battery dropping for a single
    // report in the middle: the drawn line must still reach the dip.
    StatusHistory history;
    // The history is filled exactly to its default capacity, so no sample is dropped before
    // thinning.
    const size_t n = StatusHistory::kDefaultCapacity;
    for (size_t i = 0; i < n; ++i)
        history.add(static_cast<int64_t>(i) * 1000, battery(i == n / 2 ? 3.1 : 4.1));
    const auto points = history.series(StatusSeries::Battery, 600);
    EXPECT_LE(points.size(), 600u);
    const auto lowest = std::min_element(points.begin(), points.end(),
                                         [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
    // The thinned copy must still hold the dip at its own time and stay in time order.
    EXPECT_DOUBLE_EQ(lowest->value, 3.1);
    EXPECT_EQ(lowest->timeMs, static_cast<int64_t>(n / 2) * 1000);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.timeMs < b.timeMs; }));
}

StatusSample signal(std::optional<int> dbm)
{
    StatusSample s;
    s.signalDbm = dbm;
    return s;
}

// No line may join two points with a sample between them that lacks the value.
void expectNoBridgedGap(const StatusHistory& history, const std::vector<ChartPoint>& points)
{
    // i walks the history to the first sample at the previous point's time. The walk relies on
    // each point's time being a sample's time.
    size_t i = 0;
    for (size_t p = 1; p < points.size(); ++p) {
        while (history.at(i).timeMs < points[p - 1].timeMs)
            ++i;
        bool missing = false;
        // The samples from the previous point up to, but not including, the current one decide
        // whether one without a value lies between them.
        for (size_t j = i; history.at(j).timeMs < points[p].timeMs; ++j)
            missing = missing || !history.at(j).values.signalDbm;
        // A gap must make the next point start a new run, and a stretch without gaps must not.
        if (missing)
            EXPECT_TRUE(points[p].startsRun) << "bridged before " << points[p].timeMs;
        else
            EXPECT_FALSE(points[p].startsRun) << "broken before " << points[p].timeMs;
    }
}

TEST(StatusHistoryTest, AStretchWithoutValuesBreaksTheLine)
{
    // Each case gives each report's signal, one report a second, the most points to draw, and how
    // many points must start a new run. A stretch without values at the start or the end breaks
    // nothing, because only a point that follows a gap starts a run.
    const struct {
        const char* name;
        std::vector<std::optional<int>> dbm;
        size_t maxPoints;
        long breaks;
    } cases[] = {
        {"one report without", {-81, -79, std::nullopt, -85, -83}, 600, 1},
        {"several, then values", {std::nullopt, -81, std::nullopt, std::nullopt, -79, -77}, 600, 1},
        {"ends without", {-81, -79, std::nullopt}, 600, 0},
        {"thinned, a short stretch", {}, 40, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::optional<int>> dbm = c.dbm;
        // An empty list is filled with 1000 reports, so the thinned case has far more samples than
        // its 40 points.
        if (dbm.empty()) {
            // 1000 reports, 7 of them without a value around the middle.
            for (int i = 0; i < 1000; ++i)
                dbm.push_back(i >= 500 && i < 507 ? std::nullopt : std::optional<int>(-80 - i % 9));
        }
        StatusHistory history;
        for (size_t i = 0; i < dbm.size(); ++i)
            history.add(static_cast<int64_t>(i) * 1000, signal(dbm[i]));
        const auto points = history.series(StatusSeries::Signal, c.maxPoints);
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(points.empty());
        // The first point never starts a run, even after a leading gap.
        EXPECT_FALSE(points.front().startsRun);
        EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const ChartPoint& p) { return p.startsRun; }),
                  c.breaks);
        expectNoBridgedGap(history, points);
    }
}

}  // namespace
}  // namespace tarvolink::console

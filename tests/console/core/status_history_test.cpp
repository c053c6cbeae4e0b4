// The status chart's history: bounded, oldest out first, and a thinned
// drawing copy that keeps short dips and peaks and leaves gaps out.

#include <gtest/gtest.h>

#include <algorithm>

#include "console/core/status_history.h"

namespace tarvolink::console {
namespace {

StatusSample battery(double volts)
{
    StatusSample s;
    s.batteryVolts = volts;
    return s;
}

TEST(StatusHistoryTest, KeepsTheNewestSamplesUpToItsCapacity)
{
    StatusHistory history(3);
    for (int i = 0; i < 5; ++i)
        history.add(i * 1000, battery(3.5 + i * 0.1));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history.at(0).timeMs, 2000);
    EXPECT_EQ(history.at(2).timeMs, 4000);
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
    const size_t n = StatusHistory::kDefaultCapacity;
    for (size_t i = 0; i < n; ++i)
        history.add(static_cast<int64_t>(i) * 1000, battery(i == n / 2 ? 3.1 : 4.1));
    const auto points = history.series(StatusSeries::Battery, 600);
    EXPECT_LE(points.size(), 600u);
    const auto lowest = std::min_element(points.begin(), points.end(),
                                         [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
    EXPECT_DOUBLE_EQ(lowest->value, 3.1);
    EXPECT_EQ(lowest->timeMs, static_cast<int64_t>(n / 2) * 1000);
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.timeMs < b.timeMs; }));
}

}  // namespace
}  // namespace tarvolink::console

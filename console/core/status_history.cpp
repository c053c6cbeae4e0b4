/*
 * Keeps a fixed-size ring of timed status samples and turns it into chart points: add writes the
 * ring, at reads it oldest first, and value gives one series as a double with NaN for a missing
 * reading, so series and range skip missing values the same way.
 */
#include "console/core/status_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvolink::console {

// A capacity of 0 is raised to 1 so the modulo in add and at never divides by zero.
StatusHistory::StatusHistory(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

void StatusHistory::add(int64_t timeMs, const StatusSample& values)
{
    const TimedStatusSample sample{timeMs, values};
    // Until the ring is full a sample goes after the newest; once full it overwrites the oldest at
    // first_ and first_ moves on, so count_ stays at capacity.
    if (count_ < ring_.size()) {
        ring_[(first_ + count_) % ring_.size()] = sample;
        ++count_;
    } else {
        ring_[first_] = sample;
        first_ = (first_ + 1) % ring_.size();
    }
}

const TimedStatusSample& StatusHistory::at(size_t i) const
{
    // Callers keep i below size(); a larger i wraps round the ring rather than failing.
    return ring_[(first_ + i) % ring_.size()];
}

double StatusHistory::value(const TimedStatusSample& sample, StatusSeries which)
{
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    const StatusSample& v = sample.values;
    switch (which) {
    case StatusSeries::Supply:
        return v.supplyVolts.value_or(kMissing);
    case StatusSeries::Battery:
        return v.batteryVolts.value_or(kMissing);
    case StatusSeries::Signal:
        return v.signalDbm ? static_cast<double>(*v.signalDbm) : kMissing;
    case StatusSeries::Speed:
        return v.speedKmh.value_or(kMissing);
    }
    return kMissing;
}

std::vector<ChartPoint> StatusHistory::series(StatusSeries which, size_t maxPoints) const
{
    std::vector<ChartPoint> points;
    if (count_ == 0)
        return points;
    // A sample without the value seen since the last point drawn.
    bool gap = false;
    const auto push = [&](size_t i) {
        // The first point never starts a run, even after leading missing values, since there is
        // nothing before it to bridge.
        points.push_back({at(i).timeMs, value(at(i), which), gap && !points.empty()});
        gap = false;
    };
    const size_t buckets = std::max<size_t>(maxPoints / 2, 1);
    // Few enough samples are drawn one by one, a maxPoints of 0 acting as 1; otherwise, with 10
    // samples and maxPoints 4, there are 2 buckets, samples 0-4 and 5-9.
    if (count_ <= std::max<size_t>(maxPoints, 1)) {
        points.reserve(count_);
        for (size_t i = 0; i < count_; ++i) {
            if (std::isnan(value(at(i), which)))
                gap = true;
            else
                push(i);
        }
        return points;
    }
    points.reserve(buckets * 2);
    for (size_t b = 0; b < buckets; ++b) {
        const size_t begin = b * count_ / buckets;
        const size_t end = (b + 1) * count_ / buckets;
        size_t low = end;
        size_t high = end;
        for (size_t i = begin; i < end; ++i) {
            const double v = value(at(i), which);
            if (std::isnan(v))
                continue;
            // Strict comparisons keep the earliest of equal lows or highs; a bucket whose values
            // are all equal gives a single point.
            if (low == end || v < value(at(low), which))
                low = i;
            if (high == end || v > value(at(high), which))
                high = i;
        }
        if (low == end) {
            gap = true;
            continue;
        }
        const size_t firstIndex = std::min(low, high);
        const size_t secondIndex = std::max(low, high);
        // Where the bucket's missing samples lie relative to its two points.
        bool gapBeforeSecond = false;
        bool gapAfter = false;
        // Missing samples before the first point make it start a run, those between mark the
        // second, and those after carry over to the next bucket's first point, as a bucket with no
        // value at all does.
        for (size_t i = begin; i < end; ++i) {
            if (!std::isnan(value(at(i), which)))
                continue;
            if (i < firstIndex)
                gap = true;
            else if (i < secondIndex)
                gapBeforeSecond = true;
            else
                gapAfter = true;
        }
        push(firstIndex);
        if (secondIndex != firstIndex) {
            gap = gapBeforeSecond;
            push(secondIndex);
        }
        gap = gapAfter;
    }
    return points;
}

bool StatusHistory::range(StatusSeries which, double& low, double& high) const
{
    bool any = false;
    // low and high are left untouched when false is returned.
    for (size_t i = 0; i < count_; ++i) {
        const double v = value(at(i), which);
        if (std::isnan(v))
            continue;
        if (!any) {
            low = high = v;
            any = true;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return any;
}

}  // namespace tarvolink::console

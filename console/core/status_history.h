#pragma once
// The session's status history behind the Status tab's chart: one sample per
// "+STATS," report, kept in a ring of fixed size (the oldest samples go first),
// and a thinned copy for drawing that keeps every dip and peak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/core/status_report.h"

namespace tarvolink::console {

struct TimedStatusSample {
    int64_t timeMs = 0;  // wall-clock time of the report
    StatusSample values;
};

enum class StatusSeries { Supply, Battery, Signal, Speed };
inline constexpr int kStatusSeriesCount = 4;

struct ChartPoint {
    int64_t timeMs;
    double value;
    // Not joined to the point before: reports between them lacked the value.
    bool startsRun = false;
};

class StatusHistory {
public:
    // Four hours of polling at one report a second.
    static constexpr size_t kDefaultCapacity = 4 * 3600;

    explicit StatusHistory(size_t capacity = kDefaultCapacity);

    void add(int64_t timeMs, const StatusSample& values);
    size_t size() const { return count_; }
    size_t capacity() const { return ring_.size(); }
    // Sample i, 0 the oldest kept.
    const TimedStatusSample& at(size_t i) const;

    // One series for drawing, at most about `maxPoints` points: the samples
    // are cut into equal buckets and each bucket gives its lowest and highest
    // value in time order, so a short dip stays visible however long the
    // session. Missing values are left out, and the point after them starts
    // a new run, so a line never bridges a stretch without values.
    std::vector<ChartPoint> series(StatusSeries which, size_t maxPoints) const;

    // Smallest and largest value of a series over the kept samples; false
    // when it has no value at all.
    bool range(StatusSeries which, double& low, double& high) const;

private:
    // NaN when the sample lacks the value.
    static double value(const TimedStatusSample& sample, StatusSeries which);

    std::vector<TimedStatusSample> ring_;
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace tarvolink::console

#pragma once
// The map's trail: the unit's positions over the session, taken from the same
// "+STATS," reports the status history keeps, thinned for drawing at a zoom,
// each kept point with its age (for fading), and the last fix for the marker.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "console/core/status_history.h"
#include "console/core/status_report.h"
#include "console/core/web_mercator.h"

namespace tarvolink::console::map {

struct TrailFix {
    int64_t timeMs = 0;  // wall-clock time of the report
    LatLon position;
    std::optional<double> speedKmh;
    // Degrees clockwise from north, the way the unit moved to get here; empty
    // until it has moved far enough to tell.
    std::optional<double> headingDegrees;
    // Reports without a fix came between the fix before and this one.
    bool afterGap = false;
};

// The fix a report gives: empty when the GPS is off, the report says it has
// no 2D or 3D fix, or the coordinates are missing or out of range.
std::optional<TrailFix> fixOf(int64_t timeMs, const StatusRecord& record);

struct TrailPoint {
    LatLon position;
    WorldPoint world;  // at the zoom it was thinned for
    int64_t ageMs = 0;
    // Not joined to the point before: the fix was lost in between.
    bool startsRun = false;
};

enum class TrailAdd { Added, NoFix };

class MapTrail {
public:
    // As long as the status history: four hours at one report a second.
    static constexpr size_t kDefaultCapacity = StatusHistory::kDefaultCapacity;
    // The heading is taken over at least this much movement, so GPS jitter
    // while standing does not turn the marker.
    static constexpr double kHeadingMetres = 10;

    explicit MapTrail(size_t capacity = kDefaultCapacity);

    // One status report; a report without a fix adds nothing, but the next
    // fix starts a new run.
    [[nodiscard]] TrailAdd add(int64_t timeMs, const StatusRecord& record);
    // A fix as it is; its heading is worked out here (and afterGap set when
    // a report without a fix came before it).
    void add(TrailFix fix);
    void clear();

    size_t size() const { return fixes_.size(); }
    const TrailFix& at(size_t i) const { return fixes_[i]; }  // 0 the oldest kept

    // The newest fix, also when later reports had none; and how old it is.
    std::optional<TrailFix> lastFix() const;
    std::optional<int64_t> lastFixAgeMs(int64_t nowMs) const;

    // The trail for drawing at `zoom`: the first fix, then each fix at least
    // `minPixels` world pixels from the last one kept, and always the newest.
    // A trail that stays put draws as one or two points however long it is.
    // Around a gap both its ends are kept, so a line never bridges a stretch
    // without a fix.
    std::vector<TrailPoint> thinned(double zoom, double minPixels, int64_t nowMs) const;

private:
    std::deque<TrailFix> fixes_;
    std::deque<WorldPoint> atZoom0_;  // each fix projected once, scaled per zoom
    size_t capacity_;
    // Where the current heading was measured from.
    std::optional<LatLon> headingFrom_;
    std::optional<double> heading_;
    bool gap_ = false;  // a report without a fix since the last fix
};

// Great-circle distance in metres and the initial bearing in degrees
// clockwise from north (0..360).
double distanceMetres(LatLon a, LatLon b) noexcept;
double bearingDegrees(LatLon from, LatLon to) noexcept;

}  // namespace tarvolink::console::map

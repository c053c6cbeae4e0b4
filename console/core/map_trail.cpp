/*
 * Builds the map trail from status reports. fixOf keeps only reports with a usable 2D or 3D fix,
 * add stamps each fix with a heading and a gap flag, and thinned scales the kept fixes to a zoom
 * and drops those too close together. fixes_ and atZoom0_ are parallel deques trimmed together to
 * capacity_, so index i in one always matches index i in the other.
 */
#include "console/core/map_trail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/core/decimal.h"

namespace tarvolink::console::map {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kMeanEarthRadiusMetres = 6371008.8;

}  // namespace

double distanceMetres(LatLon a, LatLon b) noexcept
{
    // Haversine: exact enough at a few metres, where the law of cosines is not.
    const double dLat = (b.latitude - a.latitude) * kDegree;
    const double dLon = (b.longitude - a.longitude) * kDegree;
    // The min below keeps rounding from pushing the asin argument past 1 for nearly opposite
    // points.
    const double h = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(a.latitude * kDegree) * std::cos(b.latitude * kDegree) * std::pow(std::sin(dLon / 2), 2);
    return 2 * kMeanEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

double bearingDegrees(LatLon from, LatLon to) noexcept
{
    const double lat1 = from.latitude * kDegree;
    const double lat2 = to.latitude * kDegree;
    const double dLon = (to.longitude - from.longitude) * kDegree;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    const double degrees = std::atan2(y, x) / kDegree;
    // atan2 gives -180..180 and negatives wrap, so -90 (west) becomes 270.
    return degrees < 0 ? degrees + 360 : degrees;
}

std::optional<TrailFix> fixOf(int64_t timeMs, const StatusRecord& record)
{
    // A report without a power value is not held back here; only one whose value is below 1 is.
    if (record.gpsPower && *record.gpsPower < 1)
        return std::nullopt;
    if (record.fixType != 2 && record.fixType != 3)
        return std::nullopt;
    const std::optional<LatLon> position = positionOf(record.latitude, record.longitude);
    if (!position)
        return std::nullopt;
    TrailFix fix;
    fix.timeMs = timeMs;
    fix.position = *position;
    if (!record.speed.empty())
        if (const double speed = readDecimal(record.speed); std::isfinite(speed) && speed >= 0)
            fix.speedKmh = speed;
    return fix;
}

// Capacity is at least 1, so the newest fix always survives the trimming in add.
MapTrail::MapTrail(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

TrailAdd MapTrail::add(int64_t timeMs, const StatusRecord& record)
{
    std::optional<TrailFix> fix = fixOf(timeMs, record);
    if (!fix) {
        // Set only when an earlier fix exists, so a session that starts without a fix marks no
        // gap.
        gap_ = !fixes_.empty();
        return TrailAdd::NoFix;
    }
    add(std::move(*fix));
    return TrailAdd::Added;
}

void MapTrail::add(TrailFix fix)
{
    // The heading holds until the unit is kHeadingMetres from the anchor; then it is measured from
    // there and the anchor moves. With fixes 4 m apart the old heading stays twice and turns on
    // the third, 12 m out.
    if (!headingFrom_)
        headingFrom_ = fix.position;
    else if (distanceMetres(*headingFrom_, fix.position) >= kHeadingMetres) {
        heading_ = bearingDegrees(*headingFrom_, fix.position);
        headingFrom_ = fix.position;
    }
    fix.headingDegrees = heading_;
    fix.afterGap = fix.afterGap || gap_;
    gap_ = false;
    atZoom0_.push_back(project(fix.position, 0));
    fixes_.push_back(fix);
    // Both deques drop their front together, keeping each projection beside its fix.
    if (fixes_.size() > capacity_) {
        fixes_.pop_front();
        atZoom0_.pop_front();
    }
}

void MapTrail::clear()
{
    fixes_.clear();
    atZoom0_.clear();
    headingFrom_.reset();
    heading_.reset();
    gap_ = false;
}

std::optional<TrailFix> MapTrail::lastFix() const
{
    if (fixes_.empty())
        return std::nullopt;
    return fixes_.back();
}

std::optional<int64_t> MapTrail::lastFixAgeMs(int64_t nowMs) const
{
    if (fixes_.empty())
        return std::nullopt;
    return nowMs - fixes_.back().timeMs;
}

std::vector<TrailPoint> MapTrail::thinned(double zoom, double minPixels, int64_t nowMs) const
{
    std::vector<TrailPoint> points;
    // One allocation: growing step by step costs more than the thinning.
    points.reserve(fixes_.size());
    const double minSquared = minPixels * minPixels;
    // Zoom-0 world coordinates scale by 2^zoom: zoom 3 multiplies them by 8, and fractional zooms
    // work too.
    const double scale = std::exp2(zoom);
    for (size_t i = 0; i < fixes_.size(); ++i) {
        const TrailFix& fix = fixes_[i];
        const WorldPoint world{atZoom0_[i].x * scale, atZoom0_[i].y * scale};
        // The oldest kept fix starts a run too: what came before it is gone.
        const bool startsRun = i == 0 || fix.afterGap;
        const bool endsRun = i + 1 == fixes_.size() || fixes_[i + 1].afterGap;
        if (!startsRun && !endsRun) {
            // points.back() exists here, as the first fix always starts a run and is pushed. The
            // distance is taken to the last kept point, not to the previous fix, so slow drift
            // still adds a point once it totals minPixels.
            const double dx = world.x - points.back().world.x;
            const double dy = world.y - points.back().world.y;
            if (dx * dx + dy * dy < minSquared)
                continue;
        }
        points.push_back({fix.position, world, nowMs - fix.timeMs, startsRun});
    }
    return points;
}

}  // namespace tarvolink::console::map

/*
 * Simulates the built-in drive: the unit follows a fixed closed loop for the first 240 seconds of
 * every 300-second cycle, then stands at the loop's end. Every reading is computed from the uptime
 * alone, so the same uptime always gives the same snapshot. senseDrive turns the phase within the
 * cycle into a distance along the route. placeAlongRoute walks the legs, measured by legKm on a
 * flat map, to turn that distance into a position and heading. GPS, GSM and voltage values are
 * then derived from the same seconds.
 */
#include "devicelink/virtualunit/unit_drive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvolink::link {

namespace {

// The loop is driven in kDriveSeconds and followed by a stop, over and over.
// Speed rises from and falls to zero along the loop.
constexpr Waypoint kRoute[] = {
    {58.377600, 26.729000}, {58.380200, 26.722400}, {58.383900, 26.725800},
    {58.382100, 26.735600}, {58.378800, 26.737900}, {58.377600, 26.729000},
};
constexpr double kDriveSeconds = 240;
constexpr double kCycleSeconds = 300;
constexpr int64_t kFixAfterSeconds = 8;
constexpr int64_t kRegisteredAfterSeconds = 5;

// A degree of longitude shrinks with the cosine of latitude; at about 58.38° that factor is about
// 0.524 of kKmPerDegreeLat.
double kmPerDegreeLon(double lat)
{
    return kKmPerDegreeLat * std::cos(lat * std::numbers::pi / 180.0);
}

// Sums the legs of the whole loop and is recomputed on every call.
double routeKm()
{
    double total = 0;
    for (size_t i = 1; i < std::size(kRoute); ++i)
        total += legKm(kRoute[i - 1], kRoute[i]);
    return total;
}

// Position and heading `km` along the loop.
void placeAlongRoute(double km, double& lat, double& lon, double& heading)
{
    for (size_t i = 1; i < std::size(kRoute); ++i) {
        const Waypoint& a = kRoute[i - 1];
        const Waypoint& b = kRoute[i];
        const double leg = legKm(a, b);
        const double dy = (b.lat - a.lat) * kKmPerDegreeLat;
        const double dx = (b.lon - a.lon) * kmPerDegreeLon(a.lat);
        // atan2(dx, dy) measures clockwise from north; adding 360 and taking fmod maps the result
        // into [0, 360). A leg due west gives -90, which becomes 270.
        heading = std::fmod(std::atan2(dx, dy) * 180.0 / std::numbers::pi + 360.0, 360.0);
        // The last leg also takes any distance past the loop's end, where f is clamped to 1, so
        // the unit stays at the final waypoint.
        if (km <= leg || i + 1 == std::size(kRoute)) {
            // A zero-length leg gives f = 0 rather than dividing by zero.
            const double f = leg > 0 ? std::min(km / leg, 1.0) : 0.0;
            lat = a.lat + (b.lat - a.lat) * f;
            lon = a.lon + (b.lon - a.lon) * f;
            return;
        }
        km -= leg;
    }
}

}  // namespace

std::span<const Waypoint> townRoute()
{
    return kRoute;
}

double legKm(const Waypoint& a, const Waypoint& b)
{
    const double dy = (b.lat - a.lat) * kKmPerDegreeLat;
    const double dx = (b.lon - a.lon) * kmPerDegreeLon(a.lat);
    return std::hypot(dx, dy);
}

void senseDrive(int64_t uptimeMs, UnitSnapshot& s)
{
    const int64_t ms = std::max<int64_t>(uptimeMs, 0);
    const int64_t sec = ms / 1000;
    const double t = static_cast<double>(ms) / 1000.0;
    const double phase = std::fmod(t, kCycleSeconds);
    const double length = routeKm();
    // While standing, km stays at the full length, which leaves the unit at the end of the loop.
    double km = length;
    s.driving = phase < kDriveSeconds;
    if (s.driving) {
        const double w = 2.0 * std::numbers::pi / kDriveSeconds;
        // This is the integral of the speed curve (1 - cos wt), so km rises smoothly from 0 to the
        // full length over the drive. At phase 120, sin(pi) is 0, which gives exactly half the
        // loop.
        km = length * (phase - std::sin(w * phase) / w) / kDriveSeconds;
        // Speed is the average speed times (1 - cos), so it is zero at both ends of the drive and
        // twice the average at phase 120.
        s.speedKmh = length / kDriveSeconds * 3600.0 * (1.0 - std::cos(w * phase));
        s.tripMetres = km * 1000.0;
        s.secondsSinceMovement = 0;
    } else {
        // For example, phase 250 gives 10 seconds standing. tripMetres is not set here.
        s.secondsSinceMovement = static_cast<int64_t>(phase - kDriveSeconds);
    }
    placeAlongRoute(km, s.latitude, s.longitude, s.headingDeg);

    // The fix comes at 8 s. Before that, satellitesSeen is 3 + sec/3 capped at 5: sec 0 gives 3,
    // sec 3 gives 4, and sec 6 onwards gives 5.
    s.gpsFix = sec >= kFixAfterSeconds;
    s.fixType = s.gpsFix ? 3 : 1;
    s.satellitesSeen =
        s.gpsFix ? 10 + static_cast<int>(sec / 13 % 4) : static_cast<int>(std::min<int64_t>(3 + sec / 3, 5));
    s.satellitesUsed = s.gpsFix ? 7 + static_cast<int>(sec / 11 % 3) : 0;
    s.hdop = s.gpsFix ? 1 + static_cast<int>(sec / 17 % 2) : 99;

    s.gsmState = sec >= kRegisteredAfterSeconds ? 6 : 1;
    s.gsmQuality = 14 + static_cast<int>(sec / 7 % 9);
    // Counts down from kGprsPeriodSeconds - 1 at each period start to 0 in its last second, then
    // wraps.
    s.secondsToGprsUpdate = kGprsPeriodSeconds - 1 - sec % kGprsPeriodSeconds;

    s.batteryVolts = 4.05 + 0.08 * std::sin(t / 45.0);
    s.charging = s.driving;
    s.supplyVolts = s.driving ? 13.9 + 0.2 * std::sin(t / 9.0) : 12.5 - 0.05 * std::sin(t / 20.0);
    s.modemVolts = 4.05 + 0.03 * std::sin(t / 5.0);
}

}  // namespace tarvolink::link

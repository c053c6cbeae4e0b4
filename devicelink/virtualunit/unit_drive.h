#pragma once
// The built-in drive: without a scenario the unit loops through the town,
// driving and then standing, over and over.

#include <cstdint>
#include <span>

#include "devicelink/virtualunit/unit_status.h"

namespace tarvolink::link {

struct Waypoint {
    double lat, lon;
};

// The loop through the town; it ends where it starts.
std::span<const Waypoint> townRoute();
// Flat-map distance between two points of the town.
double legKm(const Waypoint& a, const Waypoint& b);

// Sets what the unit senses `uptimeMs` into the drive (the clock aside).
void senseDrive(int64_t uptimeMs, UnitSnapshot& s);

}  // namespace tarvolink::link

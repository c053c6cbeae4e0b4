#pragma once
// tarvolink-link's console commands; each returns tarvolink-link's exit status.

#include <functional>

namespace tarvolink::link {

class DeviceLink;
struct LinkCommandLine;

// status: the unit's identity and status report, "name: value" lines or JSON.
int runStatus(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted);

// trips: the unit's trips with the user's place names, as CSV, GPX, KML or xlsx.
int runTrips(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted);

// settings get|apply: the unit's settings as a profile, or a profile's changes sent.
int runSettings(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted);

}  // namespace tarvolink::link

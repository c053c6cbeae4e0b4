#pragma once
// The unit's moving state at one moment and the ways it tells it: the
// "+STATS" line, the "~" debug line, the program's sensor slots and the "?"
// readout.

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/virtualunit/scenario.h"
#include "engine/variable_store.h"

namespace tarvolink::link {

// Seconds between two GPRS updates.
inline constexpr int64_t kGprsPeriodSeconds = 300;
// String slots the "?" readout lists.
inline constexpr int kReadoutStringSlots = 30;

// The moving state of the unit at one moment of its uptime.
struct UnitSnapshot : SensedState {
    int64_t uptimeSeconds = 0;
    bool gpsFix = false;
    int64_t secondOfDay = 0;
};

std::string statsLine(const UnitSnapshot& s);
std::string debugLine(const UnitSnapshot& s);
// Sets the sensor slots (uptime, inputs, volts, GPS, GSM, trip, clock, charging).
void fillSensors(engine::VariableStore& vars, const UnitSnapshot& s);
// "+?v" (system slots), "+?uv" (100 user slots), then one "+?s" line a string slot.
void appendReadout(const engine::VariableStore& vars, int protocolVersion, std::vector<std::string>& out);

}  // namespace tarvolink::link

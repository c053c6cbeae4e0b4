#pragma once
// What the refresh tick of a running simulation feeds into the store: the
// slider voltages, the seconds count and the simulated trip.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/variable_store.h"

namespace tarvolink::workbench {

// Slider positions, 0 at the top of each vertical slider.
struct SliderPositions {
    int battery = 0;  // 0..42: VOLT_BATT = (42 - position) * 0.1
    int supply = 0;   // 0..32: VOLT_SUPPLY = 32 - position
    int io1 = 0;      // 0..32: IO1 = 32 - position
    int io2 = 0;      // 0..32: IO2 = 32 - position
    int io3 = 0;      // 0..1:  IO3 = 1 - position
};

inline constexpr int kBatteryMax = 42;
inline constexpr int kVoltageMax = 32;
inline constexpr int kIo3Max = 1;
inline constexpr int kShakeMax = 10;

void applySliders(engine::VariableStore& store, const SliderPositions& sliders);

enum class SliderInput { Battery, Supply, Io1, Io2, Io3, Movement };

// What a slider at `position` feeds in, as the label beside it shows it:
// battery "3.7 V" (one decimal), supply, IO1 and IO2 "12 V", IO3 "3.3 V" or
// "0 V", movement the shake strength "1.42 G". Positions are clamped to the
// slider's range.
std::string sliderValueText(SliderInput input, int position, std::string_view decimalSeparator = ".");

// Uniform whole number in lo..hi (both included).
using UniformInt = std::function<int(int lo, int hi)>;

class RefreshState {
public:
    // One refresh tick of a running simulation (no unit connected): sliders,
    // then SECONDS_SINCE_STARTUP + 1 on every second tick, then, while the
    // trip simulation is on and TRIP_STATUS is 1, a speed step by the
    // current speed band and the metres covered in one second at the new
    // speed added to TRIP_DISTANCE.
    void tick(engine::VariableStore& store, const SliderPositions& sliders, const UniformInt& draw);

    // "Start Trip": TRIP_STATUS 1, simulation on. "Stop Trip": TRIP_STATUS
    // and TRIP_DISTANCE 0, simulation off; GPS_SPEED keeps its value.
    void startTrip(engine::VariableStore& store);
    void stopTrip(engine::VariableStore& store);

    bool tripOn() const { return tripOn_; }
    int32_t refreshCount() const { return refreshCount_; }

private:
    bool tripOn_ = false;
    int32_t refreshCount_ = 0;
};

// The speed step drawn for speed s: s > 100: -5..4; 40 < s <= 100: -10..19;
// 15 < s <= 40: -15..24; otherwise 0..4.
int tripSpeedStep(float speed, const UniformInt& draw);

}  // namespace tarvolink::workbench

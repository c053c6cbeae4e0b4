/*
 * Turns the simulator's slider positions into engine variables and display texts, and advances
 * simulated time and trip movement. RefreshState::tick applies the sliders on every call and
 * counts up SECONDS_SINCE_STARTUP on every second call. While a trip is on, it also changes
 * GPS_SPEED by a random step and adds the distance covered. startTrip and stopTrip set the trip
 * flag together with TRIP_STATUS.
 */
#include "workbench/core/simulated_inputs.h"

#include <algorithm>
#include <cstdio>

#include "engine/engine.h"

namespace tarvolink::workbench {

void applySliders(engine::VariableStore& store, const SliderPositions& s)
{
    // Each slider reads reversed, so position 0 gives the largest value. The battery counts tenths
    // of a volt, so position p gives (kBatteryMax - p) * 0.1 V.
    store.setNumber(engine::VOLT_BATT, static_cast<float>((kBatteryMax - s.battery) * 0.1));
    store.setNumber(engine::VOLT_SUPPLY, static_cast<float>(kVoltageMax - s.supply));
    store.setNumber(engine::IO1, static_cast<float>(kVoltageMax - s.io1));
    store.setNumber(engine::IO2, static_cast<float>(kVoltageMax - s.io2));
    store.setNumber(engine::IO3, static_cast<float>(kIo3Max - s.io3));
}

std::string sliderValueText(SliderInput input, int position, std::string_view decimalSeparator)
{
    char text[32];
    switch (input) {
    case SliderInput::Battery:
        // Positions are clamped, so a slider out of range shows its nearest end value.
        std::snprintf(text, sizeof text, "%.1f V", (kBatteryMax - std::clamp(position, 0, kBatteryMax)) * 0.1);
        break;
    case SliderInput::Supply:
    case SliderInput::Io1:
    case SliderInput::Io2:
        std::snprintf(text, sizeof text, "%d V", kVoltageMax - std::clamp(position, 0, kVoltageMax));
        break;
    case SliderInput::Io3:
        // IO3 has just two readings: 3.3 V at any position below kIo3Max, and 0 V at kIo3Max.
        return kIo3Max - std::clamp(position, 0, kIo3Max) != 0
                   ? std::string("3") + std::string(decimalSeparator) + "3 V"
                   : std::string("0 V");
    case SliderInput::Movement:
        // Position kShakeMax shows 0.02 G, and each step below it adds 0.2 G, so two steps below
        // shows 0.42 G.
        std::snprintf(text, sizeof text, "%.2f G", (kShakeMax - std::clamp(position, 0, kShakeMax)) * 0.2 + 0.02);
        break;
    }
    std::string out(text);
    // The point snprintf writes is swapped for the caller's separator, so "12.5 V" with ","
    // becomes "12,5 V".
    if (const size_t point = out.find('.'); point != std::string::npos)
        out = out.substr(0, point) + std::string(decimalSeparator) + out.substr(point + 1);
    return out;
}

int tripSpeedStep(float speed, const UniformInt& draw)
{
    // Faster trips take smaller steps. Above 100 the step is drawn between -5 and 4, and at 15 or
    // below between 0 and 4, so a slow trip only speeds up.
    if (speed > 100)
        return draw(-5, 4);
    if (speed > 40)
        return draw(-10, 19);
    if (speed > 15)
        return draw(-15, 24);
    return draw(0, 4);
}

void RefreshState::tick(engine::VariableStore& store, const SliderPositions& sliders, const UniformInt& draw)
{
    applySliders(store, sliders);
    ++refreshCount_;
    // SECONDS_SINCE_STARTUP rises once per two ticks.
    if (refreshCount_ % 2 == 0)
        store.setNumber(engine::SECONDS_SINCE_STARTUP, store.number(engine::SECONDS_SINCE_STARTUP) + 1);
    // Both the flag and TRIP_STATUS at 1 are needed, so TRIP_STATUS set without startTrip moves
    // nothing.
    if (!tripOn_ || store.number(engine::TRIP_STATUS) != 1.0f)
        return;
    const float speed =
        store.number(engine::GPS_SPEED) + static_cast<float>(tripSpeedStep(store.number(engine::GPS_SPEED), draw));
    store.setNumber(engine::GPS_SPEED, speed);
    // The speed is scaled by 1000 / 3600, so 72 gives 20 metres, added on every tick.
    const int32_t metres = engine::toInt(speed * 1000.0f / 60.0f / 60.0f);
    store.setNumber(engine::TRIP_DISTANCE, store.number(engine::TRIP_DISTANCE) + static_cast<float>(metres));
}

void RefreshState::startTrip(engine::VariableStore& store)
{
    store.setNumber(engine::TRIP_STATUS, 1);
    tripOn_ = true;
}

void RefreshState::stopTrip(engine::VariableStore& store)
{
    store.setNumber(engine::TRIP_STATUS, 0);
    store.setNumber(engine::TRIP_DISTANCE, 0);
    tripOn_ = false;
}

}  // namespace tarvolink::workbench

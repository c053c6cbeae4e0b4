#pragma once
// The variable store a script reads and writes: 255 numeric slots (0..59
// system, 60..254 user) and 30 string slots (0..4 system, 5..29 user).
// Shared by the engine, the simulation, the grids and the live readout; all
// access happens on one thread.

#include <array>
#include <string_view>

#include "engine/system_variables.h"

namespace tarvolink::engine {

class VariableStore {
public:
    VariableStore();

    // Out-of-range slots read as 0 / empty and ignore writes.
    float number(int slot) const;
    void setNumber(int slot, float value);
    std::string_view string(int slot) const;
    const char* cString(int slot) const;  // always NUL-terminated
    // Copies at most 160 characters (and stops at an embedded NUL).
    void setString(int slot, std::string_view text);

    // Program start: every numeric slot 0, then the documented defaults.
    // Strings are left alone.
    void resetForProgramStart();
    // STARTUP: user numerics 60..254 := 0, user strings 5..29 fully cleared.
    void clearUserSlots();

    // Direct buffers for the engine's hot path (bounds are the caller's job).
    float* numbers() { return numbers_.data(); }
    const float* numbers() const { return numbers_.data(); }
    char* stringBuffer(int slot) { return strings_[static_cast<size_t>(slot)].data(); }

private:
    std::array<float, kNumericSlots> numbers_{};
    std::array<std::array<char, kStringRoom>, kStringSlots> strings_{};
};

}  // namespace tarvolink::engine

#pragma once
// The simulated unit's non-volatile memory: 256 numbers and 8 texts. It
// outlives program starts and STARTUP runs; only its owner clears it.

#include <array>
#include <string_view>

namespace tarvolink::engine {

inline constexpr int kFlashValueSlots = 256;
inline constexpr int kFlashTextSlots = 8;
inline constexpr int kFlashTextRoom = 161;  // up to 160 characters and a NUL

class FlashStore {
public:
    // Out-of-range reads give 0 / empty.
    float value(int slot) const;
    std::string_view text(int slot) const;

    // Writes as the unit does them: a slot past the top lands in the top slot;
    // a negative slot writes nothing. Texts are cut to 160 characters.
    void writeValue(int slot, float value);
    void writeText(int slot, std::string_view text);

    void clear();

private:
    std::array<float, kFlashValueSlots> values_{};
    std::array<std::array<char, kFlashTextRoom>, kFlashTextSlots> texts_{};
};

}  // namespace tarvolink::engine

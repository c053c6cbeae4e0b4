#pragma once
// The program image: the seven minimised sections back to back, each ended by
// a NUL, zeros after the seventh. Written by the minimiser, run by the engine,
// sent to the unit byte for byte.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvolink::engine {

inline constexpr size_t kProgramImageSize = 16384;
inline constexpr int kSectionCount = 7;

enum Section : int { STARTUP = 0, TIMER = 1, CALL = 2, SMS = 3, MOVEMENT = 4, USSD = 5, GPRS = 6 };

struct ProgramImage {
    std::array<char, kProgramImageSize> bytes{};

    // Offset of section k: just past the k-th NUL counted from offset 0. When
    // the image holds fewer NULs the result is kProgramImageSize, an empty
    // section (a section that did not fit reads as empty; an offset inside
    // the previous section's text would run that text twice).
    size_t sectionOffset(int section) const
    {
        size_t offset = 0;
        for (int k = 0; k < section && offset < kProgramImageSize; ++k) {
            while (offset < kProgramImageSize && bytes[offset] != '\0')
                ++offset;
            if (offset < kProgramImageSize)
                ++offset;
        }
        return offset;
    }
};

}  // namespace tarvolink::engine

#pragma once
// Chunk lines carry 256-byte blocks of a program image or a firmware file to
// the unit: "^^" + block number in hex + 512 hex digits + "-" + CRC-32/JAMCRC.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvolink::link {

inline constexpr size_t kChunkDataBytes = 256;

// CRC-32 (reflected, polynomial 0xEDB88320, initial value 0xFFFFFFFF) without
// the final inversion: "123456789" gives 0x340BC6D9.
uint32_t crc32Jamcrc(std::span<const uint8_t> data);

// Builds the chunk line for one block, without the CR the link appends:
// "^^", the block number in upper-case hex with at least 4 digits, the bytes as
// 512 upper-case hex digits, "-", and the CRC of the bytes (not of the block
// number) as 8 upper-case hex digits.
std::string makeChunkLine(uint32_t block, std::span<const uint8_t, kChunkDataBytes> data);

struct ChunkLine {
    uint32_t block = 0;
    uint8_t data[kChunkDataBytes]{};
    uint32_t crc = 0;         // as written in the line
    bool crcMatches = false;  // recomputed CRC equals `crc`
};

// Reads a chunk line (the unit's side of the format); false when it is not
// one. Strict: upper-case hex only, 4 to 8 block digits without padding
// beyond four, no trailing CR; a line accepted here is exactly what
// makeChunkLine writes for its block and data, apart from a wrong CRC.
[[nodiscard]] bool parseChunkLine(std::string_view line, ChunkLine& out);

}  // namespace tarvolink::link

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

// Builds the chunk line for one block (exact format and CRC coverage as the
// unit expects).
std::string makeChunkLine(uint32_t block, std::span<const uint8_t, kChunkDataBytes> data);

struct ChunkLine {
    uint32_t block = 0;
    uint8_t data[kChunkDataBytes]{};
    uint32_t crc = 0;        // as written in the line
    bool crcMatches = false; // recomputed CRC equals `crc`
};

// Reads a chunk line; false when it is not one (the unit's side of the format).
bool parseChunkLine(std::string_view line, ChunkLine& out);

}  // namespace tarvolink::link

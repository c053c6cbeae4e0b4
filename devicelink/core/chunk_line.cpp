/*
 * Builds and parses chunk lines of the form "^^", then the block number in 4 to 8 upper-case hex
 * digits, then the data bytes as two hex digits each, then "-" and an 8-digit CRC. The CRC is the
 * table-driven reflected CRC-32 with no final inversion (JAMCRC). parseChunkLine checks only the
 * layout; a CRC mismatch is reported in `crcMatches` and does not fail the parse.
 */
#include "devicelink/core/chunk_line.h"

#include <array>

namespace tarvolink::link {

namespace {

// This is the standard reflected CRC-32 table for polynomial 0xEDB88320, built at compile time.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr size_t kBlockDigitsMin = 4;
constexpr size_t kBlockDigitsMax = 8;
// With 256 data bytes this is 2 + 512 + 1 + 8 = 523, so a valid line is 527 to 531 characters
// long.
constexpr size_t kFixedChars = 2 + kChunkDataBytes * 2 + 1 + 8;  // all but the block digits

void appendHex(std::string& out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(value >> shift) & 0xFU]);
}

// Upper-case hex digit value, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseHex(std::string_view text, uint32_t& value)
{
    uint32_t result = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    value = result;
    return true;
}

}  // namespace

uint32_t crc32Jamcrc(std::span<const uint8_t> data)
{
    // The register starts at all ones and is returned without the usual final XOR, giving the
    // bitwise complement of a standard CRC-32.
    uint32_t crc = 0xFFFFFFFFU;
    for (uint8_t byte : data)
        crc = kCrcTable[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
    return crc;
}

std::string makeChunkLine(uint32_t block, std::span<const uint8_t, kChunkDataBytes> data)
{
    int blockDigits = static_cast<int>(kBlockDigitsMin);
    // The field widens until the number fits: 0x1234 uses 4 digits, 0x12345 uses 5, and 8 digits
    // hold any 32-bit value.
    while (blockDigits < static_cast<int>(kBlockDigitsMax) && (block >> (blockDigits * 4)) != 0)
        ++blockDigits;

    std::string line;
    line.reserve(kFixedChars + static_cast<size_t>(blockDigits));
    line += "^^";
    appendHex(line, block, blockDigits);
    for (uint8_t byte : data)
        appendHex(line, byte, 2);
    line += '-';
    appendHex(line, crc32Jamcrc(data), 8);
    return line;
}

bool parseChunkLine(std::string_view line, ChunkLine& out)
{
    if (line.size() < kFixedChars + kBlockDigitsMin || line.size() > kFixedChars + kBlockDigitsMax)
        return false;
    if (!line.starts_with("^^"))
        return false;
    // The width of the block field follows from the line's length alone.
    const size_t blockDigits = line.size() - kFixedChars;
    const std::string_view blockText = line.substr(2, blockDigits);
    const std::string_view dataText = line.substr(2 + blockDigits, kChunkDataBytes * 2);
    const size_t dash = 2 + blockDigits + kChunkDataBytes * 2;
    if (line[dash] != '-')
        return false;
    const std::string_view crcText = line.substr(dash + 1);
    // This matches makeChunkLine's minimal width. A four-digit field such as "0001" may still
    // start with zero.
    if (blockDigits > kBlockDigitsMin && blockText.front() == '0')
        return false;  // padded beyond four digits: never written so

    ChunkLine parsed;
    // hexValue accepts only upper-case digits, so a lower-case hex digit fails the parse.
    if (!parseHex(blockText, parsed.block) || !parseHex(crcText, parsed.crc))
        return false;
    for (size_t i = 0; i < kChunkDataBytes; ++i) {
        uint32_t byte = 0;
        if (!parseHex(dataText.substr(i * 2, 2), byte))
            return false;
        parsed.data[i] = static_cast<uint8_t>(byte);
    }
    parsed.crcMatches = crc32Jamcrc(parsed.data) == parsed.crc;
    out = parsed;
    return true;
}

}  // namespace tarvolink::link

/*
 * Checks the chunk line codec: crc32Jamcrc against fixed check values, the text layout
 * makeChunkLine produces, and what parseChunkLine accepts, rejects and reports. Every test builds
 * its lines from kChunkDataBytes-sized blocks that are all zero, counting, or filled by patterned.
 * Because the content is fixed, the expected text and CRC of each line are fixed as well.
 */
#include "devicelink/core/chunk_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tarvolink::link {
namespace {

using Block = std::array<uint8_t, kChunkDataBytes>;

// Fills a block with bytes that depend only on seed, by repeated shift-and-xor scrambling of a
// 32-bit state, so every run sees the same data.
Block patterned(uint32_t seed)
{
    Block b{};
    // The +1 keeps the state nonzero for seed 0; a zero state would stay zero through the shifts
    // and give an all-zero block.
    uint32_t x = seed * 2654435761U + 1;
    for (uint8_t& byte : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<uint8_t>(x);
    }
    return b;
}

TEST(Crc32Jamcrc, CheckValues)
{
    const std::string digits = "123456789";
    EXPECT_EQ(crc32Jamcrc({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0x340BC6D9U);
    const Block zeros{};
    EXPECT_EQ(crc32Jamcrc(zeros), 0xF2697AA7U);
    EXPECT_EQ(~crc32Jamcrc(zeros), 0x0D968558U);  // the usual CRC-32
    // An empty input returns the all-ones start value untouched, so no final inversion is applied;
    // the usual CRC-32 is the complement of this function's result.
    EXPECT_EQ(crc32Jamcrc({}), 0xFFFFFFFFU);
}

TEST(ChunkLine, EmptyImageBlock)
{
    const Block zeros{};
    const std::string line = makeChunkLine(576, zeros);
    // Block 576 is 0x240, padded to four upper-case digits; each data byte takes two hex digits,
    // so the length is 2 + 4 + 512 + 1 + 8 = 527.
    EXPECT_EQ(line, "^^0240" + std::string(512, '0') + "-F2697AA7");
    EXPECT_EQ(line.size(), 527U);
}

TEST(ChunkLine, BlockNumberWidthAndDataDigits)
{
    Block counting{};
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<uint8_t>(i);
    const std::string line = makeChunkLine(0, counting);
    EXPECT_EQ(line.substr(0, 6), "^^0000");
    EXPECT_EQ(line.substr(6, 8), "00010203");
    // Offset 6 + 504 is the hex of byte 252, so bytes 252 to 255 close the data field just before
    // offset 518, where the dash sits.
    EXPECT_EQ(line.substr(6 + 504, 8), "FCFDFEFF");
    EXPECT_EQ(line[518], '-');

    const Block zeros{};
    EXPECT_EQ(makeChunkLine(0xABC, zeros).substr(0, 6), "^^0ABC");
    // Block numbers wider than four digits take as many digits as they need, so 0x12345 makes the
    // line one character longer, 528.
    EXPECT_EQ(makeChunkLine(0x12345, zeros).substr(0, 7), "^^12345");
    EXPECT_EQ(makeChunkLine(0xFFFFFFFF, zeros).substr(0, 10), "^^FFFFFFFF");
    EXPECT_EQ(makeChunkLine(0x12345, zeros).size(), 528U);
}

TEST(ChunkLine, CrcIsZeroPaddedUpperCase)
{
    // Search a block whose CRC has a leading zero nibble and a letter.
    for (uint32_t seed = 0;; ++seed) {
        const Block b = patterned(seed);
        const uint32_t crc = crc32Jamcrc(b);
        // Skip unless the CRC is below 0x10000000, so its top nibble must be written as a padding
        // '0', and its low nibble is 10 to 15, so the last digit is a letter whose case can be
        // checked. The loop has no bound and stops at the first seed meeting both.
        if (crc >= 0x10000000U || (crc & 0xFU) < 10)
            continue;
        const std::string line = makeChunkLine(1, b);
        const std::string tail = line.substr(line.size() - 8);
        EXPECT_EQ(tail[0], '0');
        EXPECT_EQ(std::stoul(tail, nullptr, 16), crc);
        EXPECT_EQ(tail.find_first_of("abcdef"), std::string::npos);
        break;
    }
}

TEST(ChunkLine, RoundTrip)
{
    // Covers the smallest, the widest four-digit, the narrowest five-digit and the largest block
    // numbers; each also seeds its own data.
    for (uint32_t block : {0U, 1U, 576U, 0xFFFFU, 0x10000U, 0xFFFFFFFFU}) {
        const Block data = patterned(block);
        ChunkLine parsed;
        ASSERT_TRUE(parseChunkLine(makeChunkLine(block, data), parsed)) << block;
        EXPECT_EQ(parsed.block, block);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), parsed.data));
        EXPECT_EQ(parsed.crc, crc32Jamcrc(data));
        EXPECT_TRUE(parsed.crcMatches);
    }
}

TEST(ChunkLine, ParseRejectsMalformedLines)
{
    const std::string good = makeChunkLine(576, patterned(7));
    Block letters{};
    letters[0] = 0xAB;
    std::string lower = makeChunkLine(576, letters);
    // Byte 0xAB makes the first data digit 'A'; swapping in 'a' changes only the letter case.
    lower[6] = 'a';
    // Each line breaks one rule: exactly two carets, four to eight block digits with no padding
    // beyond four, no trailing terminator, a dash after the data, eight CRC digits, and upper-case
    // hex only.
    const std::string bad[] = {
        "",
        good.substr(1),                                // one "^"
        "^^240" + good.substr(6),                      // 3 block digits
        "^^00240" + good.substr(6),                    // padded beyond four digits
        "^^123456789" + good.substr(6),                // 9 block digits
        good + "\r",                                   // terminator included
        good.substr(0, 518) + "+" + good.substr(519),  // no dash
        good.substr(0, good.size() - 1),               // short CRC
        good.substr(0, 20) + "G" + good.substr(21),    // not hex
        lower,                                         // lower-case hex
    };
    ChunkLine parsed;
    parsed.block = 99;
    for (const std::string& line : bad)
        EXPECT_FALSE(parseChunkLine(line, parsed)) << line.substr(0, 12);
    EXPECT_EQ(parsed.block, 99U);  // untouched on failure
}

TEST(ChunkLine, ParseReportsCrcMismatch)
{
    std::string line = makeChunkLine(576, Block{});
    // Index 7 is the low nibble of data byte 0, so that byte becomes 0x01 while the trailing CRC
    // still belongs to the all-zero block.
    line[7] = '1';  // flip one data nibble
    ChunkLine parsed;
    ASSERT_TRUE(parseChunkLine(line, parsed));
    EXPECT_EQ(parsed.data[0], 0x01);
    EXPECT_EQ(parsed.crc, 0xF2697AA7U);
    // The parse still succeeds and reports the CRC written in the line; only crcMatches shows that
    // it disagrees with the data.
    EXPECT_FALSE(parsed.crcMatches);
}

}  // namespace
}  // namespace tarvolink::link

// Takes a reply line apart with every reply-field operation and checks their
// invariants against each other; also reads the line as a chunk line and
// checks the CRC against a bitwise computation.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devicelink/core/chunk_line.h"
#include "devicelink/core/line_dispatch.h"
#include "devicelink/core/reply_fields.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::link;

uint32_t bitwiseJamcrc(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFU;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return crc;
}

void checkField(std::string_view line, int n)
{
    const std::string_view field = replyField(line, n);
    // A view into the line (or empty) without separators.
    if (!field.empty()) {
        CHECK(field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
        CHECK(field.find_first_of(std::string_view(",\r\n\0", 4)) == std::string_view::npos);
    }

    const int end = replyFieldEnd(line, n);
    int32_t value = 0x5A5A5A5A;
    const ReplyInt outcome = replyInt(line, n, value);
    if (n >= 1 && end == 0) {
        // Fewer than n commas: the field is missing.
        CHECK(field.empty());
        CHECK(outcome == ReplyInt::Failure);
    }
    if (end > 0) {
        CHECK(n >= 1);
        CHECK(static_cast<size_t>(end) <= line.size());
        CHECK(line[static_cast<size_t>(end) - 1] == ',');
        const std::string_view before = line.substr(0, static_cast<size_t>(end));
        CHECK(before.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos);
        int commas = 0;
        for (char c : before)
            commas += c == ',';
        CHECK(commas == n);
        // Field n starts right after that comma.
        if (!field.empty())
            CHECK(field.data() >= line.data() + end);
    }
    switch (outcome) {
    case ReplyInt::Failure:
        CHECK(value == 0x5A5A5A5A);
        break;
    case ReplyInt::Empty:
        CHECK(value == 0);
        break;
    case ReplyInt::Number:
        CHECK(!field.empty());
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: the field number, small and sometimes negative.
    const int n = static_cast<int8_t>(data[0]) % 24;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    checkField(line, n);
    for (int k = -1; k < 4; ++k)
        checkField(line, k);
    (void)classifyReply(line);

    ChunkLine chunk;
    if (parseChunkLine(line, chunk)) {
        const std::string rebuilt = makeChunkLine(chunk.block, chunk.data);
        CHECK(rebuilt.size() == line.size());
        const size_t crcAt = line.size() - 8;
        CHECK(rebuilt.compare(0, crcAt, line.substr(0, crcAt)) == 0);
        CHECK(chunk.crcMatches == (rebuilt.substr(crcAt) == line.substr(crcAt)));
    }
    CHECK(crc32Jamcrc({reinterpret_cast<const uint8_t*>(line.data()), line.size()}) == bitwiseJamcrc(line));
    return 0;
}

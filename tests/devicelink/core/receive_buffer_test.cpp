#include "devicelink/core/receive_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvolink::link {
namespace {

constexpr int kUsb = 1;

void feed(ReceiveBuffer& buffer, std::string_view bytes, int channel = kUsb)
{
    for (char c : bytes)
        buffer.putByte(channel, static_cast<uint8_t>(c));
}

std::vector<std::string> drain(ReceiveBuffer& buffer, int channel = kUsb)
{
    std::vector<std::string> lines;
    char out[ReceiveBuffer::kLineArea];
    for (;;) {
        const int n = buffer.getLine(channel, out);
        if (n == 0)
            return lines;
        EXPECT_EQ(out[n], '\0');
        lines.emplace_back(out, static_cast<size_t>(n));
    }
}

// The ring is 2 x 30000 bytes: keep it off the stack.
std::unique_ptr<ReceiveBuffer> makeBuffer()
{
    return std::make_unique<ReceiveBuffer>();
}

using namespace std::string_literals;

struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    int unreadAfter;  // bytes left for a later call
};

class GetLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(GetLineTable, YieldsExpectedLines)
{
    const LineCase& c = GetParam();
    auto buffer = makeBuffer();
    feed(*buffer, c.input);
    EXPECT_EQ(drain(*buffer), c.lines);
    EXPECT_EQ(buffer->unread(kUsb), c.unreadAfter);
    // A further call changes nothing.
    EXPECT_TRUE(drain(*buffer).empty());
    EXPECT_EQ(buffer->unread(kUsb), c.unreadAfter);
}

const std::string k2000 = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i)
        s.push_back(static_cast<char>('A' + i % 26));
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    ReceiveBuffer, GetLineTable,
    ::testing::Values(
        // The LF stays as a leading byte of the next line; no empty line.
        LineCase{"OkCrLf", "OK\r\n", {"OK"}, 1}, LineCase{"TwoRepliesOneTransfer", "+X,1\r\nOK\r\n", {"+X,1", "OK"}, 1},
        LineCase{"LeadingBlanksDroppedInnerAndTrailingKept", " \t  a b  \r", {"a b  "}, 0},
        // A Latin-1 degree sign splits the line and is itself lost.
        LineCase{"HighByteSplitsLine",
                 "23\xB0"
                 "C\r",
                 {"23", "C"},
                 0},
        LineCase{"HighBytesBeforeLineSkipped", "\xFF\x80OK\r", {"OK"}, 0},
        LineCase{"NulsSkippedAndEndLines", "\0\0OK\0AB\r"s, {"OK", "AB"}, 0},
        LineCase{"DelStartsALine", "\x7F\r", {"\x7F"}, 0}, LineCase{"PartialLineKept", "OK\r+STA", {"OK"}, 4},
        LineCase{"OnlyBlanksAndControlsStay", "\r\n \t\r", {}, 5},
        LineCase{"MaxLengthLine", k2000.substr(0, 1998) + "\r", {k2000.substr(0, 1998)}, 0},
        // The 1999th character ends the line and is lost; the CR then waits
        // as a leading byte.
        LineCase{"OneOverMaxLength", k2000.substr(0, 1999) + "\r", {k2000.substr(0, 1998)}, 1},
        LineCase{"TwoThousandCharacters", k2000 + "\r", {k2000.substr(0, 1998), k2000.substr(1999, 1)}, 0}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(ReceiveBuffer, PartialLineCompletesWhenItsTerminatorArrives)
{
    auto buffer = makeBuffer();
    feed(*buffer, "\r\n+STA");
    EXPECT_TRUE(drain(*buffer).empty());
    feed(*buffer, "TS,1,2");
    EXPECT_TRUE(drain(*buffer).empty());
    feed(*buffer, "\r\nOK\r\n");
    EXPECT_EQ(drain(*buffer), (std::vector<std::string>{"+STATS,1,2", "OK"}));
}

TEST(ReceiveBuffer, FullOfBlanksIsDroppedAndDiscarded)
{
    auto buffer = makeBuffer();
    feed(*buffer, std::string(ReceiveBuffer::kSize + 5, ' '));
    EXPECT_EQ(buffer->unread(kUsb), ReceiveBuffer::kSize);
    feed(*buffer, "OK\r");  // dropped: the ring is full
    EXPECT_EQ(buffer->unread(kUsb), ReceiveBuffer::kSize);
    EXPECT_TRUE(drain(*buffer).empty());
    EXPECT_EQ(buffer->unread(kUsb), 0);
    feed(*buffer, "OK\r");
    EXPECT_EQ(drain(*buffer), std::vector<std::string>{"OK"});
}

TEST(ReceiveBuffer, FullOfTextWithoutLineEndComesOutInMaxLengthPieces)
{
    auto buffer = makeBuffer();
    feed(*buffer, std::string(ReceiveBuffer::kSize + 10, 'A'));  // the last 10 are dropped
    const std::vector<std::string> lines = drain(*buffer);
    // Each piece takes 1998 characters plus one lost character.
    ASSERT_EQ(lines.size(), 15U);
    for (const std::string& line : lines)
        EXPECT_EQ(line, std::string(ReceiveBuffer::kMaxLine, 'A'));
    EXPECT_EQ(buffer->unread(kUsb), ReceiveBuffer::kSize - 15 * 1999);
    feed(*buffer, "\r");
    EXPECT_EQ(drain(*buffer), std::vector<std::string>{std::string(15, 'A')});
}

TEST(ReceiveBuffer, ConsumingUpToTheLastSlotLeavesTheRingEmpty)
{
    auto buffer = makeBuffer();
    const std::string line = "ABCDEFGHI\r";  // 10 bytes: 3000 of them end exactly at the last slot
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            feed(*buffer, line);
            if (i % 100 == 99) {
                ASSERT_EQ(drain(*buffer).size(), 100U);
            }
        }
        // The write and read indices are back at 0: nothing stale may come out.
        EXPECT_EQ(buffer->unread(kUsb), 0);
        EXPECT_TRUE(drain(*buffer).empty());
        EXPECT_EQ(buffer->unread(kUsb), 0);
    }
    feed(*buffer, "OK\r");
    EXPECT_EQ(drain(*buffer), std::vector<std::string>{"OK"});
}

TEST(ReceiveBuffer, LinesSurviveManyWrapArounds)
{
    auto buffer = makeBuffer();
    std::vector<std::string> sent;
    std::vector<std::string> received;
    std::string pending;
    // Line lengths vary so that lines, and their terminators, straddle the
    // end of the ring in every position.
    for (int i = 0; i < 4000; ++i) {
        std::string line = "+L," + std::to_string(i) + "," + std::string(static_cast<size_t>(i * 7 % 97), 'x');
        sent.push_back(line);
        pending += line + (i % 2 ? "\r\n" : "\r");
        if (pending.size() > 3000 || i == 3999) {
            feed(*buffer, pending);
            pending.clear();
            for (std::string& l : drain(*buffer))
                received.push_back(std::move(l));
        }
    }
    EXPECT_EQ(received, sent);
}

TEST(ReceiveBuffer, ChannelsAreIndependentAndOthersIgnored)
{
    auto buffer = makeBuffer();
    feed(*buffer, "ZERO\r", 0);
    feed(*buffer, "ONE\r", 1);
    feed(*buffer, "TWO\r", 2);
    feed(*buffer, "NEG\r", -1);
    EXPECT_EQ(buffer->unread(2), 0);
    EXPECT_EQ(buffer->unread(-1), 0);
    char out[ReceiveBuffer::kLineArea] = "x";
    EXPECT_EQ(buffer->getLine(2, out), 0);
    EXPECT_EQ(buffer->getLine(-1, out), 0);
    EXPECT_EQ(drain(*buffer, 1), std::vector<std::string>{"ONE"});
    EXPECT_EQ(drain(*buffer, 0), std::vector<std::string>{"ZERO"});
}

}  // namespace
}  // namespace tarvolink::link

// The block transfer both procedures run, against a scripted unit: block
// numbers and lengths, the attempts per block, the progress, and each way it
// ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/core/block_transfer.h"
#include "tests/devicelink/core/scripted_port.h"

namespace tarvolink::link {
namespace {

using testing::ScriptedPort;
using Answer = ScriptedPort::Answer;
using ::testing::ElementsAre;
using ::testing::Pair;

// Only the first block number and attempts vary between tests; the final command's waits are
// fixed, and beforeFinalMs keeps its default unless a test sets it.
BlockTransferPlan planOf(uint32_t firstNumber = 0, int attempts = 1)
{
    BlockTransferPlan plan;
    plan.firstNumber = firstNumber;
    plan.attempts = attempts;
    plan.finalCommand = "AT+END=";
    plan.finalFirstWaitMs = 50;
    plan.finalWaits = 10;
    plan.finalStepMs = 200;
    return plan;
}

// Every block's bytes are its number counted from 1.
struct Recorder {
    std::vector<std::pair<int64_t, int64_t>> reads;  // offset, bytes
    std::vector<std::pair<int64_t, int64_t>> progress;
    // -1 means no read fails.
    int failReadAt = -1;  // 0-based block whose read fails

    BlockTransferCallbacks callbacks()
    {
        BlockTransferCallbacks out;
        out.readBlock = [this](int64_t offset, int64_t bytes, std::span<uint8_t, kChunkDataBytes> block) {
            reads.emplace_back(offset, bytes);
            for (int64_t i = 0; i < bytes; ++i)
                block[static_cast<size_t>(i)] = static_cast<uint8_t>(offset / 256 + 1);
            // The read fails only at the block whose 0-based index equals failReadAt.
            return static_cast<int>(reads.size()) - 1 != failReadAt;
        };
        out.progress = [this](int64_t done, int64_t total) { progress.emplace_back(done, total); };
        return out;
    }
};

TEST(BlockTransfer, NumbersTheBlocksAndNamesTheLastInTheFinalCommand)
{
    ScriptedPort port;
    Recorder recorder;
    BlockTransfer transfer;
    // 600 bytes make blocks of 256, 256 and 88, numbered 0x240, 0x241 and 0x242; the final command
    // names the last number in decimal, 0x242 = 578.
    EXPECT_EQ(transfer.run(port, planOf(0x240), 600, recorder.callbacks()), BlockTransferEnd::Answered);
    EXPECT_THAT(recorder.reads, ElementsAre(Pair(0, 256), Pair(256, 256), Pair(512, 88)));
    // Progress is reported after each block as bytes done so far out of the total.
    EXPECT_THAT(recorder.progress, ElementsAre(Pair(256, 600), Pair(512, 600), Pair(600, 600)));
    ASSERT_EQ(port.sent.size(), 4u);
    uint8_t last[kChunkDataBytes]{};
    // The 88-byte last block is padded with zeros to kChunkDataBytes before it is made into a
    // line.
    std::fill_n(last, 88, uint8_t{3});  // the rest stays zero
    EXPECT_EQ(port.sent[2], makeChunkLine(0x242, last));
    // Each block line starts with "^^" and the block number as four hex digits.
    EXPECT_EQ(port.sent[0].substr(0, 6), "^^0240");
    EXPECT_EQ(port.sent[3], "AT+END=578");
}

TEST(BlockTransfer, WaitsBeforeTheFinalCommandOnlyWhenAsked)
{
    for (const int beforeMs : {0, 250}) {
        ScriptedPort port;
        Recorder recorder;
        BlockTransfer transfer;
        BlockTransferPlan plan = planOf();
        // With beforeFinalMs at 0 no time passes before the final command; at 250, exactly 250 ms
        // does.
        plan.beforeFinalMs = beforeMs;
        ASSERT_EQ(transfer.run(port, plan, 10, recorder.callbacks()), BlockTransferEnd::Answered);
        // Answers come at once: only the wait before and the final command's first 50 ms pass.
        EXPECT_EQ(port.nowMs, beforeMs + 50) << beforeMs;
    }
}

struct EndCase {
    const char* name;
    int attempts;
    std::function<Answer(std::string_view)> answer;
    int failReadAt;
    int cancelAtLine;
    BlockTransferEnd end;
    size_t linesSent;  // the final command included, when it went
};

class BlockTransferEnding : public ::testing::TestWithParam<EndCase> {};

TEST_P(BlockTransferEnding, EndsAsTheUnitAndTheSourceAllow)
{
    const EndCase& c = GetParam();
    ScriptedPort port;
    port.answer = c.answer;
    port.cancelAtLine = c.cancelAtLine;
    Recorder recorder;
    recorder.failReadAt = c.failReadAt;
    BlockTransfer transfer;
    // 3 × 256 bytes give three blocks, so a run that goes all the way sends four lines.
    EXPECT_EQ(transfer.run(port, planOf(0, c.attempts), 3 * 256, recorder.callbacks()), c.end);
    EXPECT_EQ(port.sent.size(), c.linesSent);
    // The final command goes out only when every block was taken; block failures, read failures
    // and stops end the run before it.
    const bool finalSent = !port.sent.empty() && port.sent.back().starts_with("AT+END=");
    EXPECT_EQ(finalSent, c.end == BlockTransferEnd::Answered || c.end == BlockTransferEnd::Refused ||
                             c.end == BlockTransferEnd::Unanswered);
}

Answer refuse(std::string_view prefix, std::string_view line)
{
    return line.starts_with(prefix) ? Answer::Error : Answer::Ok;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockTransferEnding,
    ::testing::Values(EndCase{"Answered", 1, nullptr, -1, 0, BlockTransferEnd::Answered, 4},
                      EndCase{"FinalRefused", 1, [](std::string_view l) { return refuse("AT+END", l); }, -1, 0,
                              BlockTransferEnd::Refused, 4},
                      EndCase{"FinalSilent", 1,
                              [](std::string_view l) { return l.starts_with("AT+END") ? Answer::Silent : Answer::Ok; },
                              -1, 0, BlockTransferEnd::Unanswered, 4},
                      // A refused block is tried `attempts` times, then nothing more goes.
                      EndCase{"BlockRefusedTwice", 2, [](std::string_view l) { return refuse("^^0001", l); }, -1, 0,
                              BlockTransferEnd::BlockFailed, 3},
                      EndCase{"BlockRefusedThrice", 3, [](std::string_view l) { return refuse("^^0000", l); }, -1, 0,
                              BlockTransferEnd::BlockFailed, 3},
                      EndCase{"ReadFails", 1, nullptr, 1, 0, BlockTransferEnd::ReadFailed, 1},
                      // Cancel while the second block waits: it is delivered, the third is not sent.
                      EndCase{"Cancelled", 1, nullptr, -1, 2, BlockTransferEnd::Stopped, 2}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BlockTransfer, NegativeImageSizeAsksForAWholeBlockAndFailsOnItsRead)
{
    ScriptedPort port;
    Recorder recorder;
    recorder.failReadAt = 0;
    BlockTransfer transfer;
    // A negative size still asks for one whole 256-byte block, and progress reports 256 out of the
    // given −40; because the read fails, nothing is sent.
    EXPECT_EQ(transfer.run(port, planOf(), -40, recorder.callbacks()), BlockTransferEnd::ReadFailed);
    EXPECT_THAT(recorder.reads, ElementsAre(Pair(0, 256)));
    EXPECT_THAT(recorder.progress, ElementsAre(Pair(256, -40)));
    EXPECT_TRUE(port.sent.empty());
}

TEST(BlockTransfer, MissedAnswersCountOnIntoTheNextTransfer)
{
    ScriptedPort port;
    // Every block line goes unanswered, while the final command is still answered.
    port.answer = [](std::string_view line) { return line.starts_with("^^") ? Answer::Silent : Answer::Ok; };
    Recorder recorder;
    BlockTransfer transfer;
    EXPECT_EQ(transfer.run(port, planOf(), 2 * 256, recorder.callbacks()), BlockTransferEnd::Answered);
    // Both blocks were unanswered, yet the run ends Answered; the count of missed answers stays
    // with the transfer object, not with one run.
    EXPECT_EQ(transfer.missedAcknowledgements(), 2);
    // Two more unanswered lines make four in a row: the second fails.
    EXPECT_EQ(transfer.run(port, planOf(), 2 * 256, recorder.callbacks()), BlockTransferEnd::BlockFailed);
    port.answer = nullptr;
    // With every line answered, the run succeeds and the missed count is back to 0.
    EXPECT_EQ(transfer.run(port, planOf(), 256, recorder.callbacks()), BlockTransferEnd::Answered);
    EXPECT_EQ(transfer.missedAcknowledgements(), 0);
}

}  // namespace
}  // namespace tarvolink::link

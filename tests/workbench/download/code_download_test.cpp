// Code download against a scripted unit: the lines on the wire, the waits,
// the missed-acknowledgement rule and every ending with its message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "tests/devicelink/core/scripted_port.h"
#include "workbench/core/code_download.h"

namespace tarvolink::workbench {
namespace {

using link::testing::ScriptedPort;
using Answer = ScriptedPort::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A `length`-byte transfer (length >= 7): text bytes 'A', then the seven
// NULs (sections 1 to 6 empty), zeros after.
engine::ProgramImage imageOfLength(size_t length)
{
    // Only the first length - 7 bytes are written, so the text ends right where the seven-NUL run
    // starts and transferLength reports length: imageOfLength(600) writes 593 'A's.
    engine::ProgramImage image;
    std::memset(image.bytes.data(), 'A', length - 7);
    return image;
}

// Everything the callbacks report during one sendProgram call: each message in order, each
// progress 'done' value, and the total from the latest progress call.
struct Result {
    DownloadOutcome outcome;
    std::vector<std::string> messages;
    std::vector<size_t> progress;
    size_t total = 0;
};

// The callbacks capture run by reference and are only used inside sendProgram. The version
// defaults to 6, which the announcement lines below carry as _06.
Result sendWith(CodeDownload& download, ScriptedPort& port, const engine::ProgramImage& image, int version = 6)
{
    Result run{};
    DownloadCallbacks callbacks;
    callbacks.showMessage = [&](std::string_view text) { run.messages.emplace_back(text); };
    callbacks.progress = [&](size_t done, size_t total) {
        run.progress.push_back(done);
        run.total = total;
    };
    run.outcome = download.sendProgram(port, image, version, callbacks);
    return run;
}

// The block line expected for 256 zero bytes, built with link::makeChunkLine so its CRC needn't be
// written by hand.
std::string zeroBlockLine(uint32_t number)
{
    const uint8_t zeros[256]{};
    return link::makeChunkLine(number, zeros);
}

// An empty image still has a transfer length of 7, so one block goes out: the announcement, block
// 576, and an end command naming that last block. Progress reports 0 before and 7 after.
TEST(CodeDownloadLines, EmptySectionsAreOneZeroBlock)
{
    engine::ProgramImage empty{};
    EXPECT_EQ(transferLength(empty), 7u);
    ScriptedPort port;
    CodeDownload download;
    const Result run = sendWith(download, port, empty);
    EXPECT_EQ(run.outcome, DownloadOutcome::Sent);
    EXPECT_THAT(run.messages, IsEmpty());
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0], "^FW,BASIC_SOURCE_06");
    // The block number is written in hex (0x240 is 576), and the 256 zero bytes as 512 hex digits,
    // followed by the CRC.
    EXPECT_EQ(port.sent[1], "^^0240" + std::string(512, '0') + "-F2697AA7");
    EXPECT_EQ(port.sent[2], "AT+SOURCE=576");
    EXPECT_EQ(run.total, 7u);
    EXPECT_THAT(run.progress, ElementsAre(0u, 7u));
}

// One block-count case: length is the transfer length the image must have, blocks the number of
// "^^" lines, and end the last line sent.
struct LengthCase {
    const char* name;
    size_t length;
    size_t blocks;
    const char* end;
};

class CodeDownloadLength : public ::testing::TestWithParam<LengthCase> {};

// Blocks run from 576 upward, one for each started 256 bytes of the transfer length: 257 needs 2
// and 1000 needs 4, and the end command names the last block, 576 + 4 - 1 = 579 for 1000.
TEST_P(CodeDownloadLength, BlocksCoverTheTransferLength)
{
    const LengthCase& c = GetParam();
    const engine::ProgramImage image = imageOfLength(c.length);
    ASSERT_EQ(transferLength(image), c.length);
    ScriptedPort port;
    CodeDownload download;
    const Result run = sendWith(download, port, image);
    EXPECT_EQ(run.outcome, DownloadOutcome::Sent);
    const auto chunks = port.sentStartingWith("^^");
    ASSERT_EQ(chunks.size(), c.blocks);
    for (size_t i = 0; i < chunks.size(); ++i) {
        link::ChunkLine parsed;
        ASSERT_TRUE(link::parseChunkLine(chunks[i], parsed));
        EXPECT_EQ(parsed.block, 576 + i);
        EXPECT_TRUE(parsed.crcMatches);
        // The last block goes whole, zeros after the image's end included.
        EXPECT_EQ(std::memcmp(parsed.data, image.bytes.data() + i * 256, 256), 0);
    }
    EXPECT_EQ(port.sent.back(), c.end);
    EXPECT_EQ(run.progress.back(), c.length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CodeDownloadLength,
                         ::testing::Values(LengthCase{"L256", 256, 1, "AT+SOURCE=576"},
                                           LengthCase{"L257", 257, 2, "AT+SOURCE=577"},
                                           LengthCase{"L1000", 1000, 4, "AT+SOURCE=579"},
                                           LengthCase{"FullImage", 16384, 64, "AT+SOURCE=639"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The lone NUL at 100 is no seven-NUL run, and with no run the whole 16384-byte image is the
// transfer length.
TEST(CodeDownloadLines, ImageWithoutSevenNulsIsSentWhole)
{
    engine::ProgramImage full;
    std::memset(full.bytes.data(), 'X', full.bytes.size());
    full.bytes[100] = '\0';
    EXPECT_EQ(transferLength(full), 16384u);
}

// deleteCode, here with empty callbacks, sends an all-zero image, which needs the same three lines
// as the empty image.
TEST(CodeDownloadLines, DeleteCodeSendsAnAllZeroImage)
{
    ScriptedPort port;
    CodeDownload download;
    EXPECT_EQ(download.deleteCode(port, {}), DownloadOutcome::Sent);
    EXPECT_THAT(port.sent, ElementsAre("^FW,BASIC_SOURCE_06", zeroBlockLine(576), "AT+SOURCE=576"));
}

// nowMs is the scripted port's clock, so the waits are checked against port time.
TEST(CodeDownloadLines, SettlesBeforeTheAnnouncement)
{
    ScriptedPort port;
    CodeDownload download;
    (void)download.deleteCode(port, {});
    // 250 ms settle, then every answer arrives at once, and the end waits 50 ms.
    EXPECT_EQ(port.nowMs, 300);
}

// Every way a transfer ends, with the lines it sent and the message shown.
struct EndingCase {
    const char* name;
    size_t length;
    // Scripts the port before the run: its answers, delays, unplugging or cancel.
    std::function<void(ScriptedPort&)> setUp;
    DownloadOutcome outcome;
    std::vector<std::string> prefixes;  // the sent lines, by their start
};

class CodeDownloadEnding : public ::testing::TestWithParam<EndingCase> {};

// The expected message comes from downloadMessage(outcome): an outcome with an empty message must
// show nothing, and any other must show exactly that one message. The sent lines are then matched
// by count and by prefix.
TEST_P(CodeDownloadEnding, EndsAsTheUnitAnswers)
{
    const EndingCase& c = GetParam();
    ScriptedPort port;
    c.setUp(port);
    CodeDownload download;
    const Result run = sendWith(download, port, imageOfLength(c.length));
    EXPECT_EQ(run.outcome, c.outcome);
    const std::string_view message = downloadMessage(c.outcome);
    if (message.empty())
        EXPECT_THAT(run.messages, IsEmpty());
    else
        EXPECT_THAT(run.messages, ElementsAre(std::string(message)));
    ASSERT_EQ(port.sent.size(), c.prefixes.size()) << ::testing::PrintToString(port.sent).substr(0, 300);
    for (size_t i = 0; i < c.prefixes.size(); ++i)
        EXPECT_TRUE(port.sent[i].starts_with(c.prefixes[i])) << i << ": " << port.sent[i].substr(0, 20);
}

// Returns a set-up that leaves every line starting with prefix unanswered and answers OK to the
// rest. The string_view is kept by the lambdas, and every caller passes a literal.
auto silentFor(std::string_view prefix)
{
    return [prefix](ScriptedPort& port) {
        port.answer = [prefix](std::string_view line) {
            return line.starts_with(prefix) ? Answer::Silent : Answer::Ok;
        };
    };
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CodeDownloadEnding,
    ::testing::Values(
        EndingCase{"AnnouncementUnanswered", 600, silentFor("^FW"), DownloadOutcome::NoAnswer, {"^FW"}},
        EndingCase{"AnnouncementRefusedStillSends",
                   300,
                   [](ScriptedPort& p) {
                       // An ERROR to the announcement still lets the transfer run: both blocks of
                       // the 300-byte image and the end command go out.
                       p.answer = [](std::string_view l) { return l.starts_with("^FW") ? Answer::Error : Answer::Ok; };
                   },
                   DownloadOutcome::Sent,
                   {"^FW", "^^0240", "^^0241", "AT+SOURCE=577"}},
        EndingCase{"ThreeSilentBlocksCountAsSent",
                   768,
                   silentFor("^^"),
                   DownloadOutcome::Sent,
                   {"^FW", "^^0240", "^^0241", "^^0242", "AT+SOURCE=578"}},
        EndingCase{"FourthSilentBlockFailsTwice",
                   1200,
                   silentFor("^^"),
                   DownloadOutcome::BlockFailed,
                   {"^FW", "^^0240", "^^0241", "^^0242", "^^0243", "^^0243"}},
        EndingCase{"BlockRefusedThenAccepted",
                   600,
                   [](ScriptedPort& p) {
                       // n makes only the first ^^0241 an ERROR, so its single resend is accepted
                       // and the transfer carries on to 0242 and the end.
                       p.answer = [n = 0](std::string_view l) mutable {
                           return l.starts_with("^^0241") && n++ == 0 ? Answer::Error : Answer::Ok;
                       };
                   },
                   DownloadOutcome::Sent,
                   {"^FW", "^^0240", "^^0241", "^^0241", "^^0242", "AT+SOURCE=578"}},
        EndingCase{"BlockRefusedTwice",
                   600,
                   [](ScriptedPort& p) {
                       // Every ^^0241 is refused, so after the one resend the transfer stops with
                       // no end command.
                       p.answer = [](std::string_view l) {
                           return l.starts_with("^^0241") ? Answer::Error : Answer::Ok;
                       };
                   },
                   DownloadOutcome::BlockFailed,
                   {"^FW", "^^0240", "^^0241", "^^0241"}},
        EndingCase{"UnpluggedInTheMiddle",
                   1200,
                   [](ScriptedPort& p) { p.unplugAtLine = 3; },
                   DownloadOutcome::BlockFailed,
                   {"^FW", "^^0240", "^^0241", "^^0241"}},
        EndingCase{"CancelDuringABlock",
                   1200,
                   [](ScriptedPort& p) { p.cancelAtLine = 3; },
                   DownloadOutcome::Stopped,
                   {"^FW", "^^0240", "^^0241"}},
        EndingCase{"CancelDuringTheEndWaitChangesNothing",
                   300,
                   [](ScriptedPort& p) { p.cancelAtLine = 4; },
                   DownloadOutcome::Sent,
                   {"^FW", "^^0240", "^^0241", "AT+SOURCE=577"}},
        EndingCase{"EndRefused",
                   300,
                   [](ScriptedPort& p) {
                       // An ERROR to the end command gives EndRefused, kept apart from
                       // EndUnanswered for a silent end.
                       p.answer = [](std::string_view l) { return l.starts_with("AT+") ? Answer::Error : Answer::Ok; };
                   },
                   DownloadOutcome::EndRefused,
                   {"^FW", "^^0240", "^^0241", "AT+SOURCE=577"}},
        EndingCase{"EndUnansweredIsNoSuccess",
                   300,
                   silentFor("AT+SOURCE"),
                   DownloadOutcome::EndUnanswered,
                   {"^FW", "^^0240", "^^0241", "AT+SOURCE=577"}},
        EndingCase{"SlowUnitWithinTheWaits",
                   600,
                   [](ScriptedPort& p) { p.answerDelayMs = 900; },
                   DownloadOutcome::Sent,
                   {"^FW", "^^0240", "^^0241", "^^0242", "AT+SOURCE=578"}},
        EndingCase{"NoUnitAtAll", 300, [](ScriptedPort& p) { p.unplugAtLine = 1; }, DownloadOutcome::NoAnswer, {"^FW"}},
        EndingCase{"UnpluggedAsTheEndGoesOut",
                   300,
                   [](ScriptedPort& p) { p.unplugAtLine = 4; },
                   DownloadOutcome::EndUnanswered,
                   {"^FW", "^^0240", "^^0241", "AT+SOURCE=577"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Only the announcement is silent, so no block follows and the clock stops at the announcement's
// time-out.
TEST(CodeDownloadWaits, AnnouncementWaitsAboutTwoAndAHalfSeconds)
{
    ScriptedPort port;
    silentFor("^FW")(port);
    CodeDownload download;
    (void)download.deleteCode(port, {});
    // 250 ms settle, then 249 steps of 10 ms: the 250th look is the time-out.
    EXPECT_EQ(port.nowMs, 250 + 249 * 10);
}

// The announcement and the block are answered at once; then come the end's fixed 50 ms, 200 steps
// of 10 ms, and the late-answer grace: 2300 ms plus the grace.
TEST(CodeDownloadWaits, UnansweredEndWaitsItsTwoSecondsAndTheGrace)
{
    ScriptedPort port;
    silentFor("AT+SOURCE")(port);
    CodeDownload download;
    (void)download.deleteCode(port, {});
    EXPECT_EQ(port.nowMs, 250 + 50 + 10 * 200 + link::kLateAnswerGraceMs);
}

TEST(CodeDownloadWaits, AnswerIsTakenWhenItArrivesNotAtTheStepsEnd)
{
    ScriptedPort port;
    // A 3 ms answer is shorter than the 10 ms wait step.
    port.answerDelayMs = 3;
    CodeDownload download;
    (void)download.deleteCode(port, {});
    // Two acknowledged lines at 3 ms each; the end waits its fixed 50 ms.
    EXPECT_EQ(port.nowMs, 250 + 3 + 3 + 50);
}

// The missed-acknowledgement count lives in the CodeDownload and outlasts each port: three silent
// blocks leave it at 3, so the next transfer's first silent block is the fourth in a row, is sent
// twice and fails.
TEST(CodeDownloadCounter, KeptFromOneTransferToTheNext)
{
    CodeDownload download;
    {
        ScriptedPort port;
        silentFor("^^")(port);
        EXPECT_EQ(sendWith(download, port, imageOfLength(768)).outcome, DownloadOutcome::Sent);
        EXPECT_EQ(download.missedAcknowledgements(), 3);
    }
    {
        // One more silent block is the fourth in a row.
        ScriptedPort port;
        silentFor("^^")(port);
        // Ten bytes of text make a 17-byte transfer, one block.
        const Result run = sendWith(download, port, imageOfLength(10));
        EXPECT_EQ(run.outcome, DownloadOutcome::BlockFailed);
        EXPECT_EQ(port.sentStartingWith("^^").size(), 2u);
    }
    {
        // An answered block sets it back to 0.
        ScriptedPort port;
        EXPECT_EQ(sendWith(download, port, imageOfLength(10)).outcome, DownloadOutcome::Sent);
        EXPECT_EQ(download.missedAcknowledgements(), 0);
    }
}

// A unit slower than the one-second block wait: its late answers count for
// their own lines, so a refusal anywhere is the failure it is.
struct LateCase {
    const char* name;
    // Every answer, refused or not, arrives this many ms after its line.
    int delayMs;
    const char* refused;  // lines starting with this are answered ERROR ("" none)
    int refusals;         // how many times
    DownloadOutcome outcome;
    std::vector<std::string> prefixes;
};

class CodeDownloadLate : public ::testing::TestWithParam<LateCase> {};

// With every answer late, missedAcknowledgements must stay 0: each late answer is counted for the
// line it belongs to, so the outcomes match the on-time cases in the Endings table.
TEST_P(CodeDownloadLate, EachAnswerCountsForItsOwnLine)
{
    const LateCase& c = GetParam();
    ScriptedPort port;
    port.answerDelayMs = c.delayMs;
    // left counts the refusals still owed, and mutable keeps that count across lines; an empty
    // prefix refuses nothing.
    port.answer = [prefix = std::string(c.refused), left = c.refusals](std::string_view line) mutable {
        if (!prefix.empty() && line.starts_with(prefix) && left > 0) {
            --left;
            return Answer::Error;
        }
        return Answer::Ok;
    };
    CodeDownload download;
    const Result run = sendWith(download, port, imageOfLength(600));
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(download.missedAcknowledgements(), 0);
    ASSERT_EQ(port.sent.size(), c.prefixes.size()) << ::testing::PrintToString(port.sent).substr(0, 300);
    for (size_t i = 0; i < c.prefixes.size(); ++i)
        EXPECT_TRUE(port.sent[i].starts_with(c.prefixes[i])) << i << ": " << port.sent[i].substr(0, 20);
}

// Longer than the block wait, so every block's answer comes after its wait has run out.
constexpr int kPastBlockWait = 1500;

// The announcement is waited 249 steps of 10 ms, 2490 ms, so a 2500 ms answer misses it and
// nothing else is sent. At 1500 ms each refusal lands on its own line, and a single block refusal
// is still recovered by the resend.
INSTANTIATE_TEST_SUITE_P(
    Delays, CodeDownloadLate,
    ::testing::Values(LateCase{"Slow",
                               kPastBlockWait,
                               "",
                               0,
                               DownloadOutcome::Sent,
                               {"^FW", "^^0240", "^^0241", "^^0242", "AT+SOURCE=578"}},
                      LateCase{"SlowEndRefused",
                               kPastBlockWait,
                               "AT+SOURCE",
                               1,
                               DownloadOutcome::EndRefused,
                               {"^FW", "^^0240", "^^0241", "^^0242", "AT+SOURCE=578"}},
                      LateCase{"SlowBlockRefusedOnce",
                               kPastBlockWait,
                               "^^0241",
                               1,
                               DownloadOutcome::Sent,
                               {"^FW", "^^0240", "^^0241", "^^0241", "^^0242", "AT+SOURCE=578"}},
                      LateCase{"SlowBlockRefusedTwice",
                               kPastBlockWait,
                               "^^0241",
                               2,
                               DownloadOutcome::BlockFailed,
                               {"^FW", "^^0240", "^^0241", "^^0241"}},
                      LateCase{"SlowAnnouncementRefusedStillSends",
                               kPastBlockWait,
                               "^FW",
                               1,
                               DownloadOutcome::Sent,
                               {"^FW", "^^0240", "^^0241", "^^0242", "AT+SOURCE=578"}},
                      LateCase{"PastTheAnnouncementWait", 2500, "", 0, DownloadOutcome::NoAnswer, {"^FW"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Five lines answered 1500 ms each after the 250 ms settle; the end command's fixed 50 ms falls
// inside its own wait for the answer.
TEST(CodeDownloadLate, NoLineGoesOutWhileTheLastOneAwaitsItsLateAnswer)
{
    ScriptedPort port;
    port.answerDelayMs = kPastBlockWait;
    CodeDownload download;
    // Each of the five lines waits for its own answer before the next leaves.
    ASSERT_EQ(sendWith(download, port, imageOfLength(600)).outcome, DownloadOutcome::Sent);
    EXPECT_EQ(port.nowMs, 250 + 5 * kPastBlockWait);
}

// Blocks answered `blockDelayMs` late, everything else at once.
void blocksLate(ScriptedPort& port, int blockDelayMs, int endDelayMs = 0)
{
    // Picks each line's answer delay: blockDelayMs for blocks, endDelayMs for AT+ lines, and no
    // delay for anything else, such as the announcement.
    port.delay = [=](std::string_view line) {
        if (line.starts_with("^^"))
            return blockDelayMs;
        return line.starts_with("AT+") ? endDelayMs : 0;
    };
}

TEST(CodeDownloadLate, AnAnswerPastTheGraceIsNotTakenForTheEndCommands)
{
    // The last block's OK comes after its wait and grace, while the end
    // command waits: it must not read as that command's answer.
    ScriptedPort port;
    // The block's OK comes 500 ms past its wait and grace, so it lands while the end command, sent
    // after that wait, is still awaiting its own ERROR due 1000 ms after it.
    blocksLate(port, 990 + link::kLateAnswerGraceMs + 500, 1000);
    port.answer = [](std::string_view line) { return line.starts_with("AT+") ? Answer::Error : Answer::Ok; };
    CodeDownload download;
    EXPECT_EQ(sendWith(download, port, imageOfLength(10)).outcome, DownloadOutcome::EndRefused);
}

TEST(CodeDownloadLate, AnAnswerJustPastTheGraceCountsAsMissed)
{
    ScriptedPort port;
    // Ten ms past the grace: one missed block, under the limit of three, so the transfer still
    // ends Sent with the count at 1.
    blocksLate(port, 990 + link::kLateAnswerGraceMs + 10);
    CodeDownload download;
    EXPECT_EQ(sendWith(download, port, imageOfLength(10)).outcome, DownloadOutcome::Sent);
    EXPECT_EQ(download.missedAcknowledgements(), 1);
}

TEST(CodeDownloadLate, CancelStillAwaitsTheAnswerOwed)
{
    // Cancel in the middle of the first block's grace: the transfer stops,
    // but only once that block's answer is in.
    ScriptedPort port;
    blocksLate(port, 2000);
    // Cancel at 1750 ms, 1500 ms after the first block went out; that block's answer is due at
    // 2250.
    port.cancelAtMs = 250 + 1500;
    CodeDownload download;
    const Result run = sendWith(download, port, imageOfLength(600));
    EXPECT_EQ(run.outcome, DownloadOutcome::Stopped);
    // Only the announcement and the first block went out, and the clock ends at the answer owed.
    EXPECT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.nowMs, 250 + 2000);
    EXPECT_EQ(download.missedAcknowledgements(), 0);
}

// A failed write is handled as an unanswered line: on the announcement it ends with NoAnswer, on
// the block it is resent once and the transfer goes on to Sent, and on the end command it gives
// EndUnanswered.
TEST(CodeDownloadLate, AFailedWriteIsAFailedLine)
{
    struct Case {
        int failingLine;
        DownloadOutcome outcome;
        std::vector<std::string> prefixes;
    };
    for (const Case& c : {Case{1, DownloadOutcome::NoAnswer, {"^FW"}},
                          Case{2, DownloadOutcome::Sent, {"^FW", "^^0240", "^^0240", "AT+SOURCE=576"}},
                          Case{3, DownloadOutcome::EndUnanswered, {"^FW", "^^0240", "AT+SOURCE=576"}}}) {
        ScriptedPort port;
        port.failWriteAtLine = c.failingLine;
        CodeDownload download;
        EXPECT_EQ(sendWith(download, port, imageOfLength(10)).outcome, c.outcome) << c.failingLine;
        ASSERT_EQ(port.sent.size(), c.prefixes.size()) << c.failingLine;
        for (size_t i = 0; i < c.prefixes.size(); ++i)
            EXPECT_TRUE(port.sent[i].starts_with(c.prefixes[i])) << c.failingLine << " " << i;
    }
}

// Versions 0, 5, 7 and -1 are refused before any line is written, with a single message.
TEST(CodeDownloadVersion, OtherProtocolVersionsSendNothing)
{
    for (int version : {0, 5, 7, -1}) {
        ScriptedPort port;
        CodeDownload download;
        const Result run = sendWith(download, port, imageOfLength(300), version);
        EXPECT_EQ(run.outcome, DownloadOutcome::VersionRefused);
        EXPECT_THAT(run.messages, ElementsAre("Cannot download code - please download latest Firmware and Software!"));
        EXPECT_THAT(port.sent, IsEmpty());
    }
}

// The version is written as two uppercase hex digits: 6 gives 06, and 26 gives 1A.
TEST(CodeDownloadLines, AnnouncementCarriesTheVersionInHex)
{
    EXPECT_EQ(announcementLine(6), "^FW,BASIC_SOURCE_06");
    EXPECT_EQ(announcementLine(26), "^FW,BASIC_SOURCE_1A");
}

}  // namespace
}  // namespace tarvolink::workbench

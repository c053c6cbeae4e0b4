// The firmware upgrade against a scripted unit: files, checks, the blocks on
// the wire, the unanswered-block rule, Cancel and the final command.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "tests/devicelink/core/scripted_port.h"
#include "upgrade/core/firmware_upgrade.h"

namespace tarvolink::upgrade {
namespace {

namespace fs = std::filesystem;
using link::testing::ScriptedPort;
using Answer = ScriptedPort::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Upgrade files in a folder of their own.
class UpgradeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id plus the test name keeps parallel runs and successive tests out of each
        // other's folder. Anything left from an earlier run is removed before the folder is made.
        dir_ = fs::temp_directory_path() / ("tarvolink-upgrade-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A header holding `headerText` (zero-filled to 256 bytes) and an image
    // of `imageBytes` bytes counting 1, 2, 3, ...
    fs::path file(const std::string& headerText, size_t imageBytes, const char* name = "unit.fw")
    {
        std::string bytes(256, '\0');
        // Header text past 256 bytes is cut. The image byte is i+1 cast to a byte, so it wraps to
        // 0 after 255.
        std::memcpy(bytes.data(), headerText.data(), std::min<size_t>(headerText.size(), 256));
        for (size_t i = 0; i < imageBytes; ++i)
            bytes.push_back(static_cast<char>(i + 1));
        return raw(bytes, name);
    }
    fs::path raw(const std::string& bytes, const char* name = "raw.fw")
    {
        const fs::path path = dir_ / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Records what the callbacks saw. lastDone and total stay -1 if progress is never called.
    struct Result {
        UpgradeOutcome outcome;
        std::vector<std::string> messages;
        std::vector<std::string> questions;
        std::string caption;
        int64_t lastDone = -1;
        int64_t total = -1;
    };
    Result run(FirmwareUpgrade& upgrade, ScriptedPort& port, const fs::path& path, bool yes = true,
               std::string_view unitVersion = "3.05")
    {
        Result r{};
        UpgradeCallbacks callbacks;
        callbacks.showMessage = [&](std::string_view text) { r.messages.emplace_back(text); };
        // Records every question and answers each one with the same fixed yes.
        callbacks.confirm = [&](std::string_view text, const UpgradeHeader&) {
            r.questions.emplace_back(text);
            return yes;
        };
        callbacks.fileOpened = [&](const std::string& shown) { r.caption = shown; };
        // Progress must never go backwards. Only the last call's done and total are kept.
        callbacks.progress = [&](int64_t done, int64_t total) {
            EXPECT_GE(done, r.lastDone);
            r.lastDone = done;
            r.total = total;
        };
        r.outcome = upgrade.runUpgrade(port, path, unitVersion, callbacks);
        return r;
    }

    fs::path dir_;
};

// Builds the same counting bytes that file() writes, so expected block lines can be rebuilt.
std::vector<uint8_t> countingImage(size_t n)
{
    std::vector<uint8_t> image(n);
    for (size_t i = 0; i < n; ++i)
        image[i] = static_cast<uint8_t>(i + 1);
    return image;
}

TEST_F(UpgradeFiles, ThreeHundredByteImageIsTwoBlocksTheLastZeroFilled)
{
    ScriptedPort port;
    FirmwareUpgrade upgrade(UpgradeProgram::Workbench);
    // 300 image bytes make one full 256-byte block and one 44-byte block. The final command
    // carries the last block number, 1.
    const fs::path path = file("Tarvolink,3.10", 300);
    const Result r = run(upgrade, port, path);
    EXPECT_EQ(r.outcome, UpgradeOutcome::Upgraded);
    EXPECT_THAT(r.messages, IsEmpty());
    EXPECT_THAT(r.questions, ElementsAre("This will upgrade the unit to Tarvolink version: 3.10. Proceed?"));
    // The file-opened caption is the absolute path, and progress ends at the image size.
    EXPECT_EQ(r.caption, fs::absolute(path).string());
    EXPECT_EQ(r.total, 300);
    EXPECT_EQ(r.lastDone, 300);

    const std::vector<uint8_t> image = countingImage(300);
    uint8_t second[256]{};
    std::memcpy(second, image.data() + 256, 44);
    EXPECT_THAT(port.sent, ElementsAre(link::makeChunkLine(0, std::span<const uint8_t, 256>(image.data(), 256)),
                                       link::makeChunkLine(1, second), "AT+FWUPGRADE=1"));
    EXPECT_TRUE(port.sent[0].starts_with("^^0000"));
    EXPECT_TRUE(port.sent[1].starts_with("^^0001"));
    // The 212 padding bytes of the second block appear as 424 '0' hex characters, followed by '-'.
    EXPECT_TRUE(port.sent[1].find(std::string(424, '0') + "-") != std::string::npos);
    // 250 ms before the final command, 1000 ms after it, then its answer.
    EXPECT_EQ(port.nowMs, 1250);
}

TEST_F(UpgradeFiles, BlockNumbersGrowPastFourHexDigits)
{
    ScriptedPort port;
    FirmwareUpgrade upgrade(UpgradeProgram::Workbench);
    // 0x10001 blocks: block 0x10000 gets a five-hex-digit number, and the final command gives that
    // same block number in decimal, 65536.
    const Result r = run(upgrade, port, file("Tarvolink,1", 256 * 0x10001));
    EXPECT_EQ(r.outcome, UpgradeOutcome::Upgraded);
    EXPECT_TRUE(port.sent[0x10000].starts_with("^^10000"));
    EXPECT_EQ(port.sent.back(), "AT+FWUPGRADE=65536");
}

// Files refused or failing before anything is sent.
struct FileCase {
    const char* name;
    UpgradeProgram program;
    std::string bytes;  // empty: no file at all
    // Passed to runUpgrade as the version the unit reports.
    const char* unitVersion;
    UpgradeOutcome outcome;
    bool asked;  // the confirmation came up
};

class UpgradeFileCheck : public UpgradeFiles, public ::testing::WithParamInterface<FileCase> {};

// Unlike file(), the header is not cut, so it must fit in 256 bytes. Every image byte is 'I'.
std::string fw(const std::string& header, size_t imageBytes)
{
    std::string bytes(256, '\0');
    std::memcpy(bytes.data(), header.data(), header.size());
    return bytes + std::string(imageBytes, 'I');
}

TEST_P(UpgradeFileCheck, NothingIsSent)
{
    const FileCase& c = GetParam();
    // An empty byte string makes the path point at a file that is never created.
    const fs::path path = c.bytes.empty() ? dir_ / "missing.fw" : raw(c.bytes);
    ScriptedPort port;
    FirmwareUpgrade upgrade(c.program);
    const Result r = run(upgrade, port, path, true, c.unitVersion);
    EXPECT_EQ(r.outcome, c.outcome);
    // An empty text from upgradeMessage means no message at all may be shown for that outcome.
    const std::string_view message = upgradeMessage(c.outcome);
    if (message.empty())
        EXPECT_THAT(r.messages, IsEmpty());
    else
        EXPECT_THAT(r.messages, ElementsAre(std::string(message)));
    EXPECT_EQ(r.questions.size(), c.asked ? 1u : 0u);
    EXPECT_THAT(port.sent, IsEmpty());
}

constexpr auto kWorkbench = UpgradeProgram::Workbench;
constexpr auto kConsole = UpgradeProgram::Console;

// Only ShorterThanTheHeader reaches the question before failing, with ReadFailed. A header with no
// image, no header text, or the product name in the wrong case is refused before asking. Workbench
// refuses the other product's file. Console refuses a file whose major version differs from the
// unit's (2.9 against 3.05), and refuses any file when the unit version is empty.
INSTANTIATE_TEST_SUITE_P(
    Files, UpgradeFileCheck,
    ::testing::Values(
        FileCase{"Missing", kWorkbench, "", "", UpgradeOutcome::FileMissing, false},
        FileCase{"HeaderOnlyHasNoImage", kWorkbench, fw("Tarvolink,3.1", 0), "", UpgradeOutcome::InvalidFile, false},
        FileCase{"ShorterThanTheHeader", kWorkbench, "Tarvolink,3.1", "", UpgradeOutcome::ReadFailed, true},
        FileCase{"NoHeaderText", kWorkbench, "\n", "", UpgradeOutcome::InvalidFile, false},
        FileCase{"WrongCaseProduct", kWorkbench, fw("TARVOLINK,3.1", 10), "", UpgradeOutcome::InvalidFile, false},
        FileCase{"WorkbenchRefusesKipu", kWorkbench, fw("KipuII,3.1", 10), "3.05", UpgradeOutcome::InvalidFile, false},
        FileCase{"ConsoleOtherMajor", kConsole, fw("KipuII,2.9", 10), "3.05", UpgradeOutcome::InvalidFile, false},
        FileCase{"ConsoleUnknownUnitVersion", kConsole, fw("Tarvolink,3.1", 10), "", UpgradeOutcome::InvalidFile,
                 false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UpgradeFiles, OnlyRegularFilesAreOpened)
{
    // Opening a FIFO for reading would block until a writer comes.
    const fs::path fifo = dir_ / "pipe.fw";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A directory, a FIFO and a device file must each end in OpenFailed with exactly one message.
    for (const fs::path& path : {dir_, fifo, fs::path("/dev/zero")}) {
        ScriptedPort port;
        FirmwareUpgrade upgrade(kWorkbench);
        const Result r = run(upgrade, port, path);
        EXPECT_EQ(r.outcome, UpgradeOutcome::OpenFailed) << path;
        EXPECT_THAT(r.messages, ElementsAre("Error opening File!"));
    }
}

TEST_F(UpgradeFiles, QuotedFieldsAreAcceptedLikePlainOnes)
{
    for (const char* header : {"\"Tarvolink\",\"3.1\"", "Tarvolink,3.1"}) {
        ScriptedPort port;
        FirmwareUpgrade upgrade(kConsole);
        // Fields wrapped in double quotes give the same version text in the question as bare
        // fields.
        const Result r = run(upgrade, port, file(header, 10), true, "3.05");
        EXPECT_EQ(r.outcome, UpgradeOutcome::Upgraded) << header;
        EXPECT_THAT(r.questions, ElementsAre("This will upgrade the unit to Tarvolink version: 3.1. Proceed?"));
    }
}

TEST_F(UpgradeFiles, DeclinedSendsNothingAndSaysNothing)
{
    ScriptedPort port;
    FirmwareUpgrade upgrade(kWorkbench);
    // Passing false makes confirm decline.
    const Result r = run(upgrade, port, file("Tarvolink,3.1", 10), false);
    EXPECT_EQ(r.outcome, UpgradeOutcome::Declined);
    EXPECT_THAT(r.messages, IsEmpty());
    EXPECT_THAT(port.sent, IsEmpty());
}

// How a transfer over a misbehaving unit ends.
struct TransferCase {
    const char* name;
    size_t imageBytes;
    // Scripts the port's answers or events before the run starts.
    std::function<void(ScriptedPort&)> setUp;
    UpgradeOutcome outcome;
    std::vector<std::string> prefixes;  // the sent lines, by their start
};

class UpgradeTransfer : public UpgradeFiles, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(UpgradeTransfer, EndsAsTheUnitAnswers)
{
    const TransferCase& c = GetParam();
    ScriptedPort port;
    c.setUp(port);
    FirmwareUpgrade upgrade(kWorkbench);
    const Result r = run(upgrade, port, file("Tarvolink,3.1", c.imageBytes));
    EXPECT_EQ(r.outcome, c.outcome);
    const std::string_view message = upgradeMessage(c.outcome);
    if (message.empty())
        EXPECT_THAT(r.messages, IsEmpty());
    else
        EXPECT_THAT(r.messages, ElementsAre(std::string(message)));
    std::vector<std::string> heads;
    for (const auto& line : port.sent)
        heads.push_back(line.substr(0, std::min<size_t>(line.size(), 16)));
    ASSERT_EQ(heads.size(), c.prefixes.size()) << ::testing::PrintToString(heads);
    for (size_t i = 0; i < heads.size(); ++i)
        EXPECT_TRUE(heads[i].starts_with(c.prefixes[i])) << i << ": " << heads[i];
}

// Makes a port set-up that leaves every line starting with prefix unanswered and answers OK to all
// others.
auto silentFor(std::string prefix)
{
    return [prefix](ScriptedPort& port) {
        port.answer = [prefix](std::string_view line) {
            return line.starts_with(prefix) ? Answer::Silent : Answer::Ok;
        };
    };
}
auto refuse(std::string prefix, int times)
{
    return [prefix, times](ScriptedPort& port) {
        // n lives in the lambda, so the count runs across retries of the same block. The && keeps
        // lines that do not match from using up the count.
        port.answer = [prefix, times, n = 0](std::string_view line) mutable {
            return line.starts_with(prefix) && n++ < times ? Answer::Error : Answer::Ok;
        };
    };
}

INSTANTIATE_TEST_SUITE_P(Transfers, UpgradeTransfer,
                         ::testing::Values(TransferCase{"ThreeUnansweredBlocksPass",
                                                        768,
                                                        silentFor("^^"),
                                                        UpgradeOutcome::Upgraded,
                                                        {"^^0000", "^^0001", "^^0002", "AT+FWUPGRADE=2"}},
                                           TransferCase{"FourthUnansweredBlockFailsThreeTimes",
                                                        1280,
                                                        silentFor("^^"),
                                                        UpgradeOutcome::SendFailed,
                                                        {"^^0000", "^^0001", "^^0002", "^^0003", "^^0003", "^^0003"}},
                                           TransferCase{"ErrorThenOk",
                                                        600,
                                                        refuse("^^0001", 1),
                                                        UpgradeOutcome::Upgraded,
                                                        {"^^0000", "^^0001", "^^0001", "^^0002", "AT+FWUPGRADE=2"}},
                                           TransferCase{"RefusedThreeTimes",
                                                        600,
                                                        refuse("^^0001", 3),
                                                        UpgradeOutcome::SendFailed,
                                                        {"^^0000", "^^0001", "^^0001", "^^0001"}},
                                           TransferCase{"UnpluggedDuringTheTransfer",
                                                        1000,
                                                        [](ScriptedPort& p) { p.unplugAtLine = 2; },
                                                        UpgradeOutcome::SendFailed,
                                                        {"^^0000", "^^0001", "^^0001", "^^0001"}},
                                           TransferCase{"CancelTakesEffectAfterTheBlock",
                                                        1000,
                                                        [](ScriptedPort& p) { p.cancelAtLine = 2; },
                                                        UpgradeOutcome::Stopped,
                                                        {"^^0000", "^^0001"}},
                                           TransferCase{"FinalCommandRefused",
                                                        10,
                                                        refuse("AT+FWUPGRADE", 1),
                                                        UpgradeOutcome::NotSupported,
                                                        {"^^0000", "AT+FWUPGRADE=0"}},
                                           TransferCase{"FinalCommandUnansweredIsNoSuccess",
                                                        10,
                                                        silentFor("AT+"),
                                                        UpgradeOutcome::SendFailed,
                                                        {"^^0000", "AT+FWUPGRADE=0"}},
                                           TransferCase{"UnpluggedAsTheFinalCommandGoesOut",
                                                        300,
                                                        [](ScriptedPort& p) { p.unplugAtLine = 3; },
                                                        UpgradeOutcome::SendFailed,
                                                        {"^^0000", "^^0001", "AT+FWUPGRADE=1"}},
                                           TransferCase{"SlowUnitRefusesTheFinalCommand",
                                                        600,
                                                        [](ScriptedPort& p) {
                                                            // 1500 ms answers come after the block wait yet are
                                                            // still taken for the blocks, and the refusal of the
                                                            // final command still gives NotSupported.
                                                            p.answerDelayMs = 1500;
                                                            refuse("AT+FWUPGRADE", 1)(p);
                                                        },
                                                        UpgradeOutcome::NotSupported,
                                                        {"^^0000", "^^0001", "^^0002", "AT+FWUPGRADE=2"}},
                                           TransferCase{"SlowUnitRefusesABlockOnce",
                                                        600,
                                                        [](ScriptedPort& p) {
                                                            p.answerDelayMs = 1500;
                                                            refuse("^^0001", 1)(p);
                                                        },
                                                        UpgradeOutcome::Upgraded,
                                                        {"^^0000", "^^0001", "^^0001", "^^0002", "AT+FWUPGRADE=2"}},
                                           TransferCase{"AnswersWithinTheGraceCount",
                                                        600,
                                                        [](ScriptedPort& p) {
                                                            // The delay is 10 ms short of the 990 ms wait plus
                                                            // the grace. It lands inside the grace window, so
                                                            // the refusal is still matched to the final command.
                                                            p.answerDelayMs = 990 + link::kLateAnswerGraceMs - 10;
                                                            refuse("AT+FWUPGRADE", 1)(p);
                                                        },
                                                        UpgradeOutcome::NotSupported,
                                                        {"^^0000", "^^0001", "^^0002", "AT+FWUPGRADE=2"}},
                                           TransferCase{"SlowUnit",
                                                        600,
                                                        [](ScriptedPort& p) { p.answerDelayMs = 950; },
                                                        UpgradeOutcome::Upgraded,
                                                        {"^^0000", "^^0001", "^^0002", "AT+FWUPGRADE=2"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UpgradeFiles, UnansweredFinalCommandWaitsThreeSecondsAndTheGrace)
{
    ScriptedPort port;
    silentFor("AT+")(port);
    FirmwareUpgrade upgrade(kWorkbench);
    (void)run(upgrade, port, file("Tarvolink,3.1", 10));
    // The 250 ms pause, the 1000 ms wait after the command, ten more 200 ms waits and the grace,
    // with no answer ever arriving.
    EXPECT_EQ(port.nowMs, 250 + 1000 + 10 * 200 + link::kLateAnswerGraceMs);
}

TEST_F(UpgradeFiles, SlowUnitGetsNoLineBeforeItsLateAnswer)
{
    ScriptedPort port;
    port.answerDelayMs = 1500;
    FirmwareUpgrade upgrade(kWorkbench);
    EXPECT_EQ(run(upgrade, port, file("Tarvolink,3.1", 600)).outcome, UpgradeOutcome::Upgraded);
    // Answers taken late still count as answered, so no block is missed.
    EXPECT_EQ(upgrade.missedAcknowledgements(), 0);
    // Three blocks answered at 1.5 s each, the pause, then the final answer.
    EXPECT_EQ(port.nowMs, 3 * 1500 + 250 + 1500);
}

TEST_F(UpgradeFiles, AnAnswerPastTheGraceIsNotTakenForTheFinalCommands)
{
    // The last block's OK comes after its wait, the grace and the pause,
    // while the final command waits for its own (refusing) answer.
    ScriptedPort port;
    port.delay = [](std::string_view line) {
        // Blocks are answered 500 ms past their wait plus grace, and the final command after 1500
        // ms with Error. Taking the late block OK for the final command would give Upgraded
        // instead of NotSupported.
        return line.starts_with("^^") ? 990 + link::kLateAnswerGraceMs + 500 : 1500;
    };
    port.answer = [](std::string_view line) { return line.starts_with("AT+") ? Answer::Error : Answer::Ok; };
    FirmwareUpgrade upgrade(kWorkbench);
    EXPECT_EQ(run(upgrade, port, file("Tarvolink,3.1", 10)).outcome, UpgradeOutcome::NotSupported);
}

TEST_F(UpgradeFiles, CancelStillAwaitsTheAnswerOwed)
{
    ScriptedPort port;
    port.answerDelayMs = 2000;
    // Cancel comes at 1500 ms while the first block's answer is due at 2000 ms. The run still
    // waits for that answer, sends no second block, and ends at 2000.
    port.cancelAtMs = 1500;
    FirmwareUpgrade upgrade(kWorkbench);
    const Result r = run(upgrade, port, file("Tarvolink,3.1", 600));
    EXPECT_EQ(r.outcome, UpgradeOutcome::Stopped);
    EXPECT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.nowMs, 2000);
}

TEST_F(UpgradeFiles, UnansweredBlocksCountOnIntoTheNextUpgrade)
{
    // One FirmwareUpgrade is kept across three runs, so the count of unanswered blocks carries
    // from one run into the next.
    FirmwareUpgrade upgrade(kWorkbench);
    {
        ScriptedPort port;
        silentFor("^^")(port);
        EXPECT_EQ(run(upgrade, port, file("Tarvolink,3.1", 512)).outcome, UpgradeOutcome::Upgraded);
        EXPECT_EQ(upgrade.missedAcknowledgements(), 2);
        // About a second per unanswered block and the late-answer grace, and
        // the grace once more before the final command for the last block.
        EXPECT_EQ(port.nowMs, 2 * (990 + link::kLateAnswerGraceMs) + link::kLateAnswerGraceMs + 1250);
    }
    {
        // Blocks 3 and 4 in a row without an answer: the second fails.
        ScriptedPort port;
        silentFor("^^")(port);
        const Result r = run(upgrade, port, file("Tarvolink,3.1", 512));
        EXPECT_EQ(r.outcome, UpgradeOutcome::SendFailed);
        // With two misses carried over, block 0 is the third miss and block 1 the fourth. Block 1
        // is therefore sent three times before SendFailed.
        EXPECT_EQ(port.sentStartingWith("^^0001").size(), 3u);
    }
    {
        ScriptedPort port;
        // A run whose block is answered brings the carried count back to zero.
        EXPECT_EQ(run(upgrade, port, file("Tarvolink,3.1", 10)).outcome, UpgradeOutcome::Upgraded);
        EXPECT_EQ(upgrade.missedAcknowledgements(), 0);
    }
}

TEST(UpgradeMessages, TheTwoReadErrorsDifferInOneLetter)
{
    // SizeFailed and ReadFailed must stay distinguishable to a reader, because their texts differ
    // only in the case of one letter.
    EXPECT_EQ(upgradeMessage(UpgradeOutcome::SizeFailed), "Error reading File!");
    EXPECT_EQ(upgradeMessage(UpgradeOutcome::ReadFailed), "Error reading file!");
}

}  // namespace
}  // namespace tarvolink::upgrade

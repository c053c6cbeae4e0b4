// The virtual unit's handler units on their own: reply text, outputs and the
// transfers' steps and firmware header.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "devicelink/virtualunit/unit_settings.h"
#include "devicelink/virtualunit/unit_text.h"
#include "devicelink/virtualunit/unit_transfer.h"

namespace tarvolink::link {
namespace {

using Lines = std::vector<std::string>;
using unittext::Handled;
using Step = UnitTransfers::Step;

// plain() drops a ".0", prints -0.0 and -0.0000001 as "0" with no sign, and rounds 0.1234567 to
// 0.123457.
TEST(UnitText, PlainDecimalsAndStrictIntegers)
{
    const std::pair<double, const char*> plains[] = {
        {0.0, "0"}, {-0.0, "0"}, {2.0, "2"}, {1.5, "1.5"}, {-3.25, "-3.25"}, {0.1234567, "0.123457"}, {-0.0000001, "0"},
    };
    for (const auto& [value, text] : plains)
        EXPECT_EQ(unittext::plain(value), text) << value;

    int narrow = 0;
    int64_t wide = 0;
    EXPECT_TRUE(unittext::parseInt("-12", narrow));
    EXPECT_EQ(narrow, -12);
    // 2147483648 is one above 2^31 - 1: the int64_t overload takes it, while the int overload
    // refuses it in the list below.
    EXPECT_TRUE(unittext::parseInt("2147483648", wide));
    // No plus sign, surrounding spaces, hex prefix or fraction is accepted, and neither is an
    // empty string.
    for (const char* bad : {"", "+1", "1 ", " 1", "0x10", "2147483648", "1.0"})
        EXPECT_FALSE(unittext::parseInt(bad, narrow)) << bad;
}

TEST(UnitOutputs, SwitchesTakeZeroOrOneAndOthersAreNotTheirs)
{
    UnitOutputs outputs;
    Lines out;
    // The 3V3 write is still this handler's line but gets ERROR, as switches take only 0 or 1; the
    // RELAY query appends nothing, hence two lines.
    EXPECT_EQ(answerOutput("AT+BUZZER=1", outputs, out), Handled::Yes);
    EXPECT_EQ(answerOutput("AT+3V3=2", outputs, out), Handled::Yes);
    EXPECT_EQ(answerOutput("AT+RELAY?", outputs, out), Handled::No);
    EXPECT_EQ(out, (Lines{"OK", "ERROR"}));
    EXPECT_EQ(outputs, (UnitOutputs{0, 0, 1, 0}));
}

TEST(UnitSettingsAnswer, QueriesWritesAndRefusals)
{
    UnitSettings settings;
    Lines out;
    // Each name answers its query with two lines, the "+NAME," report and the acknowledgement.
    for (const char* name : {"TRACK", "LOWPOWER", "USSD", "GPRS", "IGNITION", "IP", "NUM", "MSG", "IF"}) {
        EXPECT_TRUE(isSettingName(name)) << name;
        out.clear();
        EXPECT_EQ(answerSetting(std::string("AT+") + name + "?", settings, out), Handled::Yes) << name;
        ASSERT_EQ(out.size(), 2u) << name;
        EXPECT_TRUE(out[0].starts_with(std::string("+") + name + ",")) << out[0];
    }
    for (const char* other : {"track", "RELAY", "TRACKS", ""})
        EXPECT_FALSE(isSettingName(other)) << other;

    out.clear();
    // The trailing comma is accepted, and the query reports the five values without it.
    EXPECT_EQ(answerSetting("AT+TRACK=1,2,3,4,5,", settings, out), Handled::Yes);
    EXPECT_EQ(answerSetting("AT+TRACK?", settings, out), Handled::Yes);
    // Refused, so ipPort keeps the 80 checked below.
    EXPECT_EQ(answerSetting("AT+IP=host,0,1", settings, out), Handled::Yes);
    // The code may hold a comma; the last field must be an integer, so "x" is refused, and the
    // later query reports "12" followed by the stored reply text.
    EXPECT_EQ(answerSetting("AT+USSD=*1,2#,x", settings, out), Handled::Yes);
    EXPECT_EQ(answerSetting("AT+USSD=*1,2#,12", settings, out), Handled::Yes);
    EXPECT_EQ(answerSetting("AT+USSD?", settings, out), Handled::Yes);
    EXPECT_EQ(out, (Lines{"OK", "+TRACK,1,2,3,4,5", "OK", "ERROR", "ERROR", "OK",
                          "+USSD,*1,2#,12,0112260800Balance 25.40 EUR, valid until 31/12/26", "OK"}));
    EXPECT_EQ(settings.ipPort, 80);
    // A bare name, a longer name, other commands and lines without "AT+" are left to other
    // handlers.
    for (const char* notMine : {"AT+TRACK", "AT+TRACKX?", "AT+RELAY=1", "ATI", "TRACK?"})
        EXPECT_EQ(answerSetting(notMine, settings, out), Handled::No) << notMine;
}

// Feeds `lines` and returns the last line's step and what all of them appended.
Step feed(UnitTransfers& transfers, const Lines& lines, Lines& out)
{
    Step step = Step::NotMine;
    for (const std::string& line : lines)
        step = transfers.answer(line, 6, out);
    return step;
}

// A chunk numbered 0 holding `text` zero-padded, cut at kChunkDataBytes by the min below.
std::string block(std::string_view text)
{
    std::array<uint8_t, kChunkDataBytes> data{};
    std::memcpy(data.data(), text.data(), std::min(text.size(), data.size()));
    return makeChunkLine(0, data);
}

TEST(UnitTransfersSteps, InstallsLeaveTheAcknowledgementToTheUnit)
{
    UnitTransfers transfers;
    Lines out;
    EXPECT_EQ(feed(transfers, {"ATI"}, out), Step::NotMine);
    EXPECT_EQ(feed(transfers, {"^FW,BASIC_SOURCE_06"}, out), Step::Answered);
    EXPECT_EQ(transfers.mode(), TransferMode::Source);
    std::array<uint8_t, kChunkDataBytes> data{};
    data[0] = 7;
    EXPECT_EQ(feed(transfers, {makeChunkLine(UnitTransfers::kFirstSourceBlock, data)}, out), Step::Answered);
    EXPECT_EQ(feed(transfers, {"AT+SOURCE=576"}, out), Step::ProgramInstalled);
    // Only the announcement and the chunk got OK: ProgramInstalled appends nothing, leaving the
    // acknowledgement to the caller.
    EXPECT_EQ(out, (Lines{"OK", "OK"}));
    // kImageBytes long although only one chunk arrived.
    EXPECT_EQ(transfers.programImage().size(), UnitTransfers::kImageBytes);
    EXPECT_EQ(transfers.programImage()[0], 7);
    EXPECT_EQ(transfers.programInstalls(), 1);
    // The transfer is over: the same end again is refused.
    EXPECT_EQ(feed(transfers, {"AT+SOURCE=576"}, out), Step::Answered);
    EXPECT_EQ(out.back(), "ERROR");
    EXPECT_EQ(feed(transfers, {"^FW,BASIC_SOURCE_07"}, out), Step::Answered);
    EXPECT_EQ(out.back(), "ERROR");
}

TEST(UnitTransfersSteps, FirmwareHeaderNamesTheVersion)
{
    // The version follows a recognised product word and comma, without quotes and ending at CR LF;
    // an unknown word, an empty version, a control byte or an empty header give none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Tarvolink,3.10", "3.10"},  {"\"KipuII\",\"3.20\"", "3.20"}, {"Tarvolink,3.2\r\nrest", "3.2"},
        {"Other,1.0", std::nullopt}, {"Tarvolink,", std::nullopt},    {"Tarvolink,3.1\x01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, version] : cases) {
        UnitTransfers transfers;
        Lines out;
        // Chunk 0 alone starts a firmware transfer, and AT+FWUPGRADE=0 installs it whether or not
        // a version is named; the one OK is the chunk's.
        EXPECT_EQ(feed(transfers, {block(header), "AT+FWUPGRADE=0"}, out), Step::FirmwareInstalled) << header;
        EXPECT_EQ(out, Lines{"OK"}) << header;
        EXPECT_EQ(transfers.namedFirmwareVersion(), version) << header;
    }
}

}  // namespace
}  // namespace tarvolink::link

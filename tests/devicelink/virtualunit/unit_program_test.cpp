// The virtual unit runs the program it receives: its own engine, its own
// clock, its own identity and position.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "devicelink/core/reply_fields.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "tests/devicelink/virtualunit/unit_wire.h"
#include "workbench/core/minimiser.h"

namespace tarvolink::link {
namespace {

using namespace std::chrono_literals;
using testing::UnitWire;
using Lines = std::vector<std::string>;
using Sections = std::array<std::string, 7>;

// The program image of seven script sections, as the workbench builds it.
std::vector<uint8_t> imageOf(const Sections& sections)
{
    engine::ProgramImage image;
    workbench::Minimiser minimiser;
    workbench::VariableNameTable names;
    for (int k = 0; k < 7; ++k)
        (void)minimiser.minimiseSection(k, sections[static_cast<size_t>(k)], image, names, [](std::string_view) {});
    return {image.bytes.begin(), image.bytes.end()};
}

// Sends an image as code download does: announcement, the blocks up to the
// seventh NUL, "AT+SOURCE=" with the last block.
Lines download(UnitWire& wire, const std::vector<uint8_t>& image)
{
    size_t length = image.size();
    int nuls = 0;
    for (size_t i = 0; i < image.size(); ++i)
        if (image[i] == 0 && ++nuls == 7) {
            length = i + 1;
            break;
        }
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_06"), Lines{"OK"});
    uint32_t number = 576;
    for (size_t offset = 0; offset < length; offset += kChunkDataBytes, ++number) {
        std::array<uint8_t, kChunkDataBytes> block{};
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), kChunkDataBytes, block.begin());
        EXPECT_EQ(wire.ask(makeChunkLine(number, block)), Lines{"OK"});
    }
    return wire.ask("AT+SOURCE=" + std::to_string(number - 1));
}

double valueIn(const std::string& line, int n)
{
    return std::strtod(std::string(replyField(line, n)).c_str(), nullptr);
}

struct Readout {
    std::string system, user;
    Lines strings;
};

Readout readout(UnitWire& wire)
{
    const Lines lines = wire.ask("?");
    EXPECT_EQ(lines.size(), 33u);
    Readout r;
    if (lines.size() != 33u)
        return r;
    r.system = lines[0];
    r.user = lines[1];
    r.strings.assign(lines.begin() + 2, lines.begin() + 32);
    return r;
}

class Programmed : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wire.connect()); }
    VirtualUnit unit;
    UnitWire wire{unit};
};

TEST_F(Programmed, RunsStartupAndTimerOnItsOwnClock)
{
    Sections s;
    s[0] = "TIMER_INTERVAL = 50\nCOUNT = 5\nNAME$ = \"ready\"";
    s[1] = "COUNT++";
    ASSERT_EQ(download(wire, imageOf(s)), Lines{"OK"});

    Readout r = readout(wire);
    EXPECT_EQ(valueIn(r.system, 2 + 3), 50);   // TIMER_INTERVAL
    EXPECT_GE(valueIn(r.user, 2), 5);          // COUNT, the first user variable
    EXPECT_EQ(r.strings[5], "+?s,6,5,ready");  // NAME$, the first user string
    EXPECT_EQ(valueIn(r.system, 2), 0);        // PROGRAM_ERRORS

    std::this_thread::sleep_for(400ms);
    const double count = valueIn(readout(wire).user, 2);
    EXPECT_GE(count, 5 + 6);  // about eight periods have passed
    EXPECT_LE(count, 5 + 12);

    // The image survives a restart and starts again from STARTUP.
    EXPECT_EQ(wire.ask("AT+RESET"), Lines{"OK"});
    EXPECT_LT(valueIn(readout(wire).user, 2), count);
}

TEST_F(Programmed, ErrorsAreCountedAndTheProgramRunsOn)
{
    Sections s;
    s[0] = "TIMER_INTERVAL = 20";
    s[1] = "RUNS++\nIF RUNS > 2 THEN X = (1";
    ASSERT_EQ(download(wire, imageOf(s)), Lines{"OK"});
    std::this_thread::sleep_for(200ms);
    const Readout r = readout(wire);
    EXPECT_GE(valueIn(r.system, 2), 3);  // PROGRAM_ERRORS
    EXPECT_GE(valueIn(r.user, 2), 5);    // TIMER went on after the first error
}

TEST_F(Programmed, DebugOutputReportsOutsideActionsWithTheUnitsOwnIdentity)
{
    Sections s;
    s[0] = "SENDSMS(\"0820000000\", \"ID \" + DEVICEID())\nMAKECALL(\"112\")\nLED = 2\n"
           "D = DISTANCEFROM(GPS_LAT + 0.01, GPS_LNG)";
    EXPECT_EQ(wire.ask("~DEBUG=1"), Lines{"OK"});
    const Lines replies = download(wire, imageOf(s));
    EXPECT_EQ(replies, (Lines{"~SMS to: 0820000000, ID 358811047623914", "~Calling: 112", "~LED red", "OK"}));
    const std::vector<ProgramAction> actions = unit.inspect([](const UnitModel& m) { return m.program().actions(); });
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], (ProgramAction{engine::OutsideAction::Sms, "0820000000", "ID 358811047623914"}));
    // 0.01 degrees of latitude from where the unit stands: about 1112 m.
    EXPECT_NEAR(valueIn(readout(wire).user, 2), 1112, 3);

    // Without debug output the actions still happen, silently.
    EXPECT_EQ(wire.ask("~DEBUG=0"), Lines{"OK"});
    EXPECT_EQ(download(wire, imageOf(s)), Lines{"OK"});
    EXPECT_EQ(unit.inspect([](const UnitModel& m) { return m.program().actions().size(); }), 4u);
}

TEST_F(Programmed, DeleteAllCodeLeavesSevenEmptySections)
{
    Sections s;
    s[0] = "TIMER_INTERVAL = 20\nA = 7";
    s[1] = "A++";
    ASSERT_EQ(download(wire, imageOf(s)), Lines{"OK"});
    // "Delete All Code": an all-zero image, sent as its seven NULs.
    ASSERT_EQ(download(wire, std::vector<uint8_t>(16384, 0)), Lines{"OK"});
    const std::vector<uint8_t> image = unit.inspect(&UnitModel::programImage);
    EXPECT_EQ(image, std::vector<uint8_t>(16384, 0));
    const int runs = unit.inspect([](const UnitModel& m) { return m.program().sectionRuns(); });
    std::this_thread::sleep_for(100ms);
    const Readout r = readout(wire);
    EXPECT_EQ(valueIn(r.user, 2), 0);
    EXPECT_EQ(valueIn(r.system, 2 + 3), 1000);  // defaults again
    EXPECT_EQ(valueIn(r.system, 2), 0);
    // Empty sections run without effect (TIMER each second).
    EXPECT_LE(unit.inspect([](const UnitModel& m) { return m.program().sectionRuns(); }), runs + 1);
}

TEST(ProgrammedScenario, ScenarioEventsRunTheirSections)
{
    VirtualUnitOptions options;
    auto scenario = std::make_shared<Scenario>();
    std::string error;
    ASSERT_TRUE(parseScenario("position 10 20\nat 300ms\nsms +3725550101 where are you\ncall +3725550102\n"
                              "ussd Balance 5\ngprs PING\nshake 1.5\nshake 0.01\n",
                              *scenario, error))
        << error;
    options.scenario = scenario;
    VirtualUnit unit(options);
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    Sections s;
    s[3] = "IF STRINGPOS(SMS_MESSAGE$, \"WHERE\") > 0 THEN SENDSMS(SMS_NUMBER$, \"AT \" + GPS_LAT + \",\" + GPS_LNG)";
    s[2] = "CALLS++";
    s[5] = "U$ = INCOMING_USSD$";
    s[6] = "G$ = INCOMING_GPRS$";
    s[4] = "MOVES++";
    ASSERT_EQ(download(wire, imageOf(s)), Lines{"OK"});
    std::this_thread::sleep_for(400ms);
    const auto actions = unit.inspect([](const UnitModel& m) { return m.program().actions(); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].first, "+3725550101");
    EXPECT_EQ(actions[0].second, "AT 10,20");
    const Readout r = readout(wire);
    EXPECT_EQ(valueIn(r.user, 2), 1);  // CALLS
    EXPECT_EQ(valueIn(r.user, 3), 1);  // MOVES: only the shake above ACC_THRESHOLD
    EXPECT_EQ(r.strings[5], "+?s,6,5,Balance 5");
    EXPECT_EQ(r.strings[6], "+?s,6,6,PING");
    EXPECT_EQ(r.strings[1], "+?s,6,1,+3725550101");
}

}  // namespace
}  // namespace tarvolink::link

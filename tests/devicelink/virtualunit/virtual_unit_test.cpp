/*
 * Tests VirtualUnit, a simulated tracker unit behind a USB-style transport, at three levels.
 * UnitModel's reply text is tested on its own, the unit is driven through the UnitWire helper, and
 * it is driven through TfrmUSB with a ReceiveBuffer. The helper writes command lines and reads
 * replies up to the final acknowledgement. Tests cover command replies, kept settings, trips, live
 * readout, block-wise code and firmware transfer, faults built from option text, and transport
 * behaviour. That behaviour includes enumeration, handles, timeouts, unplug and replug.
 * unit.inspect reads a UnitModel member so a test can check the unit's state directly.
 */
#include "devicelink/virtualunit/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/reply_fields.h"
#include "tests/devicelink/virtualunit/unit_wire.h"

namespace tarvolink::link {
namespace {

using testing::UnitWire;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// In a reply line the comma count is the field count minus one. "+STATS" with 21 commas therefore
// has fields 0 to 21.
int countCommas(const std::string& s)
{
    return static_cast<int>(std::count(s.begin(), s.end(), ','));
}

int32_t intField(const std::string& line, int n)
{
    // A sentinel returned when the field is not a number; the EXPECT_EQ has already recorded the
    // failure, and callers still get a value.
    int32_t v = -12345;
    EXPECT_EQ(replyInt(line, n, v), ReplyInt::Number) << "field " << n << " of " << line;
    return v;
}

double decimalField(const std::string& line, int n)
{
    // The field is copied into a std::string so that strtod gets a terminated buffer. A
    // non-numeric field converts to 0.0.
    return std::strtod(std::string(replyField(line, n)).c_str(), nullptr);
}

// Great-circle distance in km, as the coordinate names store computes it.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    const double r = 0.0174532925239284;
    const double x =
        std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon1 - lon2) * r);
    // Rounding can push x slightly past 1 or -1 for equal or opposite points, where acos would
    // return NaN. The clamp gives 0 or pi instead.
    const double angle = x >= 1 ? 0 : x <= -1 ? 3.14159265358979 : std::acos(x);
    // The angle is scaled to kilometres by the fixed product of factors.
    return angle * 3437.7387 * 1.150779 * 1.6;
}

class Connected : public ::testing::Test {
protected:
    // Asserting here means every TEST_F body starts with an open handle, or the test is aborted.
    void SetUp() override { ASSERT_TRUE(wire.connect()); }
    VirtualUnit unit;
    // Members are built in declaration order, so unit exists before wire is constructed from it.
    UnitWire wire{unit};
};

// ---- command -> reply lines ------------------------------------------------

TEST_F(Connected, CommandsAnswerWithTheirLinesThenAcknowledge)
{
    struct Case {
        const char* line;
        Lines replies;
    } cases[] = {
        {"ATI", {"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK"}},
        {"AT", {"OK"}},
        {"AT+NOSUCH", {"ERROR"}},
        {"ati", {"ERROR"}},
        {"AT+STATS?", {"ERROR"}},
        {"~DEBUG=1", {"OK"}},
        {"~DEBUG=0", {"OK"}},
        {"~HELLO", {"ERROR"}},
        {"AT+RELAY=1", {"OK"}},
        {"AT+RELAY=2", {"ERROR"}},
        {"AT+OUTPUT=1", {"OK"}},
        {"AT+BUZZER=1", {"OK"}},
        {"AT+3V3=1", {"OK"}},
        {"AT+3V3=", {"ERROR"}},
        {"AT+IP?", {"+IP,track.example.com,80,0", "OK"}},
        {"AT+NUM?", {"+NUM,", "OK"}},
        {"AT+MSG?", {"+MSG,", "OK"}},
        {"AT+IF?", {"+IF,0,0,0", "OK"}},
    };
    // Each line is a separate exchange on one connection. Commands are case-sensitive, so "ati"
    // gets ERROR.
    for (const auto& c : cases)
        EXPECT_EQ(wire.ask(c.line), c.replies) << c.line;
    // The relay, output, buzzer and 3V3 commands each set one entry, giving {1, 1, 1, 1}.
    EXPECT_EQ(unit.inspect(&UnitModel::outputs), (UnitOutputs{1, 1, 1, 1}));
}

// Only the field positions are checked, together with ranges. Field 20 is a six-character clock,
// and field 21 is a 0 or 1 flag.
TEST_F(Connected, StatsLineCarriesTwentyOneReadableFields)
{
    const Lines replies = wire.ask("AT+STATS");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "OK");
    const std::string& s = replies[0];
    EXPECT_EQ(replyField(s, 0), "+STATS");
    EXPECT_EQ(countCommas(s), 21);
    EXPECT_GE(intField(s, 3), 1);
    const int32_t quality = intField(s, 8);
    EXPECT_TRUE(quality >= 0 && quality <= 31);
    const int32_t state = intField(s, 9);
    EXPECT_TRUE(state >= 0 && state <= 12);
    for (int n : {10, 11, 12, 13, 14, 15})
        intField(s, n);
    EXPECT_GT(decimalField(s, 6), 3.3);
    EXPECT_LT(decimalField(s, 6), 4.2);
    EXPECT_LT(decimalField(s, 4), 4.8);
    EXPECT_GT(decimalField(s, 7), 10.0);
    EXPECT_EQ(replyField(s, 20).size(), 6u);
    const int32_t charge = intField(s, 21);
    EXPECT_TRUE(charge == 0 || charge == 1);
}

TEST(UnitModelStatus, ValuesMoveAlongTheDrive)
{
    // The third argument is the starting time of day in seconds: 23*3600 + 59*60 + 58 = 86398. At
    // 1 s the clock reads 235959, and at 2 s 86400 wraps to 000000.
    UnitModel model("3.05", "1", 23 * 3600 + 59 * 60 + 58);
    const auto at = [&](int seconds) { return model.statsLine(std::chrono::seconds(seconds)); };
    // Samples at 1, 60, 120, 270 and 290 seconds after start, taken from the same model.
    const std::string boot = at(1), drive1 = at(60), drive2 = at(120), parked = at(270), later = at(290);

    // No fix right after power-up, a three-dimensional fix soon after.
    EXPECT_NE(intField(boot, 10), 3);
    EXPECT_EQ(intField(drive1, 10), 3);
    EXPECT_GE(intField(drive1, 12), 4);
    EXPECT_LE(intField(drive1, 12), intField(drive1, 11));

    // Driving: moving coordinates, speed, trip status, charging.
    EXPECT_NE(replyField(drive1, 16), replyField(drive2, 16));
    EXPECT_GT(decimalField(drive2, 19), 10.0);
    EXPECT_EQ(intField(drive2, 14), 0);
    EXPECT_EQ(intField(drive2, 21), 0);
    EXPECT_NE(replyField(drive2, 18), replyField(parked, 18));

    // Parked: standing still, the time since movement grows.
    EXPECT_EQ(decimalField(parked, 19), 0.0);
    EXPECT_EQ(replyField(parked, 16), replyField(later, 16));
    // Parked and later are 20 seconds apart, so field 14 must grow by exactly those 20.
    EXPECT_EQ(intField(later, 14) - intField(parked, 14), 20);
    EXPECT_EQ(intField(parked, 21), 1);

    // The clock wraps at midnight and stays hhmmss.
    EXPECT_EQ(replyField(boot, 20), "235959");
    EXPECT_EQ(replyField(at(2), 20), "000000");
    EXPECT_NE(intField(drive1, 15), intField(drive2, 15));

    // The drive stays in one town.
    for (int t = 0; t < 600; t += 7) {
        // Samples every 7 seconds over ten minutes. Each position must lie within 2 km of the
        // fixed point given by the two numbers.
        const std::string s = at(t);
        EXPECT_LT(distanceKm(decimalField(s, 16), decimalField(s, 17), 58.3776, 26.729), 2.0) << s;
    }
}

// ---- settings --------------------------------------------------------------

TEST_F(Connected, SettingsAreKeptAndQueried)
{
    struct Case {
        const char* set;
        const char* query;
        const char* reply;
    } cases[] = {
        {"AT+TRACK=100,200,300,400,500", "AT+TRACK?", "+TRACK,100,200,300,400,500"},
        // The default configuration's list ends with a comma.
        {"AT+TRACK=21600,30,180,10000,20,", "AT+TRACK?", "+TRACK,21600,30,180,10000,20"},
        {"AT+LOWPOWER=0", "AT+LOWPOWER?", "+LOWPOWER,0"},
        {"AT+LOWPOWER=1", "AT+LOWPOWER?", "+LOWPOWER,1"},
        {"AT+GPRS=web.net,joe,se,cret", "AT+GPRS?", "+GPRS,web.net,joe,se,cret"},
        {"AT+GPRS=,,", "AT+GPRS?", "+GPRS,,,"},
        {"AT+IGNITION=2", "AT+IGNITION?", "+IGNITION,2"},
        {"AT+IP=example.org,8080,1", "AT+IP?", "+IP,example.org,8080,1"},
        {"AT+NUM=+3725550101", "AT+NUM?", "+NUM,+3725550101"},
    };
    // Each set must answer only OK, and the query must return exactly the reply text followed by
    // OK.
    for (const auto& c : cases) {
        EXPECT_EQ(wire.ask(c.set), Lines{"OK"}) << c.set;
        EXPECT_EQ(wire.ask(c.query), (Lines{c.reply, "OK"})) << c.set;
    }
}

TEST_F(Connected, BadSettingsAreRefusedAndChangeNothing)
{
    // Six query replies are taken before and after the bad commands. Every bad command must answer
    // ERROR and leave all six identical.
    const Lines before[] = {wire.ask("AT+TRACK?"), wire.ask("AT+LOWPOWER?"), wire.ask("AT+USSD?"),
                            wire.ask("AT+GPRS?"),  wire.ask("AT+IGNITION?"), wire.ask("AT+IP?")};
    // Examples: four values where AT+TRACK needs five, a non-numeric value, AT+IP with port 0 or a
    // missing field, and AT+LOWPOWER outside 0 and 1.
    for (const char* bad :
         {"AT+TRACK=1,2,3,4", "AT+TRACK=1,2,x,4,5", "AT+TRACK=1,2,3,4,5,6", "AT+TRACK=99999999999,2,3,4,5",
          "AT+LOWPOWER=2", "AT+LOWPOWER=", "AT+USSD=*100#", "AT+USSD=*100#,x", "AT+GPRS=apn,user", "AT+IGNITION=-1",
          "AT+IGNITION=3", "AT+IP=host,0,0", "AT+IP=host,80", "AT+IP=,80,0"})
        EXPECT_EQ(wire.ask(bad), Lines{"ERROR"}) << bad;
    const Lines after[] = {wire.ask("AT+TRACK?"), wire.ask("AT+LOWPOWER?"), wire.ask("AT+USSD?"),
                           wire.ask("AT+GPRS?"),  wire.ask("AT+IGNITION?"), wire.ask("AT+IP?")};
    for (size_t i = 0; i < std::size(before); ++i)
        EXPECT_EQ(before[i], after[i]);
}

TEST_F(Connected, UssdReplyCarriesTimestampedAnswerAfterThirdComma)
{
    ASSERT_EQ(wire.ask("AT+USSD=*101#,12"), Lines{"OK"});
    const std::string reply = wire.ask("AT+USSD?").at(0);
    EXPECT_EQ(replyField(reply, 0), "+USSD");
    EXPECT_EQ(replyField(reply, 1), "*101#");
    EXPECT_EQ(intField(reply, 2), 12);
    // After the third comma: a ddmmyyhhmm stamp directly followed by the text,
    // which may hold commas itself.
    const std::string received = reply.substr(static_cast<size_t>(replyFieldEnd(reply, 3)));
    // The ten characters after the third comma must all be digits before any further text.
    ASSERT_GT(received.size(), 10u);
    EXPECT_TRUE(std::all_of(received.begin(), received.begin() + 10, [](char c) { return c >= '0' && c <= '9'; }));
}

TEST_F(Connected, FactoryResetRestoresSettingsButKeepsTrips)
{
    // Defaults are captured before anything is changed, so the later comparison needs no
    // hard-coded text.
    const Lines defaults = wire.ask("AT+TRACK?");
    wire.ask("AT+TRACK=1,2,3,4,5");
    wire.ask("AT+RELAY=1");
    EXPECT_EQ(wire.ask("AT+FACTORY"), Lines{"OK"});
    EXPECT_EQ(wire.ask("AT+TRACK?"), defaults);
    EXPECT_EQ(unit.inspect(&UnitModel::settings), UnitSettings{});
    EXPECT_EQ(unit.inspect(&UnitModel::outputs), UnitOutputs{});
    // Trips survive the factory reset: their count still equals the sample set loaded at
    // construction.
    EXPECT_EQ(unit.inspect(&UnitModel::trips).size(), sampleTrips().size());
}

TEST_F(Connected, ResetRestartsTheUnitAndKeepsSettings)
{
    wire.ask("AT+LOWPOWER=0");
    wire.ask("~DEBUG=1");
    EXPECT_EQ(wire.ask("AT+RESET"), Lines{"OK"});
    EXPECT_FALSE(unit.inspect(&UnitModel::debugOutput));
    EXPECT_EQ(unit.inspect(&UnitModel::resets), 1);
    EXPECT_EQ(wire.ask("AT+LOWPOWER?").at(0), "+LOWPOWER,0");
    // Field 1 of the stats line is at most 1 right after the reset, unlike an unreset unit, where
    // the earlier test requires at least 1 in field 3.
    EXPECT_LE(intField(wire.ask("AT+STATS").at(0), 1), 1);
}

// ---- trips -----------------------------------------------------------------

TEST_F(Connected, TripsOneLinePerTripInOneTown)
{
    const Lines replies = wire.ask("AT+TRIPS");
    ASSERT_GE(replies.size(), 5u);
    EXPECT_EQ(replies.back(), "OK");
    // Fields 5-6 and 7-8 of each trip line are taken as two latitude/longitude pairs.
    std::vector<std::array<double, 2>> ends;
    for (size_t i = 0; i + 1 < replies.size(); ++i) {
        const std::string& t = replies[i];
        EXPECT_EQ(replyField(t, 0), "+TRIPS");
        EXPECT_EQ(countCommas(t), 10) << t;
        // Trip lines are numbered from 0 in reply order.
        EXPECT_EQ(intField(t, 1), static_cast<int32_t>(i));
        EXPECT_GT(decimalField(t, 9), 0.0);
        EXPECT_GT(decimalField(t, 10), 0.0);
        ends.push_back({decimalField(t, 5), decimalField(t, 6)});
        ends.push_back({decimalField(t, 7), decimalField(t, 8)});
    }
    // Several trip ends share a place (within 100 m), and all lie in one town.
    int closePairs = 0;
    for (size_t a = 0; a < ends.size(); ++a)
        for (size_t b = a + 1; b < ends.size(); ++b) {
            const double d = distanceKm(ends[a][0], ends[a][1], ends[b][0], ends[b][1]);
            EXPECT_LT(d, 15.0);
            // d > 0 excludes identical points, so only distinct ends within 0.1 km (100 m) count
            // as close.
            if (d < 0.1 && d > 0)
                ++closePairs;
        }
    EXPECT_GE(closePairs, 4);
}

TEST_F(Connected, DeleteAllTripsLeavesNone)
{
    // After deletion the trip query returns only the acknowledgement.
    EXPECT_EQ(wire.ask("AT+DELETE_ALL_TRIPS"), Lines{"OK"});
    EXPECT_EQ(wire.ask("AT+TRIPS"), Lines{"OK"});
    // setTrips installs nine text fields, which come back verbatim after the index 0.
    unit.setTrips({{"01/01/27", "10:00", "10:10", "1.0", "2.0", "1.1", "2.1", "12.5", "80"}});
    EXPECT_EQ(wire.ask("AT+TRIPS"), (Lines{"+TRIPS,0,01/01/27,10:00,10:10,1.0,2.0,1.1,2.1,12.5,80", "OK"}));
}

// ---- live readout ----------------------------------------------------------

TEST_F(Connected, ReadoutCarriesVariablesWithProtocolVersion)
{
    const Lines replies = wire.ask("?");
    // One +?v line, one +?uv line, 30 +?s lines and the OK: 33 lines in all.
    ASSERT_EQ(replies.size(), 2u + 30u + 1u);
    EXPECT_EQ(replies.back(), "OK");
    const std::string& v = replies[0];
    EXPECT_EQ(replyField(v, 0), "+?v");
    EXPECT_EQ(countCommas(v), 61);
    // Field 1 of every readout line carries the protocol version, 6 by default.
    EXPECT_EQ(intField(v, 1), 6);
    EXPECT_EQ(replyField(v, 2), "0");         // PROGRAM_ERRORS
    EXPECT_EQ(replyField(v, 2 + 3), "1000");  // TIMER_INTERVAL
    const std::string& uv = replies[1];
    EXPECT_EQ(replyField(uv, 0), "+?uv");
    EXPECT_EQ(countCommas(uv), 101);
    EXPECT_EQ(intField(uv, 1), 6);
    for (int n = 0; n < 30; ++n) {
        const std::string& s = replies[static_cast<size_t>(2 + n)];
        EXPECT_EQ(replyField(s, 0), "+?s");
        EXPECT_EQ(intField(s, 1), 6);
        // Field 2 of the +?s lines counts 0 to 29 in reply order.
        EXPECT_EQ(intField(s, 2), n);
        EXPECT_GE(countCommas(s), 3);
    }
}

// ---- code and firmware transfer -------------------------------------------

std::array<uint8_t, kChunkDataBytes> pattern(uint8_t seed)
{
    // Byte i is seed + 7*i truncated to 8 bits. Seed 1 gives 1, 8, 15 and so on, so different
    // seeds give different blocks.
    std::array<uint8_t, kChunkDataBytes> block{};
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(seed + i * 7);
    return block;
}

std::string corruptCrc(std::string line)
{
    // Changes the last character of the trailing check value, so the line no longer verifies. A
    // '0' becomes '1'; any other character becomes '0'.
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

TEST_F(Connected, CodeTransferInstallsTheImageBlockByBlock)
{
    // Code blocks are numbered from 576 after the ^FW announcement, and AT+SOURCE names the last
    // block to install.
    const auto a = pattern(1), b = pattern(2);
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_06"), Lines{"OK"});
    EXPECT_EQ(wire.ask(makeChunkLine(576, a)), Lines{"OK"});
    EXPECT_EQ(wire.ask(corruptCrc(makeChunkLine(577, b))), Lines{"ERROR"});
    EXPECT_EQ(wire.ask(makeChunkLine(577, b)), Lines{"OK"});
    // Chunks are only stored until AT+SOURCE arrives; nothing is installed before that.
    EXPECT_EQ(unit.inspect(&UnitModel::programInstalls), 0);
    EXPECT_EQ(wire.ask("AT+SOURCE=577"), Lines{"OK"});

    // Block 576 lands at offset 0 and 577 at offset 256. The rest of the 16384-byte image stays
    // zero.
    const std::vector<uint8_t> image = unit.inspect(&UnitModel::programImage);
    ASSERT_EQ(image.size(), 16384u);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), image.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), image.begin() + 256));
    EXPECT_TRUE(std::all_of(image.begin() + 512, image.end(), [](uint8_t x) { return x == 0; }));
    EXPECT_EQ(unit.inspect(&UnitModel::programInstalls), 1);

    // An empty program: one zero block, as its well-known line.
    std::array<uint8_t, kChunkDataBytes> zeros{};
    const std::string zeroLine = "^^0240" + std::string(512, '0') + "-F2697AA7";
    EXPECT_EQ(makeChunkLine(576, zeros), zeroLine);
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_06"), Lines{"OK"});
    EXPECT_EQ(wire.ask(zeroLine), Lines{"OK"});
    EXPECT_EQ(wire.ask("AT+SOURCE=576"), Lines{"OK"});
    // The second install replaces the whole image, so blocks a and b from the first install are
    // gone.
    EXPECT_EQ(unit.inspect(&UnitModel::programImage), std::vector<uint8_t>(16384, 0));
}

TEST_F(Connected, CodeTransferRefusals)
{
    const auto a = pattern(3);
    // The 16384-byte image holds 64 blocks of 256 bytes, so block 576 + 64 lies just past its end.
    struct Case {
        const char* what;
        Lines lines;
        Lines lastReply;
    } cases[] = {
        {"end without announcement", {"AT+SOURCE=576"}, {"ERROR"}},
        {"end names a block never sent", {"^FW,BASIC_SOURCE_06", makeChunkLine(576, a), "AT+SOURCE=577"}, {"ERROR"}},
        {"first block missing", {"^FW,BASIC_SOURCE_06", makeChunkLine(577, a), "AT+SOURCE=577"}, {"ERROR"}},
        {"other protocol version", {"^FW,BASIC_SOURCE_05"}, {"ERROR"}},
        {"chunk after a refused announcement", {"^FW,BASIC_SOURCE_07", makeChunkLine(576, a)}, {"ERROR"}},
        {"block outside the image", {"^FW,BASIC_SOURCE_06", makeChunkLine(576 + 64, a)}, {"ERROR"}},
        {"not a chunk line", {"^FW,BASIC_SOURCE_06", "^^0240ABC-00000000"}, {"ERROR"}},
        {"end number not decimal", {"^FW,BASIC_SOURCE_06", makeChunkLine(576, a), "AT+SOURCE=0x240"}, {"ERROR"}},
    };
    // All cases run in order on the same connection, and only the reply to each case's last line
    // is compared.
    for (const auto& c : cases) {
        Lines last;
        for (const auto& line : c.lines)
            last = wire.ask(line);
        EXPECT_EQ(last, c.lastReply) << c.what;
    }
    // None of the cases may lead to an install.
    EXPECT_EQ(unit.inspect(&UnitModel::programInstalls), 0);
}

TEST_F(Connected, FirmwareTransferKeepsTheReceivedBlocks)
{
    VirtualUnitFaults stays;  // no restart after an install: the refusals below still reach it
    stays.firmwareRestartMs = 0;
    unit.setFaults(stays);
    const auto a = pattern(4), b = pattern(5);
    // Firmware blocks start at 0. A block may repeat, but it may not skip ahead.
    EXPECT_EQ(wire.ask(makeChunkLine(1, a)), Lines{"ERROR"});  // must start at block 0
    EXPECT_EQ(wire.ask(makeChunkLine(0, a)), Lines{"OK"});
    EXPECT_EQ(wire.ask(makeChunkLine(0, a)), Lines{"OK"});     // a repeated block is fine
    EXPECT_EQ(wire.ask(makeChunkLine(2, b)), Lines{"ERROR"});  // a gap is not
    EXPECT_EQ(wire.ask(corruptCrc(makeChunkLine(1, b))), Lines{"ERROR"});
    EXPECT_EQ(wire.ask(makeChunkLine(1, b)), Lines{"OK"});
    // FWUPGRADE names the last block received, and block 2 was never sent, so the upgrade is
    // refused.
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=2"), Lines{"ERROR"});
    EXPECT_EQ(unit.inspect(&UnitModel::firmwareInstalls), 0);

    EXPECT_EQ(wire.ask(makeChunkLine(0, a)), Lines{"OK"});
    EXPECT_EQ(wire.ask(makeChunkLine(1, b)), Lines{"OK"});
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=1"), Lines{"OK"});
    // The installed image is the received blocks in order: a, then b, 512 bytes in all.
    std::vector<uint8_t> expected(a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(unit.inspect(&UnitModel::firmwareImage), expected);
    EXPECT_EQ(unit.inspect(&UnitModel::firmwareInstalls), 1);

    // An empty image (no block sent) cannot be installed.
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=-1"), Lines{"ERROR"});
    EXPECT_EQ(unit.inspect(&UnitModel::firmwareInstalls), 1);
}

// ---- faults ----------------------------------------------------------------

VirtualUnitFaults faultsFrom(const char* text)
{
    // A parse failure is recorded by EXPECT_TRUE with its message, but whatever faults were parsed
    // are still returned.
    VirtualUnitOptions options;
    std::string error;
    EXPECT_TRUE(parseVirtualUnitOptions(text, options, &error)) << error;
    return options.faults;
}

TEST_F(Connected, FaultsChangeTheAnswers)
{
    // noanswer silences the two commands, error refuses the listed prefixes, and charge makes the
    // transfer lines answer ERROR CHARGE BATTERY. Plain AT still answers OK.
    unit.setFaults(faultsFrom("noanswer=AT+STATS|AT+TRIPS,error=ATI|AT+LOWPOWER=,charge"));
    // No reply at all within 150 ms, not even an acknowledgement.
    EXPECT_EQ(wire.ask("AT+STATS", 150ms), Lines{});
    EXPECT_EQ(wire.ask("ATI"), Lines{"ERROR"});
    EXPECT_EQ(wire.ask("AT+LOWPOWER=0"), Lines{"ERROR"});
    EXPECT_EQ(wire.ask("AT+LOWPOWER?"), (Lines{"+LOWPOWER,1", "OK"}));  // the refused line changed nothing
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_06"), Lines{"ERROR CHARGE BATTERY"});
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=0"), Lines{"ERROR CHARGE BATTERY"});
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});

    // Empty faults restore normal answers on the same connection.
    unit.setFaults({});
    EXPECT_EQ(wire.ask("ATI").back(), "OK");
    EXPECT_EQ(wire.ask("AT+STATS").size(), 2u);
}

TEST_F(Connected, OtherProtocolVersionShowsInReadoutAndRefusesCode)
{
    // version=5 changes field 1 of every readout line, and the code announcement must then name 05
    // instead of 06.
    unit.setFaults(faultsFrom("version=5"));
    const Lines readout = wire.ask("?");
    ASSERT_GE(readout.size(), 3u);
    for (size_t i = 0; i + 1 < readout.size(); ++i)
        EXPECT_EQ(intField(readout[i], 1), 5) << readout[i];
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_06"), Lines{"ERROR"});
    EXPECT_EQ(wire.ask("^FW,BASIC_SOURCE_05"), Lines{"OK"});
}

TEST_F(Connected, SlowAnswersAreHeldBack)
{
    unit.setFaults(faultsFrom("slow=200"));
    const auto start = Clock::now();
    wire.write("AT\r");
    uint8_t area[64];
    // A 20 ms read must time out while the reply is still held back.
    EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 20), VirtualUnit::kErrorTimeout);
    EXPECT_EQ(wire.readUntilAck(2000ms), Lines{"OK"});
    // The full delay is measured from before the write.
    EXPECT_GE(Clock::now() - start, 200ms);
}

TEST_F(Connected, FloodPrecedesEveryReply)
{
    // flood=500 puts 500 '~' lines ahead of the normal three reply lines, 503 in all.
    unit.setFaults(faultsFrom("flood=500"));
    const Lines replies = wire.ask("ATI");
    ASSERT_EQ(replies.size(), 503u);
    EXPECT_TRUE(std::all_of(replies.begin(), replies.begin() + 500, [](const std::string& l) { return l[0] == '~'; }));
    EXPECT_EQ(replies[500], "+INFO:Version:3.05");
    EXPECT_EQ(replies.back(), "OK");
}

TEST_F(Connected, UnplugAfterLinesGoesOnceTheRepliesAreRead)
{
    // The count runs over received lines since plug-in. After AT and ATI the limit is reached, and
    // the unit leaves once their replies have been read.
    unit.setFaults(faultsFrom("unplug-after=2"));
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});
    wire.write("ATI\rAT\r");  // the third line in the same transfer is not taken
    EXPECT_TRUE(unit.plugged());
    EXPECT_EQ(wire.readUntilAck().back(), "OK");  // the second line's replies still arrive
    EXPECT_FALSE(unit.plugged());
    EXPECT_TRUE(unit.enumerate().empty());
    EXPECT_EQ(wire.write("AT\r"), VirtualUnit::kErrorNoDevice);
    // The third line of the combined write was never taken in.
    EXPECT_EQ(unit.receivedLines(), (Lines{"AT", "ATI"}));

    // Counted from each plug-in: with 0 the unit leaves as soon as it is looked at.
    unit.plug();
    ASSERT_TRUE(wire.connect());
    // With 0 the unit leaves on the next enumeration, even though a connection was just made.
    unit.setFaults(faultsFrom("unplug-after=0"));
    EXPECT_TRUE(unit.enumerate().empty());
}

TEST_F(Connected, RestartDropsOffTheBusAndComesBack)
{
    // restart=50: the unit drops off the bus after acknowledging, then returns about 50 ms later.
    unit.setFaults(faultsFrom("restart=50"));
    const auto before = unit.enumerate().at(0);
    EXPECT_EQ(wire.ask("AT+RESET"), Lines{"OK"});  // acknowledged before it goes
    EXPECT_TRUE(unit.enumerate().empty());
    // 100 ms leaves margin over the 50 ms restart delay.
    std::this_thread::sleep_for(100ms);
    const auto devices = unit.enumerate();
    ASSERT_EQ(devices.size(), 1u);
    // The unit comes back under a new address, so the old handle is not reused and wire must
    // connect again.
    EXPECT_NE(devices[0].address, before.address);
    ASSERT_TRUE(wire.connect());

    // An installed firmware restarts it too; an unplug cancels the come-back.
    EXPECT_EQ(wire.ask(makeChunkLine(0, pattern(1))), Lines{"OK"});
    // A firmware install also starts the restart delay.
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=0"), Lines{"OK"});
    EXPECT_TRUE(unit.enumerate().empty());
    // Unplugging during the restart cancels the come-back, so the unit stays absent after the
    // delay.
    unit.unplug();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(unit.enumerate().empty());
}

TEST_F(Connected, DebugLinesFollowDebugOn)
{
    EXPECT_EQ(wire.ask("~DEBUG=1"), Lines{"OK"});
    uint8_t area[512];
    // Nothing was requested after the acknowledgement; the 3 s read waits for an unrequested debug
    // line.
    const int n = unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 3000);
    ASSERT_GT(n, 0);
    const std::string text(reinterpret_cast<const char*>(area), static_cast<size_t>(n));
    EXPECT_EQ(text.front(), '~');
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// ---- the transport ---------------------------------------------------------

TEST(VirtualUnitTransport, ListsOneDeviceOfTheChosenIdentity)
{
    // Each identity is listed with its own vendor and product id pair.
    for (int identity : {1, 2}) {
        VirtualUnitOptions options;
        options.identity = identity;
        VirtualUnit unit(options);
        const auto devices = unit.enumerate();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].vendorId, identity == 1 ? 0x16D0 : 0xEB03);
        EXPECT_EQ(devices[0].productId, identity == 1 ? 0x06AF : 0x0920);
        UsbDeviceEntry other = devices[0];
        other.address = static_cast<uint8_t>(other.address + 1);
        // open refuses an entry whose address does not match the listed device.
        EXPECT_FALSE(unit.open(other));
        EXPECT_EQ(unit.checkOpen(devices[0]), OpenCheck::Openable);
    }
}

TEST(VirtualUnitTransport, HandleRequestsNeedAnOpenDevice)
{
    VirtualUnit unit;
    uint8_t byte = 'A';
    // Handle calls made before open report kErrorNoDevice.
    EXPECT_EQ(unit.bulkWrite(VirtualUnit::kEndpointOut, &byte, 1, 500), VirtualUnit::kErrorNoDevice);
    EXPECT_EQ(unit.setConfiguration(1), VirtualUnit::kErrorNoDevice);
    ASSERT_TRUE(unit.open(unit.enumerate().at(0)));
    EXPECT_EQ(unit.controlTransfer(0x21, 0x22, 1, 0, 1000), 0);
    EXPECT_EQ(unit.setConfiguration(1), 0);
    // Only configuration 1 and interface 0 are accepted.
    EXPECT_LT(unit.setConfiguration(2), 0);
    EXPECT_EQ(unit.claimInterface(0), 0);
    EXPECT_LT(unit.claimInterface(1), 0);
    EXPECT_EQ(unit.releaseInterface(0), 0);
    // Endpoints other than kEndpointOut and kEndpointIn are rejected with kErrorInvalidParam.
    EXPECT_EQ(unit.bulkWrite(0x02, &byte, 1, 500), VirtualUnit::kErrorInvalidParam);
    EXPECT_EQ(unit.bulkRead(0x81, &byte, 1, 10), VirtualUnit::kErrorInvalidParam);
    unit.close();
    // A second close is accepted and changes nothing.
    unit.close();
    EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, &byte, 1, 10), VirtualUnit::kErrorNoDevice);
}

TEST_F(Connected, LinesAreCutAtCarriageReturnsAcrossWrites)
{
    // Bytes are gathered across writes until a carriage return ends the line. Line feeds are
    // dropped, and empty lines get no reply.
    wire.write("A");
    wire.write("TI");
    wire.write("\r\n\r\nA");  // LF ignored, empty lines unanswered
    wire.write("T\r");
    EXPECT_EQ(wire.readUntilAck(), (Lines{"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK"}));
    EXPECT_EQ(wire.readUntilAck(), Lines{"OK"});
    // Only the two non-empty lines were recorded.
    EXPECT_EQ(unit.receivedLines(), (Lines{"ATI", "AT"}));

    // A line longer than kMaxLineBytes is answered with ERROR instead of being run.
    wire.write(std::string(VirtualUnit::kMaxLineBytes + 10, 'A') + "\r");
    EXPECT_EQ(wire.readUntilAck(), Lines{"ERROR"});
}

TEST_F(Connected, ShortReadsDeliverEveryByteInOrder)
{
    wire.write("ATI\r");
    std::string got;
    uint8_t area[5];
    int n;
    // Reads at most 5 bytes at a time until a 50 ms read finds nothing.
    while ((n = unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 50)) > 0) {
        EXPECT_LE(n, 5);
        got.append(reinterpret_cast<const char*>(area), static_cast<size_t>(n));
    }
    EXPECT_EQ(n, VirtualUnit::kErrorTimeout);
    EXPECT_EQ(got, "+INFO:Version:3.05\r\n+INFO:ID:358811047623914\r\nOK\r\n");
    // The whole reply has been handed out, so nothing remains queued.
    EXPECT_EQ(unit.pendingReplyBytes(), 0u);
}

TEST_F(Connected, ReadTimesOutWhenSilent)
{
    uint8_t area[64];
    const auto start = Clock::now();
    // A read with no pending reply waits out its full timeout before failing.
    EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 100), VirtualUnit::kErrorTimeout);
    EXPECT_GE(Clock::now() - start, 100ms);
}

TEST_F(Connected, BlockedReadWakesForAWriteFromAnotherThread)
{
    auto reader = std::async(std::launch::async, [this] {
        uint8_t area[64];
        return unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 10000);
    });
    // Gives the reader time to block before the write arrives.
    std::this_thread::sleep_for(20ms);
    wire.write("AT\r");
    EXPECT_EQ(reader.get(), 4);  // "OK\r\n"
}

TEST_F(Connected, UnplugWakesABlockedReadAndKillsTheHandle)
{
    // The read would wait up to 10 s. The unplug must end it early with kErrorNoDevice.
    auto reader = std::async(std::launch::async, [this] {
        uint8_t area[64];
        return unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 10000);
    });
    std::this_thread::sleep_for(20ms);
    const auto before = unit.enumerate().at(0);
    unit.unplug();
    EXPECT_EQ(reader.get(), VirtualUnit::kErrorNoDevice);
    EXPECT_TRUE(unit.enumerate().empty());
    // The entry listed before the unplug can no longer be opened.
    EXPECT_EQ(unit.checkOpen(before), OpenCheck::Failed);

    unit.plug();
    const auto after = unit.enumerate().at(0);
    EXPECT_NE(after.address, before.address);
    // Replugging does not revive the old handle, and open refuses the old entry because its
    // address has changed.
    EXPECT_EQ(wire.write("AT\r"), VirtualUnit::kErrorNoDevice);  // the old handle stays dead
    EXPECT_FALSE(unit.open(before));
    ASSERT_TRUE(wire.connect());
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});
}

// ---- through the connection record and the receive buffer ------------------

Lines drain(TfrmUSB& usb, ReceiveBuffer& buffer, size_t wanted)
{
    Lines lines;
    char area[ReceiveBuffer::kLineArea];
    // Up to 50 turns, each reading one chunk with a 100 ms limit and taking every complete line
    // from the buffer. Fewer lines than wanted come back if the turns run out.
    for (int turn = 0; turn < 50 && lines.size() < wanted; ++turn) {
        usb.readChunk(100);
        while (buffer.getLine(1, area) > 0)
            lines.emplace_back(area);
    }
    return lines;
}

TEST(VirtualUnitWithConnectionRecord, OpensByIdentityTalksAndNoticesUnplug)
{
    VirtualUnitOptions options;
    options.identity = 2;
    VirtualUnit unit(options);
    ReceiveBuffer buffer;
    TfrmUSB usb(unit, buffer);

    // TfrmUSB opens by vendor and product id. Identity 1's ids find nothing, and identity 2's ids
    // succeed.
    EXPECT_EQ(usb.openDevice(0x16D0, 0x06AF), 0);
    ASSERT_EQ(usb.openDevice(0xEB03, 0x0920), 1);
    ASSERT_EQ(usb.sendLine("ATI"), 1);
    ASSERT_EQ(usb.sendLine("AT+TRACK?"), 1);
    EXPECT_EQ(drain(usb, buffer, 5),
              (Lines{"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK", "+TRACK,21600,30,180,10000,20", "OK"}));

    // A whole code transfer, line by line as the workbench sends it.
    const auto block = pattern(9);
    // Each line is sent alone, and its OK is read before the next one.
    for (const std::string& line :
         {std::string("^FW,BASIC_SOURCE_06"), makeChunkLine(576, block), std::string("AT+SOURCE=576")}) {
        ASSERT_EQ(usb.sendLine(line), 1);
        EXPECT_EQ(drain(usb, buffer, 1), Lines{"OK"}) << line.substr(0, 20);
    }
    EXPECT_TRUE(std::equal(block.begin(), block.end(), unit.inspect(&UnitModel::programImage).begin()));

    EXPECT_EQ(usb.checkPresent(), 1);
    unit.unplug();
    // After the unplug, sending, reading, the presence check and the connection state all report
    // 0.
    EXPECT_EQ(usb.sendLine("AT"), 0);
    EXPECT_EQ(usb.readChunk(100), 0);
    EXPECT_EQ(usb.checkPresent(), 0);
    EXPECT_EQ(usb.isConnected(), 0);
    unit.plug();
    // After replugging, a new openDevice is needed before sending again.
    EXPECT_EQ(usb.openDevice(0xEB03, 0x0920), 1);
    EXPECT_EQ(usb.sendLine("AT"), 1);
    EXPECT_EQ(drain(usb, buffer, 1), Lines{"OK"});
}

}  // namespace
}  // namespace tarvolink::link

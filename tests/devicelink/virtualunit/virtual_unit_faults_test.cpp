// Count-limited line faults, transport faults and plug events of the virtual
// unit, set with the option spellings the command line uses.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/core/chunk_line.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "tests/devicelink/virtualunit/unit_wire.h"

namespace tarvolink::link {
namespace {

using namespace std::chrono_literals;
using testing::UnitWire;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Parses option text as the command line does; a parse error fails the test, but the options are
// returned regardless.
VirtualUnitOptions optionsFrom(const std::string& text)
{
    VirtualUnitOptions options;
    std::string error;
    EXPECT_TRUE(parseVirtualUnitOptions(text, options, &error)) << error;
    return options;
}

class Faulted : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wire.connect()); }
    // Replaces the connected unit's faults without reconnecting; set("") clears them.
    void set(const std::string& text) { unit.setFaults(optionsFrom(text).faults); }
    VirtualUnit unit;
    UnitWire wire{unit};
};

// Bytes are seed*3 + i modulo 256, so seeds 1, 2 and 9 give different chunks; seed 1 starts 3, 4,
// 5.
std::array<uint8_t, kChunkDataBytes> block(uint8_t seed)
{
    std::array<uint8_t, kChunkDataBytes> b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(seed * 3 + i);
    return b;
}

TEST_F(Faulted, CountsPickWhichMatchingLinesAreHit)
{
    // Eight matching lines with a non-matching one between each: "x" marks a
    // refused line. Non-matching lines are not counted.
    struct Case {
        const char* rule;
        const char* hits;
    } cases[] = {
        {"error=AT+LOWPOWER?", "xxxxxxxx"},        {"error=AT+LOWPOWER?@3", "..x....."},
        {"error=AT+LOWPOWER?@once", "x......."},   {"error=AT+LOWPOWER?@..3", "xxx....."},
        {"error=AT+LOWPOWER?@2..4", ".xxx...."},   {"error=AT+LOWPOWER?@6..", ".....xxx"},
        {"error=AT+LOWPOWER?@every3", "..x..x.."}, {"error=AT+IP|AT+LOWPOWER?@2", ".x......"},
    };
    // Each set() restarts the count: @N hits one match, @once the first, @A..B a range, @..B and
    // @A.. open ends, @everyN each Nth, and "|" joins patterns.
    for (const auto& c : cases) {
        set(c.rule);
        std::string seen;
        for (int i = 0; i < 8; ++i) {
            // A hit is a lone ERROR; the ATI in between must still get OK, so unmatched lines are
            // neither hit nor counted.
            seen += wire.ask("AT+LOWPOWER?") == Lines{"ERROR"} ? 'x' : '.';
            EXPECT_EQ(wire.ask("ATI").back(), "OK");
        }
        EXPECT_EQ(seen, c.hits) << c.rule;
    }
}

TEST_F(Faulted, LostLineIsNeverTakenUnacknowledgedLineIs)
{
    set("lose=AT+LOWPOWER=");
    // A lost line gets no reply, so ask waits out 150 ms and returns nothing; the query after
    // clearing shows the write was not applied.
    EXPECT_EQ(wire.ask("AT+LOWPOWER=0", 150ms), Lines{});
    set("");
    EXPECT_EQ(wire.ask("AT+LOWPOWER?"), (Lines{"+LOWPOWER,1", "OK"}));

    set("noack=AT+LOWPOWER=|ATI");
    // noack applies the line but withholds OK; for ATI the info lines still arrive without it.
    EXPECT_EQ(wire.ask("AT+LOWPOWER=0", 150ms), Lines{});
    EXPECT_EQ(wire.ask("ATI", 150ms), (Lines{"+INFO:Version:3.05", "+INFO:ID:358811047623914"}));
    set("");
    EXPECT_EQ(wire.ask("AT+LOWPOWER?"), (Lines{"+LOWPOWER,0", "OK"}));  // taken all the same
    // Five is every line written, the lost one included, so receivedLines records arrival rather
    // than effect.
    EXPECT_EQ(unit.receivedLines().size(), 5u);
}

TEST_F(Faulted, ErrorThenOkOnTheRetry)
{
    // Every chunk line refused once and taken when sent again at once.
    set("errorfirst=^^");
    const std::string b0 = makeChunkLine(0, block(1)), b1 = makeChunkLine(1, block(2));
    EXPECT_EQ(wire.ask(b0), Lines{"ERROR"});
    EXPECT_EQ(wire.ask(b0), Lines{"OK"});
    EXPECT_EQ(wire.ask(b1), Lines{"ERROR"});
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});
    EXPECT_EQ(wire.ask(b1), Lines{"ERROR"});  // not right after: refused again
    EXPECT_EQ(wire.ask(b1), Lines{"OK"});

    // Only the second block of a transfer, through a count.
    set("error=^^@2,fw-restart=0");
    EXPECT_EQ(wire.ask(b0), Lines{"OK"});
    // Under @2 only the second chunk match is refused; the retry is the third match and passes.
    EXPECT_EQ(wire.ask(b1), Lines{"ERROR"});
    EXPECT_EQ(wire.ask(b1), Lines{"OK"});
    EXPECT_EQ(wire.ask("AT+FWUPGRADE=1"), Lines{"OK"});
    // Two chunks and then FWUPGRADE=1 count as one firmware install.
    EXPECT_EQ(unit.inspect(&UnitModel::firmwareInstalls), 1);
}

// Every byte that arrives within `time`.
std::string readFor(VirtualUnit& unit, std::chrono::milliseconds time)
{
    // Polls in 20 ms reads until `time` is over and keeps raw bytes without splitting lines, so a
    // cut reply shows exactly as it arrived.
    std::string text;
    const auto end = Clock::now() + time;
    uint8_t area[512];
    while (Clock::now() < end) {
        const int n = unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 20);
        if (n > 0)
            text.append(reinterpret_cast<const char*>(area), static_cast<size_t>(n));
        if (n == VirtualUnit::kErrorNoDevice)
            break;
    }
    return text;
}

TEST_F(Faulted, RepliesCutShortOrWithStrayBytes)
{
    set("cut=ATI@once,stray=AT+IGNITION?");
    wire.write("ATI\r");
    EXPECT_EQ(readFor(unit, 150ms), "+INFO:Ver\r\n");  // half the first line, nothing after it
    wire.write("ATI\r");
    EXPECT_EQ(readFor(unit, 150ms), "+INFO:Version:3.05\r\n+INFO:ID:358811047623914\r\nOK\r\n");
    wire.write("AT+IGNITION?\r");
    // stray puts kStrayBytes ahead of the otherwise normal reply.
    EXPECT_EQ(readFor(unit, 150ms), std::string(VirtualUnit::kStrayBytes) + "+IGNITION,1\r\nOK\r\n");
}

TEST_F(Faulted, ReadErrorsFailAtOnceForTheCountedReads)
{
    // io maps to -1, pipe to -9, and a number is used as given; @2..3 makes the first read below a
    // normal timeout and the next two fail.
    for (const auto& [rule, code] : {std::pair{"readerror=io@2..3", -1}, std::pair{"readerror=pipe@2..3", -9},
                                     std::pair{"readerror=-12@2..3", -12}}) {
        set(rule);
        uint8_t area[64];
        EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 10), VirtualUnit::kErrorTimeout);
        const auto start = Clock::now();
        EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 1000), code) << rule;
        EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 1000), code) << rule;
        EXPECT_LT(Clock::now() - start, 500ms);  // no wait: the caller must pause itself
        EXPECT_EQ(wire.ask("AT"), Lines{"OK"}) << rule;
    }
}

TEST_F(Faulted, WriteTimeoutsAndShortWrites)
{
    set("writetimeout=1");
    const auto start = Clock::now();
    const std::string at = "AT\r";
    // The write blocks for its whole 100 ms timeout before reporting timeout.
    EXPECT_EQ(unit.bulkWrite(VirtualUnit::kEndpointOut, reinterpret_cast<const uint8_t*>(at.data()), 3, 100),
              VirtualUnit::kErrorTimeout);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_TRUE(unit.receivedLines().empty());  // nothing taken
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});

    set("shortwrite=once");
    // shortwrite takes 7 / 2 = 3 bytes and drops the rest instead of holding it, so the next write
    // arrives whole.
    EXPECT_EQ(wire.write("AT\rATI\r"), 3);  // half of seven bytes: only "AT\r" arrives
    EXPECT_EQ(wire.readUntilAck(), Lines{"OK"});
    EXPECT_EQ(wire.write("ATI\r"), 4);
    // The first "AT" is the ask above the short write; the timed-out write left none.
    EXPECT_EQ(unit.receivedLines(), (Lines{"AT", "AT", "ATI"}));
}

TEST(VirtualUnitTransportFaults, OpenAndClaimFailures)
{
    VirtualUnit unit(optionsFrom("openfail=..2,busy=once"));
    const UsbDeviceEntry device = unit.enumerate().at(0);
    // checkOpen only looks ahead: it reports Failed, yet both opens after it still fail, so it
    // does not use up the ..2 count.
    EXPECT_EQ(unit.checkOpen(device), OpenCheck::Failed);
    EXPECT_FALSE(unit.open(device));
    EXPECT_FALSE(unit.open(device));
    // busy=once shows in checkOpen, yet open succeeds and the busy result comes once, at
    // claimInterface.
    EXPECT_EQ(unit.checkOpen(device), OpenCheck::Busy);
    ASSERT_TRUE(unit.open(device));
    EXPECT_EQ(unit.setConfiguration(1), 0);
    EXPECT_EQ(unit.claimInterface(0), kUsbErrorBusy);  // another program holds it
    EXPECT_EQ(unit.claimInterface(0), 0);

    VirtualUnit locked(optionsFrom("noaccess"));
    const UsbDeviceEntry other = locked.enumerate().at(0);
    EXPECT_EQ(locked.checkOpen(other), OpenCheck::NoPermission);
    EXPECT_FALSE(locked.open(other));
}

TEST(VirtualUnitPlugEvents, UnplugAtAndReplugAfter)
{
    VirtualUnit unit(optionsFrom("unplug-at=150,replug-after=150"));
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    const uint8_t address = unit.enumerate().at(0).address;
    // A read blocked across the unplug returns at once with "no device".
    uint8_t area[64];
    const auto start = Clock::now();
    // With unplug-at=150 the unit leaves while this read waits.
    EXPECT_EQ(unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 3000), VirtualUnit::kErrorNoDevice);
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_TRUE(unit.enumerate().empty());
    std::this_thread::sleep_for(250ms);
    const auto devices = unit.enumerate();
    ASSERT_EQ(devices.size(), 1u);
    // It returns under a new address, so connect must run again.
    EXPECT_NE(devices[0].address, address);
    ASSERT_TRUE(wire.connect());
    EXPECT_EQ(wire.ask("AT"), Lines{"OK"});

    // After a line count, too.
    VirtualUnit again(optionsFrom("unplug-after=1,replug-after=50"));
    UnitWire wire2(again);
    ASSERT_TRUE(wire2.connect());
    // The reply to the counted line still arrives before unplug-after=1 takes the unit off.
    EXPECT_EQ(wire2.ask("AT"), Lines{"OK"});
    EXPECT_FALSE(again.plugged());
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(again.plugged());
}

TEST(VirtualUnitFirmware, RestartsAndReportsTheVersionItsImageNames)
{
    struct Case {
        std::string head;
        const char* version;
    } cases[] = {
        {"Tarvolink,3.10", "3.10"},
        {"\"KipuII\",\"4.00\"\r\nrest", "4.00"},
        {"tarvolink,9.99", "3.05"},  // not a product word: the version stays
        {"", "3.05"},
    };
    for (const auto& c : cases) {
        // fw-restart=50 takes the unit off the bus after the upgrade and back within about 50 ms,
        // which the 100 ms sleep below covers.
        VirtualUnit unit(optionsFrom("fw-restart=50"));
        UnitWire wire(unit);
        ASSERT_TRUE(wire.connect());
        std::array<uint8_t, kChunkDataBytes> first{};
        // The header bytes start chunk 0, and the rest stays zero.
        std::copy(c.head.begin(), c.head.end(), first.begin());
        EXPECT_EQ(wire.ask(makeChunkLine(0, first)), Lines{"OK"});
        EXPECT_EQ(wire.ask(makeChunkLine(1, block(9))), Lines{"OK"});
        EXPECT_EQ(wire.ask("AT+FWUPGRADE=1"), Lines{"OK"});
        EXPECT_FALSE(unit.plugged());  // off the bus for a moment
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(wire.connect()) << c.head;
        // After the restart the version comes from the header; a header without a recognised
        // product word, in lower case or empty, keeps 3.05.
        EXPECT_EQ(wire.ask("ATI").at(0), std::string("+INFO:Version:") + c.version) << c.head;
        EXPECT_EQ(unit.inspect(&UnitModel::firmwareImage).size(), 512u);
    }
}

}  // namespace
}  // namespace tarvolink::link

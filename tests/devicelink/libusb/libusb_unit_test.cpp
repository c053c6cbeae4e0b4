// The connection record over the libusb backend, against emulated units on an
// emulated USB bus (run_with_units.py). Each test builds its own units.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/device_id_probe.h"
#include "devicelink/core/pinned_transport.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/unit_list.h"
#include "devicelink/libusb/libusb_transport.h"
#include "tests/devicelink/libusb/unit_control.h"

namespace tarvolink::link {
namespace {

using ::testing::ElementsAre;
using testing::UnitControl;

// Drives the connection record and the libusb transport against units added to an emulated USB
// bus, checking both what the record returns and what the bus logs for each unit. Each test starts
// from an emptied bus and adds its own units with UnitControl. It then opens through the record,
// or through the transport directly, exchanges lines, and inspects the unit's log, its state and
// the lines it received. The fixture ties one LibusbTransport and one ReceiveBuffer to one TfrmUSB
// record: reads go through the record, and complete lines come out of the buffer. The two vendor
// and product pairs below are the unit identities; any other pair stands for an unrelated device.
constexpr int kVid1 = 0x16D0, kPid1 = 0x06AF;
constexpr int kVid2 = 0xEB03, kPid2 = 0x0920;

// True only for an entry equal to the whole string; unlike indexOf it does not match prefixes.
bool contains(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Position of the first entry starting with `prefix`, or -1.
long indexOf(const std::vector<std::string>& log, const std::string& prefix)
{
    // rfind with start position 0 can only match at the front, so this is a starts-with test, and
    // log entries that carry extra text after the expected request still match.
    const auto it = std::find_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return it == log.end() ? -1 : it - log.begin();
}

// Fixture for every test here: one bus connection, one transport, one receive buffer and the
// record over them.
class LibusbUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the runner's pipes the whole test is skipped, not failed.
        if (!bus.available()) {
            GTEST_SKIP() << "needs the emulated bus: run through run_with_units.py";
        }
        // Reset removes every unit the previous test added, so enumeration only sees this test's
        // units; an ASSERT failing in SetUp stops the test before its body runs.
        ASSERT_EQ(bus.request("reset"), "");
    }

    // Reads until `count` lines are complete or `budget` reads have passed.
    std::vector<std::string> readLines(size_t count, int budget = 10, int timeoutMs = 300)
    {
        // Each pass makes one read of up to timeoutMs and then drains every complete line the
        // buffer holds, so more than `count` lines can come back, and a partial line stays in the
        // buffer for the next pass. With the defaults the wait is bounded by 10 reads of 300 ms.
        std::vector<std::string> lines;
        char out[ReceiveBuffer::kLineArea];
        for (int i = 0; i < budget && lines.size() < count; ++i) {
            record.readChunk(timeoutMs);
            while (buffer.getLine(1, out) > 0) {
                lines.emplace_back(out);
            }
        }
        return lines;
    }

    UnitControl bus;
    LibusbTransport transport;
    ReceiveBuffer buffer;
    // Members are built in declaration order, so transport and buffer exist before record takes
    // them, and record is destroyed first.
    TfrmUSB record{transport, buffer};
};

// The unit answers to both identities the programs try.
class IdentityTest : public LibusbUnitTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Runs once per identity: the unit is listed with its bus, address and ids, opened by the record,
// and checked afterwards.
TEST_P(IdentityTest, FoundOpenedAndIdsStored)
{
    const auto [vid, pid] = GetParam();
    // The bus answers an add with the device node path it made for bus 1, address 2.
    ASSERT_EQ(bus.add("u", 1, 2, vid, pid), "/dev/bus/usb/001/002");

    const std::vector<UsbDeviceEntry> listed = transport.enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bus, 1);
    EXPECT_EQ(listed[0].address, 2);
    EXPECT_EQ(listed[0].vendorId, vid);
    EXPECT_EQ(listed[0].productId, pid);
    EXPECT_EQ(transport.checkOpen(listed[0]), OpenCheck::Openable);

    // The other identity finds nothing and leaves the record closed.
    const bool first = vid == kVid1;
    // `first` picks the pair the unit was not given: a unit added as kVid1/kPid1 is asked for
    // kVid2/kPid2, and the other way round.
    EXPECT_EQ(record.openDevice(first ? kVid2 : kVid1, first ? kPid2 : kPid1), 0);
    EXPECT_EQ(record.isConnected(), 0);

    ASSERT_EQ(record.openDevice(vid, pid), 1);
    EXPECT_EQ(record.isConnected(), 1);
    EXPECT_EQ(record.vendorId(), vid);
    EXPECT_EQ(record.productId(), pid);
    // The emulator's state line shows configuration 1, the interface claimed, and usbfs as the
    // driver.
    EXPECT_EQ(bus.request("state u"), "config=1 claimed=1 driver=usbfs");

    // The diagnostic open check leaves the open unit alone.
    ASSERT_EQ(bus.request("clear u"), "");
    // The log was cleared just before, so an empty log shows that checkOpen sent nothing to the
    // unit that is already open.
    EXPECT_EQ(transport.checkOpen(listed[0]), OpenCheck::Openable);
    EXPECT_TRUE(bus.log("u").empty());
}

// The two parameters are the two identity pairs defined at the top.
INSTANTIATE_TEST_SUITE_P(BothIdentities, IdentityTest,
                         ::testing::Values(std::pair{kVid1, kPid1}, std::pair{kVid2, kPid2}));

// Units are added in neither order; enumerate must sort by bus first, then by address within a
// bus.
TEST_F(LibusbUnitTest, EnumerationIsInBusThenAddressOrder)
{
    bus.add("b2", 2, 1, kVid1, kPid1);
    bus.add("b1hi", 1, 9, kVid2, kPid2);
    bus.add("b1lo", 1, 4, 0x1234, 0x5678);

    std::vector<std::pair<int, int>> order;
    for (const UsbDeviceEntry& d : transport.enumerate()) {
        order.emplace_back(d.bus, d.address);
    }
    EXPECT_THAT(order, ElementsAre(std::pair{1, 4}, std::pair{1, 9}, std::pair{2, 1}));
}

TEST_F(LibusbUnitTest, PresentUnitsAreTheDevicesWithAUnitIdentity)
{
    // `second` refuses a claim, `other` carries an unrelated identity, and `first` sits on the
    // lower bus, so the expected order is the reverse of the adding order.
    bus.add("second", 2, 3, kVid2, kPid2, "fail=claim");
    bus.add("other", 1, 4, 0x1234, 0x5678);
    bus.add("first", 1, 9, kVid1, kPid1);

    const std::vector<PresentUnit> found = presentUnits(transport);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(std::pair(int{found[0].device.bus}, int{found[0].device.address}), std::pair(1, 9));
    EXPECT_EQ(found[0].device.vendorId, kVid1);
    EXPECT_EQ(found[0].access, OpenCheck::Openable);
    EXPECT_EQ(std::pair(int{found[1].device.bus}, int{found[1].device.address}), std::pair(2, 3));
    EXPECT_EQ(found[1].device.productId, kPid2);
    // A unit whose claim fails is still listed, marked Busy rather than left out.
    EXPECT_EQ(found[1].access, OpenCheck::Busy);
    // presentUnits fills in no device ID; only probing does that.
    EXPECT_FALSE(found[0].deviceId || found[1].deviceId);
    // Devices with other ids are filtered out of the enumeration without being opened.
    EXPECT_TRUE(bus.log("other").empty()) << "a device without a unit identity was opened";
}

TEST_F(LibusbUnitTest, OfTwoUnitsWithTheSameIdsOnlyTheFirstIsOpened)
{
    // `later` is added first but sits on bus 2, so `first` on bus 1 comes first in enumeration
    // order and is the one the record opens.
    bus.add("later", 2, 1, kVid1, kPid1);
    bus.add("first", 1, 7, kVid1, kPid1);

    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    EXPECT_EQ(bus.request("state first"), "config=1 claimed=1 driver=usbfs");
    EXPECT_TRUE(bus.log("later").empty()) << "the second unit was touched";

    // The written line arrives at `first` alone.
    ASSERT_EQ(record.sendLine("ATI"), 1);
    EXPECT_THAT(bus.lines("first"), ElementsAre("ATI"));
}

// Two units with the same ids: a transport pinned to each asks that one for
// its ID and leaves the other alone; a held unit is reported busy.
TEST_F(LibusbUnitTest, EachOfTwoLikeUnitsIsAskedForItsOwnId)
{
    // The two like units get different scripted IDs, so an answer shows which unit was asked.
    bus.add("later", 2, 1, kVid1, kPid1);
    bus.add("first", 1, 7, kVid1, kPid1);
    // A unit whose claim fails, so that the probe reports Busy instead of an ID.
    bus.add("held", 2, 4, kVid1, kPid1, "fail=claim");
    bus.script("first", "ATI", "+INFO:Version:3.05\r\n+INFO:ID:358811047623914\r\nOK\r\n");
    bus.script("later", "ATI", "+INFO:Version:3.05\r\n+INFO:ID:358811047623915\r\nOK\r\n");

    const std::vector<PresentUnit> found = presentUnits(transport);
    ASSERT_EQ(found.size(), 3u);
    // Rows are in the order presentUnits returns the units, (1,7), (2,1), then (2,4), because row
    // k is matched against found[k].
    const struct {
        const char* name;
        IdProbe outcome;
        std::optional<std::string> id;
    } expected[] = {{"first", IdProbe::Read, "358811047623914"},
                    {"later", IdProbe::Read, "358811047623915"},
                    {"held", IdProbe::Busy, std::nullopt}};
    for (size_t k = 0; k < found.size(); ++k) {
        // Every log is emptied before each probe, so the checks below see only this probe's
        // traffic.
        for (const auto& e : expected)
            ASSERT_EQ(bus.request(std::string("clear ") + e.name), "");
        // A fresh transport per probe, pinned to one listed device, so probeDeviceId reaches only
        // that unit even though all three share ids.
        PinnedTransport pinned(std::make_unique<LibusbTransport>());
        pinned.pin(found[k].device);
        const DeviceIdAnswer answer = probeDeviceId(pinned);
        EXPECT_EQ(answer.outcome, expected[k].outcome) << expected[k].name;
        EXPECT_EQ(answer.deviceId, expected[k].id) << expected[k].name;
        for (const auto& e : expected) {
            if (std::string_view(e.name) != expected[k].name) {
                EXPECT_TRUE(bus.log(e.name).empty()) << e.name << " was touched while probing " << expected[k].name;
            }
        }
    }
    // After the loop `first` is unclaimed with no driver, so the probe released and closed the
    // unit it opened.
    EXPECT_EQ(bus.request("state first"), "config=1 claimed=0 driver=-") << "the probe closes what it opened";
}

TEST_F(LibusbUnitTest, WhenTheFirstUnitRefusesTheOpenFailsWithoutTryingTheSecond)
{
    // The first unit in enumeration order, at (1,3), refuses the claim; the one at (1,5) would
    // accept it.
    bus.add("first", 1, 3, kVid1, kPid1, "fail=claim");
    bus.add("second", 1, 5, kVid1, kPid1);

    // openDevice returns 0 instead of moving on, and second's empty log shows it was never opened.
    EXPECT_EQ(record.openDevice(kVid1, kPid1), 0);
    EXPECT_EQ(record.isConnected(), 0);
    EXPECT_TRUE(bus.log("second").empty());
    // With no open unit a write fails with 0.
    EXPECT_EQ(record.sendLine("ATI"), 0);
}

// What goes over the wire when a unit is opened, for the states a unit can
// be found in.
struct OpenCase {
    // Names the instantiation and the generated test.
    const char* name;
    // Options string passed to add; empty for a unit found configured.
    const char* options;    // how the unit is found
    // Whether the line-state request is logged exactly as sent; when false, the logged entry has
    // more text after the same prefix.
    bool lineStateArrives;  // an unconfigured unit cannot take it yet
    // Whether the open must select configuration 1 itself.
    bool setsConfiguration;
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenSequenceTest : public LibusbUnitTest, public ::testing::WithParamInterface<OpenCase> {};

// The record's open must send capabilities, then the line-state request, then the configuration if
// needed, then the claim; the checks compare positions in the unit's log.
TEST_P(OpenSequenceTest, LineStateConfigurationAndClaim)
{
    const OpenCase& c = GetParam();
    bus.add("u", 1, 2, kVid1, kPid1, c.options);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    const std::vector<std::string> log = bus.log("u");
    const long caps = indexOf(log, "GET_CAPABILITIES");
    // indexOf matches prefixes, so a line-state entry with extra text after it is still found
    // here.
    const long lineState = indexOf(log, "CONTROL 21 22 0001 0000");
    const long config = indexOf(log, "SETCONFIGURATION 1");
    const long claim = indexOf(log, "DISCONNECT_CLAIM 0");
    ASSERT_GE(caps, 0);
    // caps is at least 0 here, so this also proves lineState was found, which makes the size_t
    // casts below valid.
    ASSERT_GT(lineState, caps) << "DTR is raised right after the open";
    EXPECT_EQ(log[static_cast<size_t>(lineState)] == "CONTROL 21 22 0001 0000", c.lineStateArrives)
        << log[static_cast<size_t>(lineState)];
    // A missing claim gives -1 and fails this check.
    ASSERT_GT(claim, lineState);
    if (c.setsConfiguration) {
        EXPECT_GT(config, lineState);
        EXPECT_LT(config, claim);
    } else {
        // -1 means no SETCONFIGURATION entry at all: a unit already in configuration 1 is not
        // configured again.
        EXPECT_EQ(config, -1) << "the active configuration is not selected again";
    }
    EXPECT_EQ(bus.request("state u"), "config=1 claimed=1 driver=usbfs");
}

// Three unit states. Configured needs nothing. Unconfigured (config=0) gets the line state before
// it can take it, then configuration 1. BoundToCdcAcm keeps its configuration. The lambda names
// each test after its case, and gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(UnitStates, OpenSequenceTest,
                         ::testing::Values(OpenCase{"Configured", "", true, false},
                                           OpenCase{"Unconfigured", "config=0", false, true},
                                           OpenCase{"BoundToCdcAcm", "driver=cdc_acm", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// An open of a unit bound to cdc_acm detaches the driver to claim the interface, and the close
// hands the interface back.
TEST_F(LibusbUnitTest, KernelDriverIsDetachedForTheClaimAndGivenBackOnClose)
{
    bus.add("u", 1, 2, kVid1, kPid1, "driver=cdc_acm");

    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    EXPECT_EQ(bus.request("state u"), "config=1 claimed=1 driver=usbfs");
    // Configuration 1 is already active, so the open does not set it.
    EXPECT_FALSE(contains(bus.log("u"), "SETCONFIGURATION 1"));

    bus.request("clear u");
    ASSERT_EQ(record.closeDevice(), 1);
    const std::vector<std::string> log = bus.log("u");
    // The log was cleared before the close, so it holds only the close's steps: the interface is
    // released before the driver is reattached.
    const long release = indexOf(log, "RELEASEINTERFACE 0");
    const long reattach = indexOf(log, "IOCTL CONNECT 0");
    ASSERT_GE(release, 0);
    EXPECT_GT(reattach, release);
    // cdc_acm is the driver again after the close.
    EXPECT_EQ(bus.request("state u"), "config=1 claimed=0 driver=cdc_acm");
}

TEST_F(LibusbUnitTest, ConfigurationChangeDetachesTheDriverFirst)
{
    // A unit bound to cdc_acm in another configuration: the kernel refuses to
    // change configuration until the driver lets go.
    bus.add("u", 1, 2, kVid1, kPid1, "driver=cdc_acm config=2");
    const std::vector<UsbDeviceEntry> listed = transport.enumerate();
    ASSERT_EQ(listed.size(), 1u);
    // Opened through the transport directly, so no record step runs before setConfiguration.
    ASSERT_TRUE(transport.open(listed[0]));

    // 0 is success; the log must show the driver detached before the configuration change.
    EXPECT_EQ(transport.setConfiguration(1), 0);
    const std::vector<std::string> log = bus.log("u");
    const long detach = indexOf(log, "IOCTL DISCONNECT 0");
    ASSERT_GE(detach, 0);
    EXPECT_GT(indexOf(log, "SETCONFIGURATION 1"), detach);

    EXPECT_EQ(transport.claimInterface(0), 0);
    EXPECT_EQ(transport.releaseInterface(0), 0);
    transport.close();
    // Closing after the release gives the interface back to cdc_acm, now in configuration 1.
    EXPECT_EQ(bus.request("state u"), "config=1 claimed=0 driver=cdc_acm");
}

TEST_F(LibusbUnitTest, CommandGoesOutAsItsBytesPlusCarriageReturn)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    // The length 15 takes the literal's 14 characters plus its terminating NUL, so the line
    // carries quotes, a tab, a high byte and a NUL.
    const std::string raw = std::string("~DEBUG=1 \"x\"\t\xB0", 15);
    ASSERT_EQ(record.sendLine("AT+STATS"), 1);
    ASSERT_EQ(record.sendLine(raw), 1);
    ASSERT_EQ(record.sendLine(""), 1);
    // Each line arrives as sent, the empty one included.
    EXPECT_THAT(bus.lines("u"), ElementsAre("AT+STATS", raw, ""));

    // One bulk transfer per line, on endpoint 0x01, of exactly the line plus CR.
    const std::vector<std::string> log = bus.log("u");
    // Sizes are the line plus CR: 8 + 1 = 9 for AT+STATS, 15 + 1 = 16 for raw, and 0 + 1 = 1 for
    // the empty line.
    EXPECT_TRUE(contains(log, "SUBMITURB 01 9"));
    EXPECT_TRUE(contains(log, "SUBMITURB 01 16"));
    EXPECT_TRUE(contains(log, "SUBMITURB 01 1"));
}

TEST_F(LibusbUnitTest, ScriptedRepliesComeBackAsLines)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    // The script answers ATI with three CRLF-ended lines.
    bus.script("u", "ATI", "+INFO:Version:2.31\r\n+INFO:ID:356000\r\nOK\r\n");
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    ASSERT_EQ(record.sendLine("ATI"), 1);
    EXPECT_THAT(readLines(3), ElementsAre("+INFO:Version:2.31", "+INFO:ID:356000", "OK"));

    ASSERT_EQ(record.sendLine("AT+NOSUCH"), 1);
    // A command with no script gets ERROR from the emulator.
    EXPECT_THAT(readLines(1), ElementsAre("ERROR"));
}

// Bytes the unit sends, in the transfers it sends them in, and the lines
// that come out of the receive buffer.
struct SplitCase {
    const char* name;
    std::vector<std::string> transfers;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineSplitTest : public LibusbUnitTest, public ::testing::WithParamInterface<SplitCase> {};

// Each transfer is pushed and taken by one readChunk, and every complete line is drained after it,
// so lines that straddle transfers show how the buffer joins them.
TEST_P(LineSplitTest, LinesAsTheBufferCutsThem)
{
    const SplitCase& c = GetParam();
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    std::vector<std::string> lines;
    char out[ReceiveBuffer::kLineArea];
    for (const std::string& transfer : c.transfers) {
        bus.push("u", transfer);
        // The pushed transfer is already waiting, so this read returns 1 well within its timeout.
        ASSERT_EQ(record.readChunk(1000), 1);
        while (buffer.getLine(1, out) > 0) {
            lines.emplace_back(out);
        }
    }
    EXPECT_EQ(lines, c.lines);
}

// Traced cases: "+STA", "TS,1,2", "\r\n" join into one line; blanks before ~dbg go while inner and
// trailing blanks stay; the high byte ends "12" and is itself dropped before "C"; CR and LF with
// nothing before them yield no line; "A\nB" then NUL, C, CR give A, then B ended by the NUL, then
// C. The high-byte literal is split in two so the hex escape stops at B0 instead of taking in the
// C.
INSTANTIATE_TEST_SUITE_P(
    Framing, LineSplitTest,
    ::testing::Values(SplitCase{"CrLfGivesOneLine", {"OK\r\n"}, {"OK"}},
                      SplitCase{"TwoLinesOneTransfer", {"+X,1\r\nOK\r\n"}, {"+X,1", "OK"}},
                      SplitCase{"LineAcrossTransfers", {"+STA", "TS,1,2", "\r\n"}, {"+STATS,1,2"}},
                      SplitCase{"LeadingBlanksDroppedInnerAndTrailingKept", {" \t~dbg  x \r"}, {"~dbg  x "}},
                      SplitCase{"HighByteSplitsAndIsLost",
                                {"12\xB0"
                                 "C\r\n"},
                                {"12", "C"}},
                      SplitCase{"LoneLineEndsGiveNothing", {"\r\n\r\n", "\n"}, {}},
                      SplitCase{"LfOnlyAndNulEndLinesToo", {"A\nB", std::string("\0C\r", 3)}, {"A", "B", "C"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A read with nothing to get must wait out its timeout, cancel its transfer and leave the record
// connected.
TEST_F(LibusbUnitTest, ReadTimeOutReturnsNothingAndKeepsTheConnection)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(record.readChunk(150), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Checks the 150 ms timeout with 10 ms of slack below it.
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    // DISCARDURB in the log is the cancelled transfer.
    EXPECT_TRUE(contains(bus.log("u"), "DISCARDURB")) << "the timed-out read is cancelled";
    EXPECT_EQ(record.isConnected(), 1);
    // Nothing entered the buffer.
    EXPECT_EQ(buffer.unread(1), 0);

    // The cancelled read takes nothing away from the next one.
    bus.push("u", "OK\r\n");
    // Data pushed after the cancel is read whole by the next reads.
    EXPECT_THAT(readLines(1), ElementsAre("OK"));
}

TEST_F(LibusbUnitTest, ReadTimeOutStillDeliversWhatArrived)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    // Bytes that came without ending the transfer are not lost to the time-out.
    ASSERT_EQ(bus.request("trickle u " + UnitControl::hex("+STA")), "");
    // The bus sends +STA without ending the transfer; the read still returns 1 after its timeout,
    // with the 4 bytes of +STA in the buffer.
    EXPECT_EQ(record.readChunk(150), 1);
    EXPECT_EQ(buffer.unread(1), 4);

    bus.push("u", "TS,3\r\n");
    // The next transfer completes the held bytes into one line.
    EXPECT_THAT(readLines(1), ElementsAre("+STATS,3"));
}

TEST_F(LibusbUnitTest, WriteWhileAReadIsBlockedOnTheOtherThread)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    bus.script("u", "AT+STATS", "+STATS,1\r\n");
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    // The reader waits on the IN endpoint; the reply to a command written
    // meanwhile ends that very read, long before its time-out.
    auto reader = std::async(std::launch::async, [&] {
        // Runs on another thread with a 5 s timeout and reports its result and how long it waited.
        const auto start = std::chrono::steady_clock::now();
        const int got = record.readChunk(5000);
        return std::pair{got, std::chrono::steady_clock::now() - start};
    });
    // Gives the reader time to be waiting before the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(record.sendLine("AT+STATS"), 1);
    const auto [got, took] = reader.get();
    EXPECT_EQ(got, 1);
    // Far under 5000 ms, so the scripted reply ended the read, not its timeout.
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    char out[ReceiveBuffer::kLineArea];
    ASSERT_GT(buffer.getLine(1, out), 0);
    EXPECT_STREQ(out, "+STATS,1");
}

TEST_F(LibusbUnitTest, WritesRacingACloseEitherCompleteOrFailCleanly)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    // The GUI thread keeps writing while the reader thread closes: every
    // write before the close arrives whole, none after it touches the handle.
    std::atomic<bool> started{false};
    // Writer thread: 300 numbered lines, each result kept in order; started turns true once the
    // first write has returned.
    auto writer = std::async(std::launch::async, [&] {
        std::vector<int> results;
        for (int i = 0; i < 300; ++i) {
            results.push_back(record.sendLine("AT+N" + std::to_string(i)));
            started = true;
        }
        return results;
    });
    while (!started) {
        std::this_thread::yield();
    }
    // The close lands while later writes are still going.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(record.closeDevice(), 1);
    const std::vector<int> results = writer.get();

    // Results must be a run of 1s followed only by 0s. For example, {1,1,1,0,0} gives sent = 3,
    // and the unit must then hold exactly AT+N0, AT+N1 and AT+N2.
    const auto firstFailure = std::find(results.begin(), results.end(), 0);
    EXPECT_TRUE(std::all_of(firstFailure, results.end(), [](int r) { return r == 0; }))
        << "a write succeeded after the close";
    const auto sent = static_cast<size_t>(firstFailure - results.begin());
    // At least one write got through before the close.
    EXPECT_GT(sent, 0u);
    // Recorded in gtest's output as a property of this test.
    RecordProperty("writes_before_close", static_cast<int>(sent));
    const std::vector<std::string> lines = bus.lines("u");
    ASSERT_EQ(lines.size(), sent);
    for (size_t i = 0; i < sent; ++i) {
        EXPECT_EQ(lines[i], "AT+N" + std::to_string(i));
    }
}

// After an unplug the record stays connected until checkPresent says otherwise.
TEST_F(LibusbUnitTest, UnplugIsNoticedByThePresenceCheck)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    ASSERT_EQ(record.checkPresent(), 1);

    ASSERT_EQ(bus.request("unplug u"), "");
    // Until the presence check, reads fail and writes fail; neither closes.
    EXPECT_EQ(record.readChunk(200), 0);
    // Reads and writes on the unplugged unit fail with 0, but neither marks the record
    // disconnected.
    EXPECT_EQ(record.sendLine("ATI"), 0);
    EXPECT_EQ(record.isConnected(), 1);

    // checkPresent returns 0 and drops the connection; a close after that has nothing to close and
    // returns 0.
    EXPECT_EQ(record.checkPresent(), 0);
    EXPECT_EQ(record.isConnected(), 0);
    EXPECT_EQ(record.closeDevice(), 0);
    // The unplugged unit is gone from enumeration too.
    EXPECT_TRUE(transport.enumerate().empty());
}

TEST_F(LibusbUnitTest, UnplugEndsAReadInFlight)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);

    auto reader = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        // A 5 s read is blocked on the unit when it is unplugged.
        const int got = record.readChunk(5000);
        return std::pair{got, std::chrono::steady_clock::now() - start};
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(bus.request("unplug u"), "");
    const auto [got, took] = reader.get();
    EXPECT_EQ(got, 0);
    // The unplug ends the read early with 0.
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the read waited for its time-out";
    EXPECT_EQ(record.checkPresent(), 0);
}

TEST_F(LibusbUnitTest, ReplugReconnects)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    bus.script("u", "ATI", "OK\r\n");
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    ASSERT_EQ(bus.request("unplug u"), "");
    ASSERT_EQ(record.checkPresent(), 0);
    // While the unit is unplugged no unit with these ids exists, so the open fails.
    EXPECT_EQ(record.openDevice(kVid1, kPid1), 0) << "nothing to open while unplugged";

    ASSERT_EQ(bus.request("plug u"), "");
    // Replugged, the same record opens again and the unit answers.
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    EXPECT_EQ(record.checkPresent(), 1);
    ASSERT_EQ(record.sendLine("ATI"), 1);
    EXPECT_THAT(readLines(1), ElementsAre("OK"));
}

// The partial line lives in the fixture's buffer, which the close and the reopen leave as it was.
TEST_F(LibusbUnitTest, UnfinishedLineSurvivesReconnection)
{
    bus.add("u", 1, 2, kVid1, kPid1);
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    bus.push("u", "+STA");
    // +STA sits in the buffer without a line end.
    ASSERT_EQ(record.readChunk(1000), 1);
    ASSERT_EQ(bus.request("unplug u"), "");
    ASSERT_EQ(record.checkPresent(), 0);

    ASSERT_EQ(bus.request("plug u"), "");
    ASSERT_EQ(record.openDevice(kVid1, kPid1), 1);
    bus.push("u", "TS,7\r\n");
    // The bytes sent after the reopen complete it as +STATS,7.
    EXPECT_THAT(readLines(1), ElementsAre("+STATS,7"));
}

}  // namespace
}  // namespace tarvolink::link

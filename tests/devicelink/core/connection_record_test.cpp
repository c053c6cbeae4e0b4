/*
 * Drives TfrmUSB against a scripted FakeTransport and checks, through the transport's call log,
 * what openDevice, sendLine, readChunk, checkPresent and closeDevice request and in which order.
 * Opening enumerates, opens the first entry with matching ids, sends a control request, sets
 * configuration 1 and claims interface 0. Closing releases interface 0 and then closes. Received
 * bytes land in channel 1 of a ReceiveBuffer that the tests drain line by line. The transport's
 * violation count catches requests on a closed handle, and the last tests follow how failed reads
 * and writes mark a handle lost until a presence check closes it.
 */
#include "devicelink/core/connection_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/devicelink/fake_transport.h"

namespace tarvolink::link {
namespace {

using testing::FakeDevice;
using testing::FakeTransport;
using Log = std::vector<std::string>;

constexpr int kVid1 = 0x16D0, kPid1 = 0x06AF;
constexpr int kVid2 = 0xEB03, kPid2 = 0x0920;

// The requests a successful open makes after opening the handle, in order; every test that
// connects expects them in its log.
const Log kOpenSequence = {"control 21 22 1 0 1000", "configuration 1", "claim 0"};

// Takes a by value, so the caller's list is copied and extended without being changed.
Log concat(Log a, const Log& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Fixture : ::testing::Test {
    FakeTransport usb;
    // Declared before link, so it is built first; link holds a reference to it, and it must
    // outlive link.
    std::unique_ptr<ReceiveBuffer> buffer = std::make_unique<ReceiveBuffer>();
    TfrmUSB link{usb, *buffer};
    std::vector<std::string> echoed;

    Fixture()
    {
        // Collects every line the link echoes, so tests can check that only successful sends are
        // echoed.
        link.setEcho([this](std::string_view s) { echoed.emplace_back(s); });
    }
    void addDevice(uint8_t address, uint16_t vid, uint16_t pid, bool openable = true)
    {
        FakeDevice d;
        d.entry = testing::entry(address, vid, pid);
        d.openable = openable;
        usb.devices.push_back(d);
    }
    // Leaves the link connected to address 1 with an empty log, so each test's log shows only its
    // own calls.
    void connect()
    {
        addDevice(1, kVid1, kPid1);
        ASSERT_EQ(link.openDevice(kVid1, kPid1), 1);
        usb.clearLog();
    }
    // Drains a channel: getLine returns the length of the next complete line, or 0 when none is
    // left, and each line is copied out of the fixed-size area.
    std::vector<std::string> lines(int channel)
    {
        std::vector<std::string> out;
        char area[ReceiveBuffer::kLineArea];
        while (int n = buffer->getLine(channel, area))
            out.emplace_back(area, static_cast<size_t>(n));
        return out;
    }
};

using ConnectionRecord = Fixture;

TEST_F(ConnectionRecord, OpensConfiguresAndClaims)
{
    addDevice(1, 0x1234, 0x5678);
    addDevice(2, kVid1, kPid1);
    EXPECT_EQ(link.isConnected(), 0);
    EXPECT_EQ(link.vendorId(), 0);
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 1);
    // Address 1 has other ids, so only address 2 is opened.
    EXPECT_EQ(usb.log(), concat({"enumerate", "open 2"}, kOpenSequence));
    EXPECT_EQ(link.isConnected(), 1);
    EXPECT_EQ(link.vendorId(), kVid1);
    EXPECT_EQ(link.productId(), kPid1);
    EXPECT_EQ(usb.violations(), 0);
}

TEST_F(ConnectionRecord, OnlyTheFirstMatchingDeviceIsTried)
{
    addDevice(1, kVid1, kPid1, /*openable=*/false);
    addDevice(2, kVid1, kPid1);
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 0);
    // The unopenable first match ends the search: address 2 is never opened and the open returns
    // 0.
    EXPECT_EQ(usb.log(), (Log{"enumerate", "open 1"}));
    EXPECT_EQ(link.isConnected(), 0);
}

TEST_F(ConnectionRecord, TriesEachIdentityOnItsOwn)
{
    addDevice(3, kVid2, kPid2);
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 0);
    EXPECT_EQ(usb.log(), Log{"enumerate"});  // no match: nothing opened
    EXPECT_EQ(link.openDevice(kVid2, kPid2), 1);
    EXPECT_EQ(link.vendorId(), kVid2);
    EXPECT_EQ(link.productId(), kPid2);
    // Ids beyond 16 bits never match the descriptor's fields.
    usb.clearLog();
    EXPECT_EQ(link.openDevice(kVid2 + 0x10000, kPid2), 0);
}

TEST_F(ConnectionRecord, FailuresCloseAndReportZero)
{
    struct Case {
        const char* name;
        int configuration;
        int claim;
        Log tail;
    };
    // A configuration result of -1 stops before the claim, and a claim of -5 stops before any
    // release; either way the handle is closed at once.
    const Case cases[] = {
        {"configuration", -1, 0, {"configuration 1", "close"}},
        {"claim", 0, -5, {"configuration 1", "claim 0", "close"}},
    };
    for (const Case& c : cases) {
        // A fresh transport per case keeps one case's log and handle state out of the next; only
        // the buffer is shared.
        FakeTransport usb2;
        FakeDevice d;
        d.entry = testing::entry(1, kVid1, kPid1);
        d.configurationResult = c.configuration;
        d.claimResult = c.claim;
        usb2.devices.push_back(d);
        TfrmUSB link2(usb2, *buffer);
        EXPECT_EQ(link2.openDevice(kVid1, kPid1), 0) << c.name;
        EXPECT_EQ(usb2.log(), concat({"enumerate", "open 1", "control 21 22 1 0 1000"}, c.tail)) << c.name;
        EXPECT_EQ(link2.isConnected(), 0) << c.name;
        EXPECT_EQ(link2.vendorId(), 0) << c.name;
        // The fake's handle must be closed again, and the send that follows must not reach it.
        EXPECT_FALSE(usb2.handleOpen()) << c.name;
        EXPECT_EQ(link2.sendLine("AT"), 0) << c.name;
        EXPECT_EQ(usb2.violations(), 0) << c.name;
    }
}

TEST_F(ConnectionRecord, ControlRequestResultIsIgnored)
{
    FakeDevice d;
    d.entry = testing::entry(1, kVid1, kPid1);
    // A failing control request still leads to a successful open; the open goes on to configure
    // and claim.
    d.controlResult = -9;
    usb.devices.push_back(d);
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 1);
}

TEST_F(ConnectionRecord, FailedOpenKeepsTheIdsOfTheLastGoodOne)
{
    connect();
    link.closeDevice();
    usb.devices.clear();
    addDevice(2, kVid2, kPid2, /*openable=*/false);
    EXPECT_EQ(link.openDevice(kVid2, kPid2), 0);
    // The reported ids stay those of the last successful open, not of the failed attempt.
    EXPECT_EQ(link.vendorId(), kVid1);
}

TEST_F(ConnectionRecord, OpenWhileConnectedClosesFirst)
{
    connect();
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 1);
    // Reopening while connected releases and closes the old handle before enumerating, so the fake
    // never sees an open on an open handle.
    EXPECT_EQ(usb.log(), concat({"release 0", "close", "enumerate", "open 1"}, kOpenSequence));
    EXPECT_EQ(usb.violations(), 0);
}

TEST_F(ConnectionRecord, NothingHappensWhileNotConnected)
{
    addDevice(1, kVid1, kPid1);
    // This byte must still be unread at the end, showing that calls made while disconnected leave
    // the buffer alone.
    buffer->putByte(1, 'X');
    EXPECT_EQ(link.sendLine("AT"), 0);
    EXPECT_EQ(link.readChunk(2000), 0);
    EXPECT_EQ(link.checkPresent(), 0);
    EXPECT_EQ(link.closeDevice(), 0);
    EXPECT_TRUE(usb.log().empty());
    EXPECT_TRUE(echoed.empty());
    EXPECT_EQ(buffer->unread(1), 1);
}

TEST_F(ConnectionRecord, SendLineWritesTextAndCrAndEchoesOnSuccess)
{
    connect();
    // Quotes, a space and a non-ASCII byte go out unchanged; the write length is the text plus one
    // for the carriage return, sent to endpoint 01 with a 500 ms time-out.
    const std::string text = "AT+IP=\"a b\"\xB0";
    EXPECT_EQ(link.sendLine(text), 1);
    EXPECT_EQ(link.sendLine(""), 1);
    EXPECT_EQ(usb.written(), (Log{text + "\r", "\r"}));
    EXPECT_EQ(usb.log(), (Log{"write 01 " + std::to_string(text.size() + 1) + " 500", "write 01 1 500"}));
    EXPECT_EQ(echoed, (Log{"->" + text, "->"}));
}

TEST_F(ConnectionRecord, FailedOrPartialWriteReturnsZeroWithoutEcho)
{
    connect();
    // Only a result equal to the full length, here 4 for "ATI\r", counts as sent; time-outs, zero,
    // short and over-long results all return 0.
    for (int result : {kTransportTimeout, 0, 2, 3 /* one byte short of "ATI\r" */, 5 /* more than asked */}) {
        usb.writeResult = [result](const uint8_t*, int) { return result; };
        EXPECT_EQ(link.sendLine("ATI"), 0) << result;
    }
    EXPECT_TRUE(echoed.empty());
    EXPECT_EQ(link.isConnected(), 1);  // a failed write does not close
    usb.writeResult = nullptr;
    EXPECT_EQ(link.sendLine("ATI"), 1);
    EXPECT_EQ(echoed, Log{"->ATI"});
}

TEST_F(ConnectionRecord, NoEchoSinkIsFine)
{
    connect();
    link.setEcho(nullptr);
    EXPECT_EQ(link.sendLine("AT+STATS"), 1);
}

TEST_F(ConnectionRecord, ReadChunkFeedsChannelOne)
{
    connect();
    // The first chunk ends mid-line, so "OK" is complete only after the second chunk's CR LF;
    // lines come out without their terminators.
    usb.readChunks.push_back({'+', 'X', ',', '1', '\r', '\n', 'O', 'K'});
    usb.readChunks.push_back({'\r', '\n'});
    EXPECT_EQ(link.readChunk(2000), 1);
    EXPECT_EQ(link.readChunk(2000), 1);
    EXPECT_EQ(link.readChunk(2000), 0);  // queue empty: time-out
    usb.emptyReadResult = 0;
    // A negative time-out is passed to the transport as 0, as the last log entry shows; every read
    // asks endpoint 82 for 4096 bytes.
    EXPECT_EQ(link.readChunk(-5), 0);
    EXPECT_EQ(usb.log(), (Log{"read 82 4096 2000", "read 82 4096 2000", "read 82 4096 2000", "read 82 4096 0"}));
    EXPECT_EQ(buffer->unread(0), 0);
    EXPECT_EQ(lines(1), (Log{"+X,1", "OK"}));
    EXPECT_EQ(link.isConnected(), 1);  // a failed read does not close
}

TEST_F(ConnectionRecord, ReadChunkTakesAFullReadArea)
{
    connect();
    // A chunk exactly the size of the read area is stored whole in channel 1, with no byte
    // dropped.
    std::vector<uint8_t> chunk(TfrmUSB::kReadArea, 'A');
    chunk.back() = '\r';
    usb.readChunks.push_back(chunk);
    EXPECT_EQ(link.readChunk(2000), 1);
    EXPECT_EQ(buffer->unread(1), TfrmUSB::kReadArea);
}

TEST_F(ConnectionRecord, CheckPresentByEnumeration)
{
    connect();
    EXPECT_EQ(link.checkPresent(), 1);
    EXPECT_EQ(usb.log(), Log{"enumerate"});  // the handle itself is not probed

    // Another device with the same ids counts as present.
    usb.devices.clear();
    addDevice(9, kVid1, kPid1);
    // Presence is judged by ids alone, so a device at another address still keeps the link
    // connected.
    EXPECT_EQ(link.checkPresent(), 1);
    EXPECT_EQ(link.isConnected(), 1);

    usb.devices.clear();
    addDevice(9, kVid2, kPid2);
    usb.clearLog();
    EXPECT_EQ(link.checkPresent(), 0);
    // When no listed device has the ids, the check itself releases the interface and closes the
    // handle.
    EXPECT_EQ(usb.log(), (Log{"enumerate", "release 0", "close"}));
    EXPECT_EQ(link.isConnected(), 0);
    EXPECT_EQ(link.checkPresent(), 0);
    EXPECT_EQ(link.sendLine("AT"), 0);
    EXPECT_EQ(usb.violations(), 0);
}

TEST_F(ConnectionRecord, CloseDevice)
{
    connect();
    EXPECT_EQ(link.closeDevice(), 1);
    EXPECT_EQ(usb.log(), (Log{"release 0", "close"}));
    EXPECT_EQ(link.closeDevice(), 0);
    EXPECT_EQ(link.isConnected(), 0);
    EXPECT_EQ(link.readChunk(10), 0);
}

TEST_F(ConnectionRecord, AHalfOpenDeviceIsNotConnected)
{
    // A sender on another thread that sees the flag up must be able to write:
    // the flag rises only after the claim, with the ids already stored.
    addDevice(1, kVid1, kPid1);
    int sentDuringOpen = -1, connectedDuringOpen = -1;
    // Runs inside setConfiguration, between open and claim, so both calls see the link half-open.
    usb.onConfigure = [&] {
        sentDuringOpen = link.sendLine("AT");
        connectedDuringOpen = link.isConnected();
    };
    EXPECT_EQ(link.openDevice(kVid1, kPid1), 1);
    EXPECT_EQ(sentDuringOpen, 0);
    EXPECT_EQ(connectedDuringOpen, 0);
    // The ids were stored before the connected flag rose, so they are already readable after the
    // open.
    EXPECT_EQ(link.vendorId(), kVid1);
    EXPECT_EQ(link.sendLine("AT"), 1);
}

TEST_F(ConnectionRecord, ALostHandleIsClosedEvenWhenTheUnitIsBack)
{
    // Unplugged and plugged in again between two presence checks: the ids are
    // listed again, but the old handle only answers "no device".
    for (const bool lostOnRead : {true, false}) {
        connect();
        if (lostOnRead) {
            usb.emptyReadResult = kTransportNoDevice;
            EXPECT_EQ(link.readChunk(10), 0);
        } else {
            usb.writeResult = [](const uint8_t*, int) { return kTransportNoDevice; };
            EXPECT_EQ(link.sendLine("AT"), 0);
        }
        EXPECT_TRUE(link.handleLost());
        EXPECT_EQ(link.isConnected(), 1) << "only the presence check closes";
        // The presence check fails on a lost handle even though the same ids are still enumerated,
        // and closes it.
        EXPECT_EQ(link.checkPresent(), 0);
        EXPECT_EQ(link.isConnected(), 0);

        usb.emptyReadResult = kTransportTimeout;
        usb.writeResult = nullptr;
        ASSERT_EQ(link.openDevice(kVid1, kPid1), 1);
        // A fresh open clears the lost mark.
        EXPECT_FALSE(link.handleLost());
        EXPECT_EQ(link.checkPresent(), 1);
        link.closeDevice();
        usb.devices.clear();
    }
    EXPECT_EQ(usb.violations(), 0);
}

TEST_F(ConnectionRecord, ReadsThatFailAtOnceAreFlaggedAndARunOfThemLosesTheHandle)
{
    // Time-outs and data reset the run; a stall or an I/O error extends it.
    for (const int failure : {kTransportPipe, kTransportIoError, kTransportBusy}) {
        SCOPED_TRACE(failure);
        connect();
        usb.emptyReadResult = failure;
        for (int i = 1; i < TfrmUSB::kReadFailuresUntilLost; ++i) {
            EXPECT_EQ(link.readChunk(10), 0);
            EXPECT_TRUE(link.lastReadFailed());
            EXPECT_FALSE(link.handleLost()) << "after " << i << " failures";
        }
        usb.readChunks.push_back({'O', 'K', '\r'});
        EXPECT_EQ(link.readChunk(10), 1);
        EXPECT_FALSE(link.lastReadFailed());
        for (int i = 1; i < TfrmUSB::kReadFailuresUntilLost; ++i)
            EXPECT_EQ(link.readChunk(10), 0);
        usb.emptyReadResult = kTransportTimeout;
        EXPECT_EQ(link.readChunk(10), 0);
        EXPECT_FALSE(link.lastReadFailed()) << "a time-out is no failure";
        usb.emptyReadResult = failure;
        for (int i = 1; i < TfrmUSB::kReadFailuresUntilLost; ++i)
            EXPECT_EQ(link.readChunk(10), 0);
        EXPECT_FALSE(link.handleLost());
        EXPECT_EQ(link.readChunk(10), 0);
        EXPECT_TRUE(link.handleLost());
        EXPECT_EQ(link.isConnected(), 1) << "only the presence check closes";
        EXPECT_EQ(link.checkPresent(), 0);
        EXPECT_EQ(link.isConnected(), 0);

        usb.emptyReadResult = kTransportTimeout;
        ASSERT_EQ(link.openDevice(kVid1, kPid1), 1);
        EXPECT_FALSE(link.handleLost()) << "a new handle starts a new run";
        EXPECT_FALSE(link.lastReadFailed());
        link.closeDevice();
        usb.devices.clear();
    }
    EXPECT_EQ(usb.violations(), 0);
}

}  // namespace
}  // namespace tarvolink::link

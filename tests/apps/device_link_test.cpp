// The link as the programs build and use it: the transport the options
// choose, the terminal wiring with and without the command echo, what is told
// about a unit that cannot be opened, the signals and the quiet time.

#include <QTest>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "apps/common/device_link.h"
#include "apps/common/unit_access.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "tests/devicelink/fake_transport.h"

using namespace tarvolink::link;

// QtTest runs each private slot as a test. The slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class DeviceLinkTest : public QObject {
    Q_OBJECT
private slots:
    void optionsChooseTheTransport();
    void echoIsTheProgramsChoice();
    void unitAccessTellsTheMostTellingObstacle_data();
    void unitAccessTellsTheMostTellingObstacle();
    void readerTellsWhyTheUnitCannotBeOpened();
    void linesAreHandedOnButNotAcknowledgementsOrNoise();
    void quietTimeEndsWithAHandedOnLine();
    void dispatchPendingTakesTheBufferThroughTheHooks();
    void readerRunsFromStartToStop();
};

void DeviceLinkTest::optionsChooseTheTransport()
{
    std::string error;
    // The identity=2 fault text gives a virtual unit, and the test expects its transport to report
    // vendor 0xEB03.
    auto virtualLink = createDeviceLink({true, "identity=2"}, error);
    QVERIFY(virtualLink != nullptr);
    auto* unit = dynamic_cast<VirtualUnit*>(&virtualLink->transport());
    QVERIFY(unit != nullptr);
    QCOMPARE(unit->vendorId(), uint16_t(0xEB03));

    // An empty option set builds a link whose transport is not a VirtualUnit.
    auto usbLink = createDeviceLink({}, error);
    QVERIFY(usbLink != nullptr);
    QVERIFY(dynamic_cast<VirtualUnit*>(&usbLink->transport()) == nullptr);

    // A fault text the virtual unit cannot read makes creation return nullptr. The error is one
    // line, prefixed by the option name.
    QVERIFY(createDeviceLink({true, "slow=soon"}, error) == nullptr);
    QVERIFY(error.starts_with("--virtual-unit: "));
    QVERIFY(error.find('\n') == std::string::npos);
}

void DeviceLinkTest::echoIsTheProgramsChoice()
{
    for (const CommandEcho echo : {CommandEcho::Terminal, CommandEcho::None}) {
        std::string error;
        auto link = createDeviceLink({true, ""}, error, CommsTiming{20, 2000, 50});
        QVERIFY(link != nullptr);
        // The second argument is true only for CommandEcho::None, so the terminal and the link are
        // given the same choice.
        TfrmComms terminal(link->usb(), echo == CommandEcho::None);
        link->attachTerminal(terminal, echo);
        link->start();
        // The reader connects on its own; the test waits up to 3000 ms for it.
        QVERIFY(pumpWaitUntil(3000, [&] { return link->isConnected(); }));
        const AckWait answer = sendAndWait(link->port(), "AT", 200);
        QVERIFY(acceptedAfter(answer, link->port()));
        // With Terminal echo the sent command appears as "->AT" before the unit's OK; with None
        // only the OK is shown.
        QCOMPARE(terminal.text(), echo == CommandEcho::Terminal ? QString("->AT\nOK") : QString("OK"));
    }
}

using DeviceChecks = QList<QPair<int, OpenCheck>>;  // (identity: 0, 1, or 2 for another device, check)

// Each row pairs the devices listed on the fake bus with the OpenCheck that unitAccess must
// report. Identity 2 devices never count, and with no unit listed the answer is Openable. Among
// units, NoPermission outranks Busy, which outranks Failed, whatever the listing order.
void DeviceLinkTest::unitAccessTellsTheMostTellingObstacle_data()
{
    QTest::addColumn<DeviceChecks>("devices");
    QTest::addColumn<OpenCheck>("told");
    QTest::newRow("nothing listed") << DeviceChecks{} << OpenCheck::Openable;
    QTest::newRow("only other devices") << DeviceChecks{{2, OpenCheck::NoPermission}} << OpenCheck::Openable;
    QTest::newRow("a unit that opens") << DeviceChecks{{0, OpenCheck::Openable}} << OpenCheck::Openable;
    QTest::newRow("no permission") << DeviceChecks{{0, OpenCheck::NoPermission}} << OpenCheck::NoPermission;
    QTest::newRow("busy, second identity")
        << DeviceChecks{{2, OpenCheck::Failed}, {1, OpenCheck::Busy}} << OpenCheck::Busy;
    QTest::newRow("fails otherwise") << DeviceChecks{{1, OpenCheck::Failed}} << OpenCheck::Failed;
    QTest::newRow("permission before busy")
        << DeviceChecks{{0, OpenCheck::Busy}, {1, OpenCheck::NoPermission}} << OpenCheck::NoPermission;
    QTest::newRow("busy before failed") << DeviceChecks{{1, OpenCheck::Failed}, {0, OpenCheck::Busy}}
                                        << OpenCheck::Busy;
}

void DeviceLinkTest::unitAccessTellsTheMostTellingObstacle()
{
    QFETCH(DeviceChecks, devices);
    QFETCH(OpenCheck, told);
    testing::FakeTransport fake;
    // Each fake device takes the next bus address, starting at 2, so no two entries share one.
    uint8_t address = 2;
    for (const auto& [identity, check] : devices) {
        testing::FakeDevice device;
        // Identities 0 and 1 index kUnitIdentities for a unit's vendor and product ids. Identity 2
        // gets ids of another device.
        device.entry = identity < 2
                           ? testing::entry(address++, static_cast<uint16_t>(kUnitIdentities[identity].vendorId),
                                            static_cast<uint16_t>(kUnitIdentities[identity].productId))
                           : testing::entry(address++, 0x1234, 0x5678);
        device.check = check;
        fake.devices.push_back(device);
    }
    QCOMPARE(unitAccess(fake), told);
}

void DeviceLinkTest::readerTellsWhyTheUnitCannotBeOpened()
{
    // The link the programs build: its reader asks after a failed open, and
    // tells while no unit is connected. The connection state is told every
    // turn, a change or not: the windows keep the last one themselves.
    std::string error;
    // The "busy" fault makes opening the virtual unit fail with Busy until setFaults clears it
    // below.
    auto link = createDeviceLink({true, "busy"}, error, CommsTiming{20, 2000, 50});
    QVERIFY(link != nullptr);
    std::vector<OpenCheck> told;
    std::vector<bool> connection;
    QObject::connect(link.get(), &DeviceLink::unitAccessChanged, [&](OpenCheck access) { told.push_back(access); });
    QObject::connect(link.get(), &DeviceLink::connectionChanged,
                     [&](bool connected) { connection.push_back(connected); });
    link->start();
    QVERIFY(pumpWaitUntil(3000, [&] { return !told.empty() && told.back() == OpenCheck::Busy; }));
    // The first report comes before any attempt, so it is Openable. The wait above ends only once
    // Busy has been told.
    QCOMPARE(told.front(), OpenCheck::Openable);  // before the first attempt

    // Clearing the faults lets the next open attempt succeed.
    dynamic_cast<VirtualUnit&>(link->transport()).setFaults({});
    QVERIFY(pumpWaitUntil(3000, [&] { return link->isConnected(); }));
    const size_t whileSearching = told.size();
    pumpWait(200);
    QCOMPARE(told.size(), whileSearching);  // connected: nothing to tell
    // Each access report made while searching came with a false connection state, so the count of
    // false equals the count of reports.
    QCOMPARE(static_cast<size_t>(std::count(connection.begin(), connection.end(), false)), whileSearching);
    // Once connected, true is told every turn, at least three times here. is_sorted proves that
    // every false comes before every true.
    QVERIFY(std::count(connection.begin(), connection.end(), true) >= 3);
    QVERIFY(std::is_sorted(connection.begin(), connection.end()));
}

void DeviceLinkTest::linesAreHandedOnButNotAcknowledgementsOrNoise()
{
    // receive() takes one line already split out, as the reader would hand it on.
    DeviceLink link(std::make_unique<testing::FakeTransport>());
    std::vector<std::string> handed;
    std::vector<std::string> arrived;
    QObject::connect(&link, &DeviceLink::lineReceived, [&](std::string_view line) { handed.emplace_back(line); });
    QObject::connect(&link, &DeviceLink::lineArrived, [&](std::string_view line) { arrived.emplace_back(line); });
    // lineArrived gets all seven lines unchanged. lineReceived skips OK and ERROR, which set the
    // port's flags instead. It also skips the empty line and the lines led by the bytes 0x85 and
    // 0x01.
    const std::vector<std::string> lines{"+STATS,1", "OK", "\x85+STATS,2", "ERROR", "", "\x01x", "~debug"};
    for (const std::string& line : lines)
        link.receive(line);
    QCOMPARE(arrived, lines);
    QCOMPARE(handed, (std::vector<std::string>{"+STATS,1", "~debug"}));
    QVERIFY(link.port().okFlag());
    QVERIFY(link.port().errorFlag());
    // clearFlags resets both flags, after which answered() is false.
    link.port().clearFlags();
    QVERIFY(!link.port().answered());
}

void DeviceLinkTest::quietTimeEndsWithAHandedOnLine()
{
    DeviceLink link(std::make_unique<testing::FakeTransport>());
    int64_t now = 1000;
    // The injected clock returns now, so the test moves time by hand.
    link.setClock([&] { return now; });
    QCOMPARE(link.quietMs(), 0);
    struct Case {
        const char* line;
        int64_t before;  // ms passed before the line
        int quiet;       // quietMs right after it
    };
    // Acknowledgements and noise leave the quiet time running.
    for (const Case& c : {Case{"+STATS,1", 700, 0}, Case{"OK", 300, 300}, Case{"\x85+STATS", 200, 500},
                          Case{"ERROR", 100, 600}, Case{"", 50, 650}, Case{"~12:00", 50, 0}}) {
        now += c.before;
        link.receive(c.line);
        QVERIFY2(link.quietMs() == c.quiet, c.line);
    }
    // Months of silence do not wrap.
    now += int64_t{1} << 40;
    // 2^40 ms is far beyond what an int holds, so quietMs clamps at the int maximum.
    QCOMPARE(link.quietMs(), std::numeric_limits<int>::max());
}

void DeviceLinkTest::dispatchPendingTakesTheBufferThroughTheHooks()
{
    DeviceLink link(std::make_unique<testing::FakeTransport>());
    std::vector<std::string> shown;
    std::vector<std::string> handed;
    std::vector<bool> connection;
    link.setMessageShower([&](std::string_view text) { shown.emplace_back(text); });
    QObject::connect(&link, &DeviceLink::lineReceived, [&](std::string_view line) { handed.emplace_back(line); });
    QObject::connect(&link, &DeviceLink::connectionChanged, [&](bool connected) { connection.push_back(connected); });
    // The bytes go straight into the receive channel of the link's buffer. The last line, "+C",
    // has no terminator yet.
    for (const char c : std::string_view("+A\r\nERROR CHARGE BATTERY\r\n+B\r\n+C"))
        link.buffer().putByte(TfrmUSB::kReceiveChannel, static_cast<uint8_t>(c));
    // Only complete lines come out. The battery line is not handed on: it reports the connection
    // as false once, shows kChargeBatteryMessage and sets the error flag.
    link.dispatchPending();
    QCOMPARE(connection, std::vector<bool>{false});
    QCOMPARE(shown, std::vector<std::string>{std::string(kChargeBatteryMessage)});
    QCOMPARE(handed, (std::vector<std::string>{"+A", "+B"}));  // "+C" is not complete yet
    QVERIFY(link.port().errorFlag());

    // Without a shower the message is not shown at all.
    link.setMessageShower({});
    // The leading CR LF completes the "+C" left in the buffer, so "+C" is handed on this time.
    for (const char c : std::string_view("\r\nERROR CHARGE BATTERY\r\n"))
        link.buffer().putByte(TfrmUSB::kReceiveChannel, static_cast<uint8_t>(c));
    link.dispatchPending();
    // With the shower cleared, the second battery line adds nothing to what is shown.
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(handed, (std::vector<std::string>{"+A", "+B", "+C"}));
}

void DeviceLinkTest::readerRunsFromStartToStop()
{
    // The fake is set up before it is moved into the link, which then owns it.
    auto unit = std::make_unique<testing::FakeTransport>(0x16D0, 0x06AF);
    unit->readWaits = true;
    unit->logging = false;
    DeviceLink link(std::move(unit), CommsTiming{20, 2000, 50});
    QVERIFY(!link.isReaderRunning());
    link.start();
    QVERIFY(link.isReaderRunning());
    QVERIFY(pumpWaitUntil(3000, [&] { return link.isConnected(); }));
    // stop() returns true and leaves the reader no longer running.
    QVERIFY(link.stop());
    QVERIFY(!link.isReaderRunning());
}

QTEST_MAIN(DeviceLinkTest)
#include "device_link_test.moc"

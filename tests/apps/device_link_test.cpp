// The shared start-up code: the transport the options choose, the terminal
// wiring with and without the command echo, and what is told about a unit
// that cannot be opened.

#include <QTest>

#include "apps/common/device_link.h"
#include "apps/common/unit_access.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "tests/devicelink/fake_transport.h"

using namespace tarvolink::link;

class DeviceLinkTest : public QObject {
    Q_OBJECT
private slots:
    void optionsChooseTheTransport();
    void echoIsTheProgramsChoice();
    void unitAccessTellsTheMostTellingObstacle_data();
    void unitAccessTellsTheMostTellingObstacle();
    void readerTellsWhyTheUnitCannotBeOpened();
};

void DeviceLinkTest::optionsChooseTheTransport()
{
    std::string error;
    auto virtualLink = DeviceLink::create({true, "identity=2"}, error);
    QVERIFY(virtualLink != nullptr);
    auto* unit = dynamic_cast<VirtualUnit*>(&virtualLink->transport());
    QVERIFY(unit != nullptr);
    QCOMPARE(unit->vendorId(), uint16_t(0xEB03));

    auto usbLink = DeviceLink::create({}, error);
    QVERIFY(usbLink != nullptr);
    QVERIFY(dynamic_cast<VirtualUnit*>(&usbLink->transport()) == nullptr);

    QVERIFY(DeviceLink::create({true, "slow=soon"}, error) == nullptr);
    QVERIFY(error.starts_with("--virtual-unit: "));
    QVERIFY(error.find('\n') == std::string::npos);
}

void DeviceLinkTest::echoIsTheProgramsChoice()
{
    for (const CommandEcho echo : {CommandEcho::Terminal, CommandEcho::None}) {
        std::string error;
        auto link = DeviceLink::create({true, ""}, error, CommsTiming{20, 2000, 50});
        QVERIFY(link != nullptr);
        TfrmComms terminal(link->comms(), link->usb(), echo == CommandEcho::None);
        link->attachTerminal(terminal, echo);
        link->start();
        QVERIFY(pumpWaitUntil(3000, [&] { return link->usb().isConnected() != 0; }));
        QCOMPARE(sendAndWait(link->comms(), link->usb(), "AT", 200), AckResult::Ok);
        QCOMPARE(terminal.text(), echo == CommandEcho::Terminal ? QString("->AT\nOK") : QString("OK"));
    }
}

using DeviceChecks = QList<QPair<int, OpenCheck>>;  // (identity: 0, 1, or 2 for another device, check)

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
    uint8_t address = 2;
    for (const auto& [identity, check] : devices) {
        testing::FakeDevice device;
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
    // tells while no unit is connected.
    std::string error;
    auto link = DeviceLink::create({true, "busy"}, error, CommsTiming{20, 2000, 50});
    QVERIFY(link != nullptr);
    std::vector<OpenCheck> told;
    link->comms().setUnitAccess = [&](OpenCheck access) { told.push_back(access); };
    link->start();
    QVERIFY(pumpWaitUntil(3000, [&] { return !told.empty() && told.back() == OpenCheck::Busy; }));
    QCOMPARE(told.front(), OpenCheck::Openable);  // before the first attempt

    dynamic_cast<VirtualUnit&>(link->transport()).setFaults({});
    QVERIFY(pumpWaitUntil(3000, [&] { return link->usb().isConnected() != 0; }));
    const size_t whileSearching = told.size();
    pumpWait(200);
    QCOMPARE(told.size(), whileSearching);  // connected: nothing to tell
}

QTEST_MAIN(DeviceLinkTest)
#include "device_link_test.moc"

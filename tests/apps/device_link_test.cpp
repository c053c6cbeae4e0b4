// The shared start-up code: the transport the options choose, and the
// terminal wiring with and without the command echo.

#include <QTest>

#include "apps/common/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"

using namespace tarvolink::link;

class DeviceLinkTest : public QObject {
    Q_OBJECT
private slots:
    void optionsChooseTheTransport();
    void echoIsTheProgramsChoice();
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

QTEST_MAIN(DeviceLinkTest)
#include "device_link_test.moc"

// The console over the real libusb path, against a unit on an emulated USB
// bus (umockdev, through run_with_units.py): found, queried, polled, shown
// with the password masked, lost and found again.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "console_fixture.h"
#include "devicelink/qt/pump_wait.h"
#include "tests/devicelink/libusb/unit_control.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using tarvolink::link::pumpWaitUntil;
using tarvolink::link::testing::UnitControl;

class ConsoleLibusbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void connectQueryPollAndReplug();
};

// The bus is reset, one unit named u is added, and replies are scripted for the version, status
// and GPRS queries before the console is built, so the first queries already have answers waiting;
// without the emulated bus the test is skipped rather than failed.
void ConsoleLibusbTest::connectQueryPollAndReplug()
{
    UnitControl bus;
    if (!bus.available())
        QSKIP("needs the emulated bus: run through run_with_units.py");
    QCOMPARE(bus.request("reset"), std::string());
    QCOMPARE(bus.add("u", 1, 2, 0x16D0, 0x06AF), std::string("/dev/bus/usb/001/002"));
    bus.script("u", "ATI", "+INFO:Version:3.05\r\n+INFO:ID:358811047623914\r\nOK\r\n");
    bus.script(
        "u", "AT+STATS",
        "+STATS,0,0,1,4.1,0.00,4.15,12.6,16,6,3,12,9,1,130,-1,58.377600,26.729000,In trip,42,093005,1\r\nOK\r\n");
    bus.script("u", "AT+GPRS?", "+GPRS,internet,me,s3cret\r\nOK\r\n");

    // The fourth argument selects the real USB transport, so f.unit stays null and what the unit
    // received is read from the bus with lines() instead.
    ConsoleFixture f({}, std::nullopt, {}, true);
    TfrmMain& m = f.main();
    f.app->start();
    // Each of the three boxes is filled from a different scripted reply, so all three having text
    // means the version, status and GPRS answers all reached the screen.
    QVERIFY(pumpWaitUntil(8000, [&] {
        return !child<QLineEdit>(m, "edtVersion")->text().isEmpty() &&
               !child<QLineEdit>(m, "edt_volt_battery")->text().isEmpty() &&
               !child<QLineEdit>(m, "edtAPN")->text().isEmpty();
    }));
    QCOMPARE(child<QLineEdit>(m, "edtVersion")->text(), QString("3.05"));
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString("4.15 V (99%)"));
    // The password from the GPRS reply appears in its own box, but the terminal text must not
    // contain it.
    QCOMPARE(child<QLineEdit>(m, "edtAPN_password")->text(), QString("s3cret"));
    QVERIFY(!f.app->frmComms().text().contains("s3cret"));

    // The unit's received lines in order: two ATI queries open the session and index 11 must be
    // the ignition query, which fixes the order of the connect sequence.
    std::vector<std::string> lines = bus.lines("u");
    QVERIFY(lines.size() >= 12);
    QCOMPARE(lines[0], std::string("ATI"));
    QCOMPARE(lines[1], std::string("ATI"));
    QCOMPARE(lines[11], std::string("AT+IGNITION?"));
    // The poll keeps asking.
    QVERIFY(pumpWaitUntil(4000, [&] { return bus.lines("u").size() >= 14; }));

    // After replugging, the check expects ATI at index 0 of lines(), which relies on the unit's
    // recorded lines being cleared while it is unplugged.
    QCOMPARE(bus.request("unplug u"), std::string());
    QVERIFY(pumpWaitUntil(8000, [&] { return child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(!child<QPushButton>(m, "btnSaveSettings")->isEnabled());
    QCOMPARE(bus.request("clear u"), std::string());
    QCOMPARE(bus.request("plug u"), std::string());
    QVERIFY(pumpWaitUntil(8000, [&] { return !child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(pumpWaitUntil(4000, [&] { return bus.lines("u").size() >= 2; }));
    QCOMPARE(bus.lines("u")[0], std::string("ATI"));
}

QTEST_MAIN(ConsoleLibusbTest)
#include "console_libusb_test.moc"

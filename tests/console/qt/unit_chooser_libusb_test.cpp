// The console's unit chooser over the real libusb path, built as
// TarvolinkTrack builds it (the unit source's pinned bus and its listing),
// against two units on an emulated USB bus (umockdev, through
// run_with_units.py): the units named by bus:address, a choice, an unplug
// that opens no other unit, a replug at the same address.

#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "apps/common/device_link.h"
#include "apps/common/unit_source.h"
#include "console_fixture.h"
#include "devicelink/core/unit_choice.h"
#include "devicelink/libusb/libusb_transport.h"
#include "devicelink/qt/pump_wait.h"
#include "tests/devicelink/libusb/unit_control.h"
#include "tests/devicelink/qt/several_units.h"

using namespace tarvolink;
using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using link::pumpWait;
using link::pumpWaitUntil;
using link::testing::UnitControl;

class UnitChooserLibusbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void twoUnitsByBusAndAddress();
};

void UnitChooserLibusbTest::twoUnitsByBusAndAddress()
{
    // Without the emulated bus the test is skipped, not failed.
    UnitControl bus;
    if (!bus.available())
        QSKIP("needs the emulated bus: run through run_with_units.py");
    // Each bus request returns an empty string on success.
    QCOMPARE(bus.request("reset"), std::string());
    // Both units are on bus 1 with the same USB IDs, at addresses 2 and 3; each answers ATI with
    // its own ID, which lets the Main tab show which unit is open.
    for (const auto& [name, address, id] : {std::tuple{"a", 2, "358811047623914"}, {"b", 3, "358811047623915"}}) {
        QVERIFY(!bus.add(name, 1, address, 0x16D0, 0x06AF).empty());
        bus.script(name, "ATI", std::string("+INFO:Version:3.05\r\n+INFO:ID:") + id + "\r\nOK\r\n");
    }

    std::unique_ptr<link::UnitSource> source;
    std::string error;
    // The source must be made for the test to go on; its bus transport feeds both the link and the
    // chooser.
    QVERIFY(link::UnitSource::make({false, ""}, source, error) == link::UnitSource::Made::Made);
    std::unique_ptr<link::PinnedTransport> busTransport = source->busTransport();
    // The reference is taken before the transport is moved into the device link, so the chooser
    // can still reach it after the link owns it.
    link::PinnedTransport& pinned = *busTransport;
    auto deviceLink = link::createDeviceLink(std::move(busTransport), quickTiming());
    QTemporaryDir dir;
    ScriptedUser user;
    ConsoleApp app(*deviceLink, dir.filePath("coords.txt"), dir.filePath("Settings.ini"), user.prompts());
    // The listing is read from the source's USB context on every call, so unplugs and replugs show
    // up in the list.
    app.frmMain.attachUnitChooser([&source] { return link::listedUnits(*source->usb()); }, pinned);
    app.start();
    TfrmMain& m = app.frmMain;
    auto* box = child<QComboBox>(m, "cbUnit");
    const auto showsId = [&](const char* id) {
        return pumpWaitUntil(8000, [&] { return child<QLineEdit>(m, "edtSerial")->text() == id; });
    };

    // Units are named bus:address; the first one listed is opened and named in the title.
    QCOMPARE(link::testing::entries(*box), QStringList({"1:2", "1:3"}));
    QVERIFY(showsId("358811047623914"));
    QCOMPARE(m.windowTitle(), QString("Tarvolink Track - 1:2"));

    box->setCurrentIndex(1);
    QVERIFY(showsId("358811047623915"));
    QCOMPARE(m.windowTitle(), QString("Tarvolink Track - 1:3"));

    QCOMPARE(bus.request("unplug b"), std::string());
    QVERIFY(pumpWaitUntil(8000, [&] { return child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(pumpWaitUntil(3000, [&] { return box->currentText() == "1:3 (unplugged)"; }));
    // Unit a's recorded lines are cleared, then the test waits; with a still empty afterwards, the
    // unplug of b did not make the console open a.
    QCOMPARE(bus.request("clear a"), std::string());
    pumpWait(1500);
    QVERIFY(bus.lines("a").empty());
    QCOMPARE(m.windowTitle(), QString("Tarvolink Track - 1:3"));

    // Clearing b before the replug means any lines seen afterwards come from the new connection.
    QCOMPARE(bus.request("clear b"), std::string());
    QCOMPARE(bus.request("plug b"), std::string());
    QVERIFY(pumpWaitUntil(8000, [&] { return !child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(pumpWaitUntil(4000, [&] { return !bus.lines("b").empty(); }));
    QVERIFY(pumpWaitUntil(3000, [&] { return box->currentText() == "1:3"; }));
    // After the replug at the same address, the list is back to the same two entries with no extra
    // one.
    QCOMPARE(link::testing::entries(*box), QStringList({"1:2", "1:3"}));
}

QTEST_MAIN(UnitChooserLibusbTest)
#include "unit_chooser_libusb_test.moc"

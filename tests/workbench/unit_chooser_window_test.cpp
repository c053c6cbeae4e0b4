// The workbench with several virtual units on its link: the unit chooser in
// the status bar, the chosen unit named in the title, the link held to the
// chosen unit through a choice, an unplug and a replug.

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <memory>

#include "devicelink/qt/frm_comms.h"
#include "tests/devicelink/qt/several_units.h"
#include "window_controls.h"
#include "workbench/frm_main.h"

using namespace tarvolink;
using link::pumpWait;
using link::pumpWaitUntil;
using workbench::TfrmMain;
using workbench::testing::control;

namespace {

constexpr int kWaitMs = 5000;

// The workbench as TarvolinkControl builds it over the units.
struct Workbench {
    explicit Workbench(const char* units) : f(units), terminal(f.link->usb(), false)
    {
        f.link->attachTerminal(terminal, link::CommandEcho::Terminal);
        window.attachLink(*f.link, terminal);
        window.attachUnitChooser(f.listing(), *f.pinned);
        window.show();
        f.link->start();
    }
    ~Workbench() { (void)f.link->stop(); }

    QComboBox* chooser() { return control<QComboBox>(window, "cbUnit"); }
    bool connected(bool yes)
    {
        return pumpWaitUntil(kWaitMs, [&] {
            return (control<QLabel>(window, "statusPanel1")->text() == "USB Connected") == yes;
        });
    }

    link::testing::SeveralUnits f;
    link::TfrmComms terminal;
    TfrmMain window;
};

}  // namespace

class UnitChooserWindowTest : public QObject {
    Q_OBJECT
private slots:
    void threeUnitsChooseUnplugAndReplug();
    void oneUnitShowsNoChooser();
};

void UnitChooserWindowTest::threeUnitsChooseUnplugAndReplug()
{
    Workbench w("count=3");
    auto& f = w.f;
    QComboBox* box = w.chooser();
    QVERIFY(box->isVisible());
    QCOMPARE(tarvolink::link::testing::entries(*box), QStringList({f.deviceId(0), f.deviceId(1), f.deviceId(2)}));
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(w.connected(true));
    QVERIFY(f.answersAs(0));
    QCOMPARE(w.window.windowTitle(), "Tarvolink Control - " + f.deviceId(0));

    box->setCurrentIndex(2);
    QVERIFY(f.answersAs(2));
    QCOMPARE(w.window.windowTitle(), "Tarvolink Control - " + f.deviceId(2));
    QVERIFY(w.window.openDocumentFile(TARVOLINK_EXAMPLES_DIR "/flash_led.txt"));
    QCOMPARE(w.window.windowTitle(), "flash_led.txt - Tarvolink Control - " + f.deviceId(2));

    // Unplugged: the choice and the title stay, the link waits for it.
    f.units->unit(2).unplug();
    box->findChild<QObject*>("tmrUnitList")->setProperty("interval", 50);
    QVERIFY(w.connected(false));
    QTRY_COMPARE(box->currentText(), f.deviceId(2) + " (unplugged)");
    QCOMPARE(box->count(), 3);
    QCOMPARE(w.window.windowTitle(), "flash_led.txt - Tarvolink Control - " + f.deviceId(2));
    const size_t taken0 = f.linesTaken(0);
    const size_t taken1 = f.linesTaken(1);
    pumpWait(800);  // many reader turns and listings
    QVERIFY(!f.link->isConnected());
    QCOMPARE(f.linesTaken(0), taken0);
    QCOMPARE(f.linesTaken(1), taken1);

    // Back at another address: the same unit, reconnected.
    const uint8_t before = f.pinned->pinned()->address;
    f.units->unit(2).plug();
    QVERIFY(w.connected(true));
    QVERIFY(f.answersAs(2));
    QVERIFY(f.pinned->pinned()->address != before);
    QCOMPARE(box->currentText(), f.deviceId(2));
    QCOMPARE(w.window.windowTitle(), "flash_led.txt - Tarvolink Control - " + f.deviceId(2));
}

void UnitChooserWindowTest::oneUnitShowsNoChooser()
{
    Workbench w("count=1");
    QVERIFY(w.connected(true));
    QVERIFY(w.f.answersAs(0));
    QVERIFY(!w.chooser()->isVisible());
    QCOMPARE(w.window.windowTitle(), QString("Tarvolink Control"));
}

QTEST_MAIN(UnitChooserWindowTest)
#include "unit_chooser_window_test.moc"

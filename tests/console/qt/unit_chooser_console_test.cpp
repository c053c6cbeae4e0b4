// The console with several virtual units on its link: the unit chooser beside
// the search panel, the chosen unit named in the title and in the Main tab,
// the link held to the chosen unit through a choice, an unplug and a replug.

#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "console_fixture.h"
#include "tests/devicelink/qt/several_units.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using tarvolink::link::pumpWait;
using tarvolink::link::pumpWaitUntil;
using tarvolink::link::testing::SeveralUnits;

namespace {

constexpr int kWaitMs = 5000;

// The console as TarvolinkTrack builds it over the units.
struct Console {
    explicit Console(const char* units)
        : f(units), app(*f.link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"), user.prompts())
    {
        app.frmMain.attachUnitChooser(f.listing(), *f.pinned);
        app.start();
    }

    QComboBox* chooser() { return child<QComboBox>(app.frmMain, "cbUnit"); }
    bool searching(bool yes)
    {
        return pumpWaitUntil(kWaitMs, [&] { return child<QWidget>(app.frmMain, "panelStatus")->isVisible() == yes; });
    }
    // The Main tab's device ID, as the console asks for it on connecting.
    bool showsDeviceId(size_t k)
    {
        return pumpWaitUntil(kWaitMs,
                             [&] { return child<QLineEdit>(app.frmMain, "edtSerial")->text() == f.deviceId(k); });
    }

    QTemporaryDir dir;
    ScriptedUser user;
    SeveralUnits f;
    ConsoleApp app;
};

}  // namespace

class UnitChooserConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void threeUnitsChooseUnplugAndReplug();
    void oneUnitShowsNoChooser();
};

void UnitChooserConsoleTest::threeUnitsChooseUnplugAndReplug()
{
    Console c("count=3");
    auto& f = c.f;
    QComboBox* box = c.chooser();
    QVERIFY(box->isVisible());
    QCOMPARE(tarvolink::link::testing::entries(*box), QStringList({f.deviceId(0), f.deviceId(1), f.deviceId(2)}));
    QVERIFY(c.searching(false));
    QVERIFY(box->isVisible());  // still there to choose another
    QVERIFY(c.showsDeviceId(0));
    QCOMPARE(c.app.frmMain.windowTitle(), "Tarvolink Track - " + f.deviceId(0));

    box->setCurrentIndex(2);
    QVERIFY(c.showsDeviceId(2));
    QVERIFY(f.answersAs(2));
    QCOMPARE(c.app.frmMain.windowTitle(), "Tarvolink Track - " + f.deviceId(2));

    // Unplugged: the choice and the title stay, the console searches for it.
    f.units->unit(2).unplug();
    box->findChild<QObject*>("tmrUnitList")->setProperty("interval", 50);
    QVERIFY(c.searching(true));
    QTRY_COMPARE(box->currentText(), f.deviceId(2) + " (unplugged)");
    QCOMPARE(c.app.frmMain.windowTitle(), "Tarvolink Track - " + f.deviceId(2));
    const size_t taken0 = f.linesTaken(0);
    const size_t taken1 = f.linesTaken(1);
    pumpWait(800);  // many reader turns, listings and poll ticks
    QVERIFY(!f.link->isConnected());
    QVERIFY(child<QWidget>(c.app.frmMain, "panelStatus")->isVisible());
    QCOMPARE(f.linesTaken(0), taken0);
    QCOMPARE(f.linesTaken(1), taken1);

    // Back at another address: the same unit, reconnected.
    const size_t taken2 = f.linesTaken(2);
    f.units->unit(2).plug();
    QVERIFY(c.searching(false));
    QVERIFY(f.answersAs(2));
    QVERIFY(f.linesTaken(2) > taken2);
    QCOMPARE(box->currentText(), f.deviceId(2));
    QCOMPARE(c.app.frmMain.windowTitle(), "Tarvolink Track - " + f.deviceId(2));
}

void UnitChooserConsoleTest::oneUnitShowsNoChooser()
{
    Console c("count=1");
    QVERIFY(c.searching(false));
    QVERIFY(c.showsDeviceId(0));
    QVERIFY(!c.chooser()->isVisible());
    QCOMPARE(c.app.frmMain.windowTitle(), QString("Tarvolink Track"));
}

QTEST_MAIN(UnitChooserConsoleTest)
#include "unit_chooser_console_test.moc"

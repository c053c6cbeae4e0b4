// The console's life around the unit: a unit that is there but cannot be
// opened is told in the search panel with what to do, and closing the main
// window ends the program whatever else is open, with the reader stopped
// and the unit let go.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "console_fixture.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "upgrade/frm_upgrade.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using tarvolink::link::pumpWaitUntil;

namespace {

constexpr int kWaitMs = 5000;
const QString kSearching = "Searching for USB device...";

}  // namespace

class ConsoleLifecycleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void searchPanelTellsWhyTheUnitCannotBeOpened_data();
    void searchPanelTellsWhyTheUnitCannotBeOpened();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();
};

void ConsoleLifecycleTest::searchPanelTellsWhyTheUnitCannotBeOpened_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("no permission") << "noaccess"
                                   << QStringList{"no permission", "60-tarvolink.rules", "udevadm control --reload",
                                                  "replug"};
    QTest::newRow("held by another program") << "busy" << QStringList{"another program", "Close that program"};
    QTest::newRow("fails to open") << "openfail" << QStringList{"cannot be opened", "Replug"};
}

void ConsoleLifecycleTest::searchPanelTellsWhyTheUnitCannotBeOpened()
{
    QFETCH(QString, faults);
    QFETCH(QStringList, told);
    ConsoleFixture f({}, std::nullopt, faults.toStdString());
    TfrmMain& m = f.main();
    m.show();
    QCOMPARE(child<QLabel>(m, "lblStatus")->text(), kSearching);
    f.link->start();

    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QLabel>(m, "lblStatus")->text() != kSearching; }));
    for (const QString& part : told)
        QVERIFY2(child<QLabel>(m, "lblStatus")->text().contains(part, Qt::CaseInsensitive),
                 qPrintable(child<QLabel>(m, "lblStatus")->text()));
    QVERIFY(child<QWidget>(m, "panelStatus")->isVisible());
    QVERIFY(!child<QPushButton>(m, "btnReboot")->isEnabled());
    QCOMPARE(f.link->isConnected(), false);
    // Still searching: the sweep goes on.
    const int sweep = child<QProgressBar>(m, "pbarSearch")->value();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QProgressBar>(m, "pbarSearch")->value() != sweep; }));

    // The obstacle goes: the unit is opened and the panel goes with it.
    f.unit->setFaults({});
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(child<QPushButton>(m, "btnReboot")->isEnabled());

    // Gone from the bus: searching again, without the old advice.
    f.unit->unplug();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QLabel>(m, "lblStatus")->text() == kSearching; }));
}

void ConsoleLifecycleTest::closingTheMainWindowEndsTheProgram_data()
{
    // The window left open when the main window is closed.
    QTest::addColumn<QString>("open");
    QTest::newRow("debug terminal") << "terminal";
    QTest::newRow("upgrade window") << "upgrade";
    QTest::newRow("nothing else") << "";
}

void ConsoleLifecycleTest::closingTheMainWindowEndsTheProgram()
{
    QFETCH(QString, open);
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(f.link->isReaderRunning());
    if (open == "terminal") {
        QTest::keyClick(child<QLineEdit>(m, "edtVersion"), 'D');
        QVERIFY(f.app->frmComms().isVisible());
    } else if (open == "upgrade") {
        f.app->frmUpgrade().show();
        QVERIFY(f.app->frmUpgrade().isVisible());
    }

    // The user closes the main window; the program must end by itself.
    QTimer::singleShot(50, &m, [&m] { m.close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    watchdog.start(kWaitMs);
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!f.link->isReaderRunning());
    QCOMPARE(f.link->isConnected(), false);
    QVERIFY(!f.app->frmComms().isVisible());
    QVERIFY(!f.app->frmUpgrade().isVisible());
}

QTEST_MAIN(ConsoleLifecycleTest)
#include "console_lifecycle_test.moc"

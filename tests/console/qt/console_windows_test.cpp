// The console's windows with the reader not running: replies are handed to
// handleLine, the commands are read off the debug terminal's "->" lines, and
// the user's answers are scripted.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrlQuery>
#include <QValueAxis>

#include "console/qt/settings_tab.h"
#include "console/qt/status_chart.h"
#include "console/qt/trips_tab.h"
#include "console_fixture.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "upgrade/frm_upgrade.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using tarvolink::link::pumpWait;

namespace {

constexpr const char* kStats =
    "+STATS,0,0,1,4.1,0.00,4.15,12.6,16,6,3,12,9,1,130,-1,58.377600,26.729000,In trip,42,093005,1";

// Builds one "+TRIPS" reply for record index. The grid assertions read 62 as "62 Km/h" and 3.9 as
// "3.9 Km". arg(start, end) fills %2 and %3 in a single pass, so start and end go in as raw text.
// Callers use this to pass broken coordinates such as "," or text holding "&" and "#".
QString trip(int index, const QString& start = "58.377600,26.729000", const QString& end = "58.365420,26.694130")
{
    return QString("+TRIPS,%1,07/12/26,07:42,07:58,%2,%3,3.9,62").arg(index).arg(start, end);
}

// Hands a reply straight to handleLine without going through the link's receive, so the quiet-time
// clock is not touched. Tests that depend on quiet time call f.link->receive instead. The
// string_view points into bytes, which lives until the call returns.
void feed(TfrmMain& main, const QString& line)
{
    const QByteArray bytes = line.toLatin1();
    main.handleLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Reads the display text of one trip grid cell through the model, so hidden columns such as 7 can
// be read too.
QString cell(TfrmMain& main, int gridRow, int column)
{
    const QAbstractItemModel* model = child<QTableView>(main, "sgridTrips")->model();
    return model->data(model->index(gridRow, column)).toString();
}

// Returns the cell centre in viewport coordinates, which is the frame QTest mouse events sent to
// the viewport expect.
QPoint cellCentre(TfrmMain& main, int gridRow, int column)
{
    return child<QTableView>(main, "sgridTrips")
        ->visualRect(child<QTableView>(main, "sgridTrips")->model()->index(gridRow, column))
        .center();
}

// A press on a trip grid cell: whether the coordinate menu opened for it (it
// is closed again before the release).
bool pressCell(TfrmMain& m, Qt::MouseButton button, int gridRow, int column)
{
    // Events go to the viewport rather than to the table, because the viewport is the widget that
    // receives mouse presses on cells.
    QWidget* viewport = child<QTableView>(m, "sgridTrips")->viewport();
    auto* menu = child<QMenu>(m, "pmenuCoordinate");
    const QPoint at = cellCentre(m, gridRow, column);
    QTest::mousePress(viewport, button, {}, at);
    // Visibility is read between press and release. A menu that opened only on release would read
    // as false here.
    const bool opened = menu->isVisible();
    // Hiding the menu here keeps it from staying open into the next press or test.
    menu->hide();
    QTest::mouseRelease(viewport, button, {}, at);
    return opened;
}

// These are the controls that need a connected unit. The tests check that every one is disabled
// while searching and enabled after setConnected(1). The group box is cast so the list holds a
// single element type.
QList<QWidget*> unitButtons(TfrmMain& m)
{
    return {child<QPushButton>(m, "btnReboot"),       child<QPushButton>(m, "btnUpgrade"),
            child<QPushButton>(m, "btnFactory"),      child<QPushButton>(m, "btnDefaults"),
            child<QPushButton>(m, "btnSaveSettings"), child<QPushButton>(m, "btnNetworkWizard"),
            child<QPushButton>(m, "btnGetTrips"),     child<QPushButton>(m, "btnExcel"),
            child<QPushButton>(m, "btnDeleteAll"),    static_cast<QWidget*>(child<QGroupBox>(m, "gboxMisc"))};
}

}  // namespace

// QtTest runs each private slot as a test in the order declared. A slot ending in _data supplies
// the rows for the test of the same name, and initTestCase runs once before all of them.
class ConsoleWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Test mode points writable standard locations at test folders. The export folder and
        // tracking host that later tests store therefore stay apart from a user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // The organisation and application names scope the default-constructed QSettings used by
        // the export and tracking-host tests.
        QCoreApplication::setOrganizationName("Tarvolink");
        QCoreApplication::setApplicationName("console_windows_test");
    }
    void startsSearchingOnTheMainTab();
    void searchBarSweepsAndWrapsAround();
    void connectingQueriesEverythingAndUnpluggingKeepsTheData();
    void pollAsksOnlyAfterHalfASecondOfQuiet();
    void statusReportFillsTheBoxesAndTheChart();
    void linesThatChangeNothing();
    void chartLeavesGapsAndGivesTheBatteryItsOwnAxis();
    void settingsRepliesFillTheTabAndSaveSendsThemBack();
    void saveRefusesTextThatWouldChangeACommand_data();
    void saveRefusesTextThatWouldChangeACommand();
    void maintenanceAsksFirstAndNoSendsNothing();
    void enterAtAQuestionSaysNo_data();
    void enterAtAQuestionSaysNo();
    void defaultConfigurationUsesTheConfiguredHost();
    void upgradeUnitRunsTheUpgradeCommand();
    void tripRowsFollowTheLastRecordAndShowNames();
    void coordinateMenuOnlyOnPlaceCellsWithTheRightButton();
    void namingRenamingAndRemovingAPlace();
    void mapAddressEncodesTheUnitsText();
    void aRefusedNameIsOfferedAgainAsTyped_data();
    void aRefusedNameIsOfferedAgainAsTyped();
    void tripColumnsTakeTheUsersWidthAndCutTextShowsInATip();
    void stationaryTimeBoxShowsADayInMinutes();
    void exportOffersTheLastFolderAgain();
    void exportWritesTheChosenFormat();
    void exportFailureSaysWhy();
    void mapWithoutABrowserSaysSo();
    void exportTellsWhichTripsTheMapFormatsLeftOut_data();
    void exportTellsWhichTripsTheMapFormatsLeftOut();
    void networkWizardFillsTheSimBoxes();
    void networkWizardWithoutSettingsFile();
    void smsComposerBuildsTheExampleAndMask();
    void capitalDOpensTheTerminalAndQuickSetsThePoll();
};

void ConsoleWindowsTest::startsSearchingOnTheMainTab()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // Selecting the Settings tab before show checks that showing the window brings the main tab
    // back.
    child<QTabWidget>(m, "pageControl")->setCurrentIndex(2);
    m.show();
    QCOMPARE(m.windowTitle(), QString("Tarvolink Track"));
    QCOMPARE(child<QTabWidget>(m, "pageControl")->currentWidget(), child<QWidget>(m, "tabMain"));
    QStringList tabs;
    for (int i = 0; i < child<QTabWidget>(m, "pageControl")->count(); ++i)
        tabs << child<QTabWidget>(m, "pageControl")->tabText(i);
    // These five tab captions, in this order, are what the window presents.
    QCOMPARE(tabs, QStringList({"Main", "Status", "Settings", "Trip Meter", "Map"}));
    QVERIFY(child<QWidget>(m, "panelStatus")->isVisible());
    QCOMPARE(child<QLabel>(m, "lblStatus")->text(), QString("Searching for USB device..."));
    for (QWidget* w : unitButtons(m))
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(!child<QPushButton>(m, "btnDefaults")->isVisible());
    QCOMPARE(child<QLineEdit>(m, "edtAPN_password")->echoMode(), QLineEdit::Password);
    // Columns 7 and 8 stay hidden. Later tests still read column 7 through the model, and it holds
    // the trip start coordinates.
    QVERIFY(child<QTableView>(m, "sgridTrips")->isColumnHidden(7) &&
            child<QTableView>(m, "sgridTrips")->isColumnHidden(8));
    // The grid holds one empty row even before any trip arrives.
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 1);
    // Both timers run from the start: the status poll every 500 ms and the search bar.
    QCOMPARE(child<QTimer>(m, "tmrRefresh")->interval(), 500);
    QVERIFY(child<QTimer>(m, "tmrRefresh")->isActive() && child<QTimer>(m, "timerSearch")->isActive());
    // The coordinates file exists as soon as the window is created, even though no name has been
    // saved yet.
    QVERIFY(QFile::exists(f.coordsPath));  // created empty at start
}

void ConsoleWindowsTest::searchBarSweepsAndWrapsAround()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // 400 search ticks step the bar from 0 to 400, one step per tick.
    for (int i = 0; i < 400; ++i)
        invoke(m, "timerSearchTimer");
    QCOMPARE(child<QProgressBar>(m, "pbarSearch")->value(), 400);
    // Tick 401 wraps the bar back to 0. At 250 ms per tick, one full sweep takes 400 × 250 ms =
    // 100 s.
    invoke(m, "timerSearchTimer");
    QCOMPARE(child<QProgressBar>(m, "pbarSearch")->value(), 0);
    QCOMPARE(child<QTimer>(m, "timerSearch")->interval(), 250);
}

void ConsoleWindowsTest::connectingQueriesEverythingAndUnpluggingKeepsTheData()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    // Connecting sends the twelve queries below, with ATI twice, and hides the search panel.
    m.setConnected(1);
    QCOMPARE(f.sent(), QStringList({"ATI", "ATI", "AT+STATS", "AT+IP?", "AT+LOWPOWER?", "AT+TRACK?", "AT+USSD?",
                                    "AT+GPRS?", "AT+NUM?", "AT+MSG?", "AT+IF?", "AT+IGNITION?"}));
    QVERIFY(!child<QWidget>(m, "panelStatus")->isVisible());
    QVERIFY(!child<QTimer>(m, "timerSearch")->isActive());
    for (QWidget* w : unitButtons(m))
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));

    // A status report first, so there is data on screen that must survive the unplug.
    feed(m, kStats);
    const qsizetype before = f.mark();
    // setConnected with an unchanged state must send nothing; mark() is compared before and after.
    m.setConnected(1);  // the same state again changes nothing
    QCOMPARE(f.mark(), before);

    // Seven ticks move the bar off 0, so the reset to 0 on unplug can actually be observed.
    for (int i = 0; i < 7; ++i)
        invoke(m, "timerSearchTimer");
    m.setConnected(0);
    QVERIFY(child<QWidget>(m, "panelStatus")->isVisible());
    QCOMPARE(child<QProgressBar>(m, "pbarSearch")->value(), 0);
    QVERIFY(child<QTimer>(m, "timerSearch")->isActive());
    for (QWidget* w : unitButtons(m))
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // After unplugging, the last supply voltage still shows.
    QCOMPARE(child<QLineEdit>(m, "edt_volt_external")->text(), QString("12.6 V"));  // the last status stays
}

void ConsoleWindowsTest::pollAsksOnlyAfterHalfASecondOfQuiet()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // setClock swaps in a controllable clock, so quietMs becomes now minus the time of the last
    // line received.
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    // 500 ms of quiet is not enough to ask; 600 ms is. The threshold sits above 500.
    now = 500;
    invoke(m, "tmrRefreshTimer");
    QCOMPARE(f.sent(), QStringList());
    now = 600;
    invoke(m, "tmrRefreshTimer");
    QCOMPARE(f.sent(), QStringList({"AT+STATS"}));
    // After an upgrade: every tick asks until a line comes.
    f.link->receive("~12:00:00");
    m.pollSoon();
    invoke(m, "tmrRefreshTimer");
    invoke(m, "tmrRefreshTimer");
    QCOMPARE(f.sent(), QStringList({"AT+STATS", "AT+STATS", "AT+STATS"}));
    // A further line ends that mode. The next tick asks nothing because quiet time is back at 0,
    // so the count stays at 3.
    f.link->receive("~12:00:01");
    invoke(m, "tmrRefreshTimer");
    QCOMPARE(f.sent().size(), 3);
}

void ConsoleWindowsTest::statusReportFillsTheBoxesAndTheChart()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    now = 900;
    // Going through receive resets quiet time to 0, and also fills the boxes the same way feed
    // does.
    f.link->receive(kStats);
    QCOMPARE(f.link->quietMs(), 0);
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString("4.15 V (99%)"));
    QCOMPARE(child<QLineEdit>(m, "edt_volt_external")->text(), QString("12.6 V"));
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_signal")->text(), QString("-81 dBm (Good)"));
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_status")->text(), QString("Registered"));
    QCOMPARE(child<QLineEdit>(m, "edt_GPS_signal")->text(), QString("3D Fix (9/12 satellites, HDOP=1)"));
    QCOMPARE(child<QLineEdit>(m, "edt_movement")->text(), QString("2 minutes ago"));
    QCOMPARE(child<QLineEdit>(m, "edt_next_gsm_update")->text(), QString("-1 seconds"));
    QCOMPARE(child<QLineEdit>(m, "edt_coordinates")->text(), QString("58.377600 26.729000"));
    QCOMPARE(child<QLineEdit>(m, "edtTripStatus")->text(), QString("In trip"));
    QCOMPARE(child<QLineEdit>(m, "edtSpeed")->text(), QString("42 km/h"));
    QCOMPARE(child<QLineEdit>(m, "edtTime")->text(), QString("09:30:05"));
    // The report is kept in history even while the chart's tab is hidden.
    QCOMPARE(child<StatusChart>(m, "chartStatus")->history().size(), size_t(1));

    // The chart draws once its tab is shown, every report kept so far.
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnPoints(StatusSeries::Supply), 0);
    feed(m, kStats);
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "tabStatus"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Showing the tab draws both kept reports at once: the one from receive and the one from feed.
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnPoints(StatusSeries::Supply), 2);
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnPoints(StatusSeries::Signal), 2);
    feed(m, kStats);
    // With the tab visible, each new report is drawn straight away: 2 + 1 = 3.
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnPoints(StatusSeries::Battery), 3);

    feed(m, "+INFO:Version:3.05");
    feed(m, "+INFO:ID:358811047623914");
    QCOMPARE(child<QLineEdit>(m, "edtVersion")->text(), QString("3.05"));
    QCOMPARE(m.unitVersion(), std::string("3.05"));
    QCOMPARE(child<QLineEdit>(m, "edtSerial")->text(), QString("358811047623914"));

    // clearStatus empties the status boxes but leaves the unit's version and serial.
    m.clearStatus();
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString());
    QCOMPARE(child<QLineEdit>(m, "edtVersion")->text(), QString("3.05"));  // identity stays
}

void ConsoleWindowsTest::chartLeavesGapsAndGivesTheBatteryItsOwnAxis()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "tabStatus"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Signal quality 99 in the middle: the modem had no value.
    const QString noSignal = QString(kStats).replace(",12.6,16,", ",12.6,99,");
    // Sequence good, good, 99, 99, good. The signal series draws 3 points in 2 runs around the
    // gap, while the supply is one unbroken run.
    for (const QString& line : {QString(kStats), QString(kStats), noSignal, noSignal, QString(kStats)})
        feed(m, line);
    // The box still shows the last usable value, because the fifth report was good.
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_signal")->text(), QString("-81 dBm (Good)"));
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnPoints(StatusSeries::Signal), 3);
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnRuns(StatusSeries::Signal), 2);
    QCOMPARE(child<StatusChart>(m, "chartStatus")->drawnRuns(StatusSeries::Supply), 1);
    // A report whose own signal field is 99 shows "unknown".
    feed(m, noSignal);
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_signal")->text(), QString("unknown"));

    // A battery going flat beside a 12.6 V supply spans most of its own axis.
    feed(m, QString(kStats).replace(",4.15,12.6,", ",3.30,12.6,"));
    // Collects the vertical axis of each named series across every chart view inside the status
    // chart.
    QHash<QString, QValueAxis*> vertical;
    for (QChartView* view : child<StatusChart>(m, "chartStatus")->findChildren<QChartView*>())
        for (QAbstractSeries* series : view->chart()->series())
            for (QAbstractAxis* axis : series->attachedAxes())
                if (axis->orientation() == Qt::Vertical && !series->name().isEmpty())
                    vertical[series->name()] = qobject_cast<QValueAxis*>(axis);
    QValueAxis* battery = vertical.value("Battery");
    QVERIFY(battery != nullptr && vertical.value("Supply") != nullptr);
    QVERIFY(battery != vertical.value("Supply"));
    // The 0.85 V drop must fill over half the battery axis, so that axis spans under 1.7 V. An
    // axis shared with the supply would span at least 12.6 − 3.30 = 9.3 V, giving a ratio of about
    // 0.09.
    QVERIFY2((4.15 - 3.30) / (battery->max() - battery->min()) > 0.5,
             qPrintable(QString("%1..%2").arg(battery->min()).arg(battery->max())));
}

void ConsoleWindowsTest::linesThatChangeNothing()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // A full report first, so the later lines can be shown to leave the battery box alone.
    feed(m, kStats);
    // A debug line and an ignored prefix reset the quiet time only; a line
    // starting with a byte above 127 does not even that.
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    // Each of these lines resets quiet time after 700 ms but fills no box. "+INFO:Model" does not
    // set the version either.
    for (const char* line : {"~12:00:00 GPS --", "+IP,track.example.com,80,0", "+INFO:Model:X", "+WHAT,1"}) {
        now += 700;
        QCOMPARE(f.link->quietMs(), 700);
        f.link->receive(line);
        QCOMPARE(f.link->quietMs(), 0);
    }
    now += 700;
    // The leading byte 0x85 makes the whole line be skipped, even though "+STATS" follows. Quiet
    // time stays at 700 and the battery box keeps 4.15 V.
    f.link->receive("\x85+STATS,garbage");
    QCOMPARE(f.link->quietMs(), 700);
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString("4.15 V (99%)"));
    QCOMPARE(child<QLineEdit>(m, "edtVersion")->text(), QString());
    // A cut report fills what it has and leaves the rest.
    feed(m, "+STATS,0,0,1,4.1,0.00,3.7,13.0");
    QCOMPARE(child<QLineEdit>(m, "edt_volt_external")->text(), QString("13.0 V"));
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString("3.7 V (43%)"));
}

void ConsoleWindowsTest::settingsRepliesFillTheTabAndSaveSendsThemBack()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.setConnected(1);
    // 150 s of stationary time shows as "2" minutes. It is sent back as 120, since the minutes are
    // multiplied by 60 again and the extra 30 s is lost.
    feed(m, "+TRACK,21600,30,150,10000,20");
    // LOWPOWER 2 ticks the box, and saving sends it back as 1.
    feed(m, "+LOWPOWER,2");
    // The first ten characters of the received text, 0112260800, become the date and time
    // 01/12/2026 08:00. The rest is the message itself.
    feed(m, "+USSD,*100#,12,0112260800Balance 25.40 EUR");
    feed(m, "+GPRS,internet,user,s3cret");
    // 5 matches no item in the ignition box, so the index is -1, and saving sends AT+IGNITION=-1.
    feed(m, "+IGNITION,5");
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("2"));
    QVERIFY(child<QCheckBox>(m, "chkLowPower")->isChecked());
    QCOMPARE(child<QLineEdit>(m, "edtUSSD")->text(), QString("*100#"));
    QCOMPARE(child<QLineEdit>(m, "edtUSSDinterval")->text(), QString("12"));
    QCOMPARE(child<QLabel>(m, "lblUSSDRx")->text(), QString("USSD received on: 01/12/2026 08:00"));
    QCOMPARE(child<QLineEdit>(m, "edtUSSDRx")->text(), QString("Balance 25.40 EUR"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("internet"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN_password")->text(), QString("s3cret"));
    QCOMPARE(child<QComboBox>(m, "cboxIgnitionDetect")->currentIndex(), -1);

    // A TRACK reply with too few or unparseable fields leaves the stored values as they were.
    feed(m, "+TRACK,1,2,x");  // incomplete: nothing changes
    QCOMPARE(child<SettingsTab>(m, "tabSettings")->trackValues()[0], 21600);

    const qsizetype mark = f.mark();
    QElapsedTimer clock;
    clock.start();
    // The click blocks while saving, at least one second plus a quiet quarter second, as the next
    // comment says.
    click(m, "btnSaveSettings");
    // At least the second of waiting, then a quiet quarter second.
    QVERIFY(clock.elapsed() >= 1000);
    // The status poll may ask in between: the wait handles timer events.
    QStringList saved = f.sent().mid(mark);
    // Polls that slipped in during the waits are dropped, so the list can be compared in order.
    saved.removeAll("AT+STATS");
    // Five set commands, then five queries that read the values back. The password appears as
    // asterisks because the list is read off the terminal's lines.
    QCOMPARE(saved, QStringList({"AT+TRACK=21600,30,120,10000,20", "AT+LOWPOWER=1", "AT+USSD=*100#,12",
                                 "AT+GPRS=internet,user,********", "AT+IGNITION=-1", "AT+LOWPOWER?", "AT+TRACK?",
                                 "AT+USSD?", "AT+GPRS?", "AT+IGNITION?"}));
    QVERIFY(child<QPushButton>(m, "btnSaveSettings")->isEnabled() &&
            child<QPushButton>(m, "btnNetworkWizard")->isEnabled());
    // The debug terminal text never contains the real password.
    QVERIFY(!f.app->frmComms().text().contains("s3cret"));
}

void ConsoleWindowsTest::saveRefusesTextThatWouldChangeACommand_data()
{
    // Each row puts one bad value into one box. A comma, quote or line break would split or add to
    // an AT command line. A stationary time must be a number.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma in the APN") << "edtAPN"
                                      << "internet,evil";
    QTest::newRow("quote in the user") << "edtAPN_username"
                                       << "a\"b";
    QTest::newRow("line feed in the password") << "edtAPN_password"
                                               << "pw\nAT+FACTORY";
    QTest::newRow("carriage return in the USSD") << "edtUSSD"
                                                 << "*100#\rAT+RESET";
    QTest::newRow("comma in the interval") << "edtUSSDinterval"
                                           << "24,1";
    QTest::newRow("stationary time no number") << "cbox_trip_stop_time"
                                               << "five";
    QTest::newRow("stationary time empty") << "cbox_trip_stop_time"
                                           << "";
}

void ConsoleWindowsTest::saveRefusesTextThatWouldChangeACommand()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.setConnected(1);
    // Valid values go in first, so the row's box is the only thing that is wrong.
    child<QComboBox>(m, "cbox_trip_stop_time")->setCurrentText("5");
    child<QLineEdit>(m, "edtUSSDinterval")->setText("24");
    // The box under test is either a line edit or, for the stationary time, a combo box.
    if (auto* edit = m.findChild<QLineEdit*>(box))
        edit->setText(text);
    else
        m.findChild<QComboBox*>(box)->setCurrentText(text);
    const qsizetype mark = f.mark();
    click(m, "btnSaveSettings");
    // Nothing at all is sent: the check runs before the first command goes out.
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.messages.size(), 1);
    // The one message must carry text beyond a bare "Save|" title.
    QVERIFY(f.user.messages[0].size() > QString("Save|").size());
    QVERIFY(child<QPushButton>(m, "btnSaveSettings")->isEnabled() &&
            child<QPushButton>(m, "btnNetworkWizard")->isEnabled());
}

void ConsoleWindowsTest::maintenanceAsksFirstAndNoSendsNothing()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // A clock stuck at 0 keeps quiet time at 0, so no status poll lands between the commands under
    // test.
    f.link->setClock([] { return int64_t{0}; });  // a unit that just spoke: no status poll between the commands
    m.setConnected(1);
    feed(m, trip(0));
    // Three scripted No answers, one for each of the three questions below.
    f.user.yesNo = {false, false, false};
    const qsizetype mark = f.mark();
    click(m, "btnReboot");
    click(m, "btnFactory");
    click(m, "btnDeleteAll");
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.questions,
             QStringList({"Reboot|Reboot unit?", "Reset to Factory|You will lose all your settings!! Are you sure?",
                          "Delete All|Are you sure you want to delete all trips?"}));
    // The trip survives the refused Delete All.
    QCOMPARE(cell(m, 0, 0), QString("07/12/26"));

    click(m, "btnReboot");
    // Reboot now goes through and sends only AT+RESET.
    QCOMPARE(f.sent().mid(mark), QStringList({"AT+RESET"}));
    click(m, "btnDeleteAll");
    // mark + 1 skips AT+RESET. Deleting all trips reloads at once, leaving a single empty row.
    QCOMPARE(f.sent().mid(mark + 1), QStringList({"AT+DELETE_ALL_TRIPS", "AT+TRIPS"}));
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 1);
    QCOMPARE(cell(m, 0, 0), QString());

    feed(m, trip(0));
    feed(m, kStats);
    click(m, "btnFactory");
    // mark + 3 skips RESET, DELETE_ALL_TRIPS and TRIPS.
    const QStringList factory = f.sent().mid(mark + 3);
    QCOMPARE(factory.value(0), QString("AT+FACTORY"));
    QCOMPARE(factory.mid(1, 2), QStringList({"ATI", "AT+STATS"}));
    // AT+FACTORY plus eleven queries makes 12. The queries start with ATI and AT+STATS, and the
    // factory reset also clears the trips and the status boxes.
    QCOMPARE(factory.size(), 12);
    QCOMPARE(cell(m, 0, 0), QString());
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString());

    // The outputs: one command each, no question.
    const qsizetype outputs = f.mark();
    // Each output command sends exactly one AT line and asks nothing.
    m.sendOutput(OutputCommand::RelayClose);
    m.sendOutput(OutputCommand::RelayOpen);
    m.sendOutput(OutputCommand::OutputLow);
    m.sendOutput(OutputCommand::OutputHigh);
    m.sendOutput(OutputCommand::BuzzerOn);
    m.sendOutput(OutputCommand::BuzzerOff);
    m.sendOutput(OutputCommand::Supply3V3On);
    m.sendOutput(OutputCommand::Supply3V3Off);
    QCOMPARE(f.sent().mid(outputs), QStringList({"AT+RELAY=1", "AT+RELAY=0", "AT+OUTPUT=0", "AT+OUTPUT=1",
                                                 "AT+BUZZER=1", "AT+BUZZER=0", "AT+3V3=1", "AT+3V3=0"}));
}

void ConsoleWindowsTest::enterAtAQuestionSaysNo_data()
{
    // Every control that asks a question, among them the menu action that deletes a place name.
    QTest::addColumn<QString>("control");
    QTest::newRow("Reboot") << "btnReboot";
    QTest::newRow("Reset to Factory") << "btnFactory";
    QTest::newRow("Upgrade") << "btnUpgrade";
    QTest::newRow("Delete All Trips") << "btnDeleteAll";
    QTest::newRow("Delete name") << "btnDeleteName";
}

void ConsoleWindowsTest::enterAtAQuestionSaysNo()
{
    QFETCH(QString, control);
    // A saved "Home" at the trip's start gives Delete name something to act on.
    ConsoleFixture f("Home,58.377600,26.729000\n");
    // realYesNo shows a genuine QMessageBox, so the test checks the real default button.
    f.user.realYesNo = true;
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    m.setConnected(1);
    feed(m, trip(0));
    // The right-click selects the place cell that Delete name works on.
    QVERIFY(pressCell(m, Qt::RightButton, 0, 3));
    const qsizetype mark = f.mark();

    QString question;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    // The click below blocks inside the message box's exec. This timer fires within that loop,
    // records the text and default button, and presses Return.
    QTimer::singleShot(100, &m, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            byDefault = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    // A control is either a push button or, for Delete name, a menu action.
    if (auto* button = m.findChild<QPushButton*>(control))
        button->click();
    else
        m.findChild<QAction*>(control)->trigger();
    // An empty question means no box was active when the timer fired.
    QVERIFY(!question.isEmpty());
    // No is the default button, so Return answers No.
    QCOMPARE(byDefault, QMessageBox::No);
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(cell(m, 0, 0), QString("07/12/26"));
    QCOMPARE(cell(m, 0, 3), QString("Home"));
}

void ConsoleWindowsTest::defaultConfigurationUsesTheConfiguredHost()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.setConnected(1);
    QSettings settings;
    // The tracking host is read from settings when Defaults is clicked; sync writes it before the
    // click.
    settings.setValue(TfrmMain::kTrackingHostSetting, "fleet.example.org");
    settings.sync();
    qsizetype mark = f.mark();
    click(m, "btnDefaults");
    QStringList sent = f.sent().mid(mark);
    // Polls may arrive during the waits between commands, so they are removed before comparing.
    sent.removeAll("AT+STATS");  // the poll may ask during the waits
    // The host goes into AT+IP with port 80. AT+TRACK ends with a trailing comma.
    QCOMPARE(sent.mid(0, 4), QStringList({"AT+IP=fleet.example.org,80,0", "AT+TRACK=21600,30,180,10000,20,",
                                          "AT+LOWPOWER=1", "AT+IGNITION=1"}));
    // The four set commands are followed by the full re-query, from ATI through to AT+IGNITION?.
    QCOMPARE(sent.mid(4).value(0), QString("ATI"));
    QCOMPARE(sent.last(), QString("AT+IGNITION?"));
    QVERIFY(child<QPushButton>(m, "btnDefaults")->isEnabled() && child<QPushButton>(m, "btnFactory")->isEnabled() &&
            child<QPushButton>(m, "btnUpgrade")->isEnabled());

    // A host that would add fields to the command is refused.
    settings.setValue(TfrmMain::kTrackingHostSetting, "evil.example.org,1,1\rAT+FACTORY");
    settings.sync();
    mark = f.mark();
    click(m, "btnDefaults");
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.messages.size(), 1);
    // With the setting removed, defaultTrackingHost falls back to DefaultConfiguration's host.
    settings.remove(TfrmMain::kTrackingHostSetting);
    QCOMPARE(TfrmMain::defaultTrackingHost(), QString::fromStdString(DefaultConfiguration{}.trackingHost));
}

void ConsoleWindowsTest::upgradeUnitRunsTheUpgradeCommand()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QStringList asked;
    // The upgrade form's question is scripted: it records title and text and answers No.
    f.app->frmUpgrade().prompts().ask = [&asked](QWidget*, const QString& title, const QString& text) {
        asked << title + "|" + text;
        return false;
    };
    click(m, "btnUpgrade");
    QCOMPARE(asked, QStringList({"Upgrade Firmware|Do you want to upgrade the Unit?"}));
    QCOMPARE(f.sent(), QStringList());

    // The status poll rests while the upgrade runs: an acknowledgement of its
    // command could pass for a block's.
    bool pollWasActive = true;
    // The replaced upgradeUnit hook records the poll timer's state while the upgrade runs.
    m.upgradeUnit = [&](QWidget*) { pollWasActive = child<QTimer>(m, "tmrRefresh")->isActive(); };
    click(m, "btnUpgrade");
    QVERIFY(!pollWasActive);
    // The poll timer runs again once the upgrade returns.
    QVERIFY(child<QTimer>(m, "tmrRefresh")->isActive());
}

void ConsoleWindowsTest::tripRowsFollowTheLastRecordAndShowNames()
{
    // Home lies 0.0001° north and east of the trip start. At latitude 58.4 that is about 11.1 m
    // north and 5.8 m east, roughly 12.5 m, which is close enough to show the name.
    ConsoleFixture f("Home,58.377700,26.729100\n");
    TfrmMain& m = f.main();
    m.setConnected(1);
    for (int i : {0, 1, 2})
        feed(m, trip(i));
    // Records 0, 1 and 2 give three rows, each stored in the row matching its index.
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 3);
    QCOMPARE(cell(m, 2, 3), QString("Home"));  // about 13 m away
    QCOMPARE(cell(m, 2, 4), QString("58.365420,26.694130"));
    QCOMPARE(cell(m, 2, 5), QString("62 Km/h"));
    QCOMPARE(cell(m, 2, 6), QString("3.9 Km"));
    // Hidden column 7 keeps the start coordinates, even when column 3 shows a name.
    QCOMPARE(cell(m, 2, 7), QString("58.377600,26.729000"));
    for (int i : {2, 1, 0})
        feed(m, trip(i));
    // The row count follows the last record received: ending on index 0 leaves one row.
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 1);

    // Show Trips keeps row 1's text until record 0 comes.
    feed(m, trip(1));
    const qsizetype mark = f.mark();
    // Show Trips sends AT+TRIPS and trims the grid to one row. Row 0 keeps its old date until
    // record 0 arrives again.
    click(m, "btnGetTrips");
    QCOMPARE(f.sent().mid(mark), QStringList({"AT+TRIPS"}));
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 1);
    QCOMPARE(cell(m, 0, 0), QString("07/12/26"));

    // Text from the unit stays text.
    feed(m, "+TRIPS,0,<b>07/12/26</b>,07:42,07:58,1,2,3,4,5,6");
    QCOMPARE(cell(m, 0, 0), QString("<b>07/12/26</b>"));
    // 99,999,999,999 is beyond a 32-bit int's 2,147,483,647, so there is no usable index and the
    // line is ignored.
    feed(m, "+TRIPS,99999999999,1,2,3");  // no usable index: ignored
    QCOMPARE(cell(m, 0, 0), QString("<b>07/12/26</b>"));
}

void ConsoleWindowsTest::coordinateMenuOnlyOnPlaceCellsWithTheRightButton()
{
    ConsoleFixture f("Home,58.377600,26.729000\n");
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Nothing in the empty row.
    QVERIFY(!pressCell(m, Qt::RightButton, 0, 3));
    feed(m, trip(0));
    // A left press, a speed cell (column 5) and a date cell (column 0) all open no menu.
    QVERIFY(!pressCell(m, Qt::LeftButton, 0, 3));
    QVERIFY(!pressCell(m, Qt::RightButton, 0, 5));
    QVERIFY(!pressCell(m, Qt::RightButton, 0, 0));

    // On a cell showing a name only Rename is offered; on a raw coordinate only Name is offered.
    QVERIFY(pressCell(m, Qt::RightButton, 0, 3));  // shows "Home"
    QVERIFY(!child<QAction>(m, "btnNameCoordinate")->isVisible() &&
            child<QAction>(m, "btnRenameCoordinate")->isVisible());
    QVERIFY(pressCell(m, Qt::RightButton, 0, 4));  // shows a coordinate
    QVERIFY(child<QAction>(m, "btnNameCoordinate")->isVisible() &&
            !child<QAction>(m, "btnRenameCoordinate")->isVisible());
    QVERIFY(child<QAction>(m, "OpeninGoogleMaps1")->isVisible() && child<QAction>(m, "btnDeleteName")->isVisible());
}

void ConsoleWindowsTest::namingRenamingAndRemovingAPlace()
{
    ConsoleFixture f("Home,58.377600,26.729000\n");
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    // Trip 1 starts about 9 m from trip 0's end and ends near Home.
    feed(m, trip(1, "58.365480,26.694210", "58.377910,26.729450"));

    // Name the end of trip 0; trip 1 starts 9 m away and takes the name too.
    QVERIFY(pressCell(m, Qt::RightButton, 0, 4));
    // The name includes a non-ASCII letter, checking that the file round-trips UTF-8.
    f.user.texts = {QString("Öffice")};
    child<QAction>(m, "btnNameCoordinate")->trigger();
    QCOMPARE(cell(m, 0, 4), QString("Öffice"));
    QCOMPARE(cell(m, 1, 3), QString("Öffice"));
    // A recorded input is "title|label|initial text". Naming starts from empty text.
    QCOMPARE(f.user.inputs.value(0), QString("Name Coordinate|Coordinate Name:|"));

    // The same name in other letters is refused.
    QVERIFY(pressCell(m, Qt::RightButton, 1, 4));
    f.user.texts = {QString("HOME")};
    // "HOME" differs from "Home" only in case, and it is refused.
    child<QAction>(m, "btnNameCoordinate")->trigger();
    QCOMPARE(f.user.messages, QStringList({"Name Coordinate|Name already Exists!"}));
    // The end of trip 1 already shows Home, because it lies within 0.2 km.
    QCOMPARE(cell(m, 1, 4), QString("Home"));  // within 0.2 km of Home anyway

    // A cancelled rename changes nothing; a new name shows at once everywhere.
    QVERIFY(pressCell(m, Qt::RightButton, 0, 3));
    // An empty string stands for a cancelled input dialog.
    f.user.texts = {QString()};  // cancelled
    child<QAction>(m, "btnRenameCoordinate")->trigger();
    QCOMPARE(cell(m, 0, 3), QString("Home"));
    f.user.texts = {QString("House")};
    child<QAction>(m, "btnRenameCoordinate")->trigger();
    // Renaming starts from the current name.
    QCOMPARE(f.user.inputs.last(), QString("Rename Coordinate|Coordinate Name:|Home"));
    QCOMPARE(cell(m, 0, 3), QString("House"));
    // The rename shows at once in every cell that resolves to the same place.
    QCOMPARE(cell(m, 1, 4), QString("House"));

    // Delete Name: No keeps it, Yes brings the coordinates back.
    f.user.yesNo = {false, true};
    child<QAction>(m, "btnDeleteName")->trigger();
    QCOMPARE(cell(m, 0, 3), QString("House"));
    child<QAction>(m, "btnDeleteName")->trigger();
    QCOMPARE(f.user.questions.last(), QString("Delete name|Delete coordinate name: House?"));
    // Without the name, the cell shows its coordinates again.
    QCOMPARE(cell(m, 0, 3), QString("58.377600,26.729000"));

    QFile file(f.coordsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file keeps only the remaining place, one "name,lat,lon" line.
    QCOMPARE(QString::fromUtf8(file.readAll()), QString("Öffice,58.365420,26.694130\n"));
}

void ConsoleWindowsTest::aRefusedNameIsOfferedAgainAsTyped_data()
{
    QTest::addColumn<QString>("action");  // the menu entry
    QTest::addColumn<int>("column");      // the place cell
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Columns 4 and 3 are the end and start place cells. "home" clashes with "Home" in all but
    // case.
    QTest::newRow("name with a comma")
        << "btnNameCoordinate" << 4 << "Office, 2nd floor"
        << "A place name cannot be empty or hold a comma, a double quote or a line break.";
    QTest::newRow("name that exists") << "btnNameCoordinate" << 4 << "home"
                                      << "Name already Exists!";
    QTest::newRow("rename with a quote")
        << "btnRenameCoordinate" << 3 << "My \"Home\""
        << "A place name cannot be empty or hold a comma, a double quote or a line break.";
}

void ConsoleWindowsTest::aRefusedNameIsOfferedAgainAsTyped()
{
    QFETCH(QString, action);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ConsoleFixture f("Home,58.377600,26.729000\nWork,10.000000,10.000000\n");
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QVERIFY(pressCell(m, Qt::RightButton, 0, column));
    const QString title = m.findChild<QAction*>(action)->text();
    // Two scripted inputs: the refused text, then "Mended", which is accepted.
    f.user.texts = {typed, QString("Mended")};
    m.findChild<QAction*>(action)->trigger();
    // The message is titled with the menu action's text.
    QCOMPARE(f.user.messages, QStringList{title + "|" + message});
    QCOMPARE(f.user.inputs.size(), 2);
    // The second prompt comes back pre-filled with the refused text, so the user can edit it.
    QCOMPARE(f.user.inputs[1], title + "|Coordinate Name:|" + typed);
    QCOMPARE(cell(m, 0, column), QString("Mended"));
}

void ConsoleWindowsTest::tripColumnsTakeTheUsersWidthAndCutTextShowsInATip()
{
    // The markup in the name checks that tips show it as text.
    const QString longName = "The car park behind the old <b>market</b> hall";
    ConsoleFixture f((longName + ",58.377600,26.729000\n").toUtf8());
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QCOMPARE(cell(m, 0, 3), longName);

    // A cut name shows whole (as text, never markup) in a tip; a whole one has none.
    QWidget* viewport = child<QTableView>(m, "sgridTrips")->viewport();
    // Sends a tooltip help event to the viewport and returns the tip shown, if any. hideText first
    // stops a tip left over from an earlier call being read.
    const auto tipAt = [&](int column) {
        QToolTip::hideText();
        const QPoint at = cellCentre(m, 0, column);
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // "62 Km/h" fits its column, so no tip appears.
    QCOMPARE(tipAt(5), QString());
    const QString tip = tipAt(3);
    // An escaped name in the tip shows the markup was turned into literal text.
    QVERIFY2(tip.contains(longName.toHtmlEscaped()), qPrintable(tip));

    // Dragging the edge of the start column's header widens it, and new
    // records keep the width.
    QHeaderView* header = child<QTableView>(m, "sgridTrips")->horizontalHeader();
    const int before = header->sectionSize(3);
    // One pixel inside the section's right edge is where the header's resize handle sits.
    const int edge = header->sectionViewportPosition(3) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    // A 40 px drag must widen the column by at least 30 px.
    QVERIFY2(header->sectionSize(3) >= before + 30,
             qPrintable(QString("%1 -> %2").arg(before).arg(header->sectionSize(3))));
    const int widened = header->sectionSize(3);
    feed(m, trip(1));
    // A new record does not reset the width the user chose.
    QCOMPARE(header->sectionSize(3), widened);
}

void ConsoleWindowsTest::stationaryTimeBoxShowsADayInMinutes()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "tabSettings"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // 86400 s is 1440 minutes, the widest value the box must show.
    feed(m, "+TRACK,21600,30,86400,10000,20");
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("1440"));
    QLineEdit* edit = child<QComboBox>(m, "cbox_trip_stop_time")->lineEdit();
    // The text, the line edit's margins and the cursor.
    const int needed = edit->fontMetrics().horizontalAdvance("1440") + 6;
    QVERIFY2(edit->width() >= needed, qPrintable(QString("%1 < %2").arg(edit->width()).arg(needed)));
}

void ConsoleWindowsTest::exportOffersTheLastFolderAgain()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // Removing the stored folder makes the first suggestion independent of earlier runs.
    QSettings().remove(TripsTab::kExportFolderSetting);
    feed(m, trip(0));
    QVERIFY(QDir(f.dir.path()).mkpath("exports"));
    const QString folder = f.dir.filePath("exports");
    // The first export saves into the exports folder.
    f.user.saveChoice = ConsolePrompts::SaveChoice{folder + "/first.csv", "CSV, comma-separated values (*.csv)"};
    click(m, "btnExcel");
    // The second export is cancelled, but its suggested path is still recorded.
    f.user.saveChoice = std::nullopt;
    click(m, "btnExcel");
    QCOMPARE(f.user.suggestedPaths.size(), 2);
    QVERIFY2(QFileInfo(f.user.suggestedPaths[0]).absolutePath() != folder, qPrintable(f.user.suggestedPaths[0]));
    QCOMPARE(QFileInfo(f.user.suggestedPaths[1]).absolutePath(), folder);
    // The suggested file name begins with the default prefix for trip exports.
    QVERIFY(QFileInfo(f.user.suggestedPaths[1]).fileName().startsWith("Tarvolink Trips "));

    // A folder that has gone is not offered.
    QVERIFY(QDir(folder).removeRecursively());
    // Once the folder is deleted it is no longer suggested.
    click(m, "btnExcel");
    QVERIFY(QFileInfo(f.user.suggestedPaths[2]).absolutePath() != folder);
}

void ConsoleWindowsTest::mapAddressEncodesTheUnitsText()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Raw text with "&q=" and "#" would add a second query item and a fragment if placed in the
    // URL unencoded.
    feed(m, trip(0, "58.377600,26.729000&q=elsewhere#x"));
    QVERIFY(pressCell(m, Qt::RightButton, 0, 3));
    child<QAction>(m, "OpeninGoogleMaps1")->trigger();
    QCOMPARE(f.user.opened.size(), 1);
    const QUrl url = f.user.opened[0];
    QCOMPARE(url.path(), QString("/maps"));
    const QUrlQuery query(url);
    // Exactly three items: f, hl and q. The q item decodes back to the unit's full text.
    QCOMPARE(query.queryItems().size(), 3);
    QCOMPARE(query.queryItemValue("f"), QString("q"));
    QCOMPARE(query.queryItemValue("hl"), QString("en"));
    QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded), QString("58.377600,26.729000&q=elsewhere#x"));
    QVERIFY(url.fragment().isEmpty());
}

void ConsoleWindowsTest::exportWritesTheChosenFormat()
{
    ConsoleFixture f("Home,58.377600,26.729000\n");
    TfrmMain& m = f.main();
    feed(m, trip(0));

    const QString csv = f.dir.filePath("trips");
    f.user.saveChoice = ConsolePrompts::SaveChoice{csv, "CSV, comma-separated values (*.csv)"};
    click(m, "btnExcel");
    // The chosen path has no extension, so the filter's .csv is appended.
    QFile csvFile(csv + ".csv");  // the filter's extension is added
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csvFile.readAll());
    // The CSV starts with this header and ends its lines with CR LF.
    QVERIFY2(text.startsWith("Date,Start,End,Start coordinates,End coordinates,Max Speed,Distance\r\n"),
             qPrintable(text));
    QVERIFY(text.contains("Home"));
    // A CSV is not opened after export.
    QVERIFY(f.user.opened.isEmpty());

    // The dialog only asked about "trips": replacing "trips.csv" is asked here.
    f.user.yesNo = {false};
    feed(m, trip(1));
    click(m, "btnExcel");
    QCOMPARE(f.user.questions.last(), "Export Trips|" + csv + ".csv already exists.\nDo you want to replace it?");
    QCOMPARE(QFile(csv + ".csv").size(), text.toUtf8().size());  // kept
    f.user.yesNo = {true};
    click(m, "btnExcel");
    // Yes replaces it, and the file grows with the second trip.
    QVERIFY(QFile(csv + ".csv").size() > text.toUtf8().size());  // replaced, with the second trip

    // A typed extension wins over the filter; the workbook is opened.
    const QString xlsx = f.dir.filePath("trips.xlsx");
    // The typed ".xlsx" wins over the GPX filter, and the workbook is opened afterwards.
    f.user.saveChoice = ConsolePrompts::SaveChoice{xlsx, "GPX 1.1 routes (*.gpx)"};
    click(m, "btnExcel");
    QVERIFY(QFileInfo(xlsx).size() > 0);
    QCOMPARE(f.user.opened, QList<QUrl>({QUrl::fromLocalFile(xlsx)}));
    QCOMPARE(f.user.messages, QStringList());

    // The dialog offers every format, the workbook first; GeoJSON for maps.
    QCOMPARE(f.user.saveFilters,
             QStringList({"Excel workbook (*.xlsx)", "CSV, comma-separated values (*.csv)", "GPX 1.1 routes (*.gpx)",
                          "KML for map programs (*.kml)", "GeoJSON for map programs (*.geojson)"}));
    const QString geojson = f.dir.filePath("trips-map");
    f.user.saveChoice = ConsolePrompts::SaveChoice{geojson, "GeoJSON for map programs (*.geojson)"};
    click(m, "btnExcel");
    QFile geojsonFile(geojson + ".geojson");
    QVERIFY(geojsonFile.open(QIODevice::ReadOnly));
    const QJsonObject collection = QJsonDocument::fromJson(geojsonFile.readAll()).object();
    QCOMPARE(collection["type"].toString(), QString("FeatureCollection"));
    // Two trips, each giving a line feature and two point features: 2 × 3 = 6.
    QCOMPARE(collection["features"].toArray().size(), 6);  // two trips: a line and two points each
    // The GeoJSON is not opened; the one opened entry is still the workbook.
    QCOMPARE(f.user.opened.size(), 1);
    QCOMPARE(f.user.messages, QStringList());

    f.user.saveChoice = std::nullopt;  // cancelled
    // A cancelled dialog writes and opens nothing.
    click(m, "btnExcel");
    QCOMPARE(f.user.opened.size(), 1);
}

void ConsoleWindowsTest::exportFailureSaysWhy()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // A folder that does not exist makes the write fail.
    f.user.saveChoice =
        ConsolePrompts::SaveChoice{f.dir.filePath("no/such/folder/trips.xlsx"), "Excel workbook (*.xlsx)"};
    click(m, "btnExcel");
    QCOMPARE(f.user.messages.size(), 1);
    // section('|', 1) takes everything after the title. The first line is fixed and the second
    // gives the reason.
    const QStringList lines = f.user.messages[0].section('|', 1).split('\n');
    QCOMPARE(lines.value(0), QString("Error exporting to Excel"));
    QVERIFY(!lines.value(1).isEmpty());
    QVERIFY(f.user.opened.isEmpty());
}

void ConsoleWindowsTest::mapWithoutABrowserSaysSo()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(child<QWidget>(m, "TabSheet1"));
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QVERIFY(pressCell(m, Qt::RightButton, 0, 3));
    child<QAction>(m, "OpeninGoogleMaps1")->trigger();
    QCOMPARE(f.user.messages, QStringList());
    // The open call is recorded even when it fails, and the message then carries the URL's text.
    f.user.openUrlWorks = false;
    child<QAction>(m, "OpeninGoogleMaps1")->trigger();
    QCOMPARE(f.user.opened.size(), 2);
    QCOMPARE(f.user.messages.size(), 1);
    QVERIFY2(f.user.messages[0].startsWith("Open in Google Maps|No web browser could be started"),
             qPrintable(f.user.messages[0]));
    QVERIFY(f.user.messages[0].contains(f.user.opened[1].toString()));
}

void ConsoleWindowsTest::exportTellsWhichTripsTheMapFormatsLeftOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    // GPX and KML need coordinates. CSV keeps every trip and shows no note.
    QTest::newRow("gpx") << "trips.gpx"
                         << "2 trips have no coordinates and were left out.";
    QTest::newRow("kml") << "trips.kml"
                         << "2 trips have no coordinates and were left out.";
    QTest::newRow("csv keeps them") << "trips.csv" << QString();
}

void ConsoleWindowsTest::exportTellsWhichTripsTheMapFormatsLeftOut()
{
    QFETCH(QString, name);
    QFETCH(QString, note);
    ConsoleFixture f;
    TfrmMain& m = f.main();
    feed(m, trip(0));
    // Record 1 has empty coordinate fields; record 2's end is just a comma. Those are the two left
    // out.
    feed(m, "+TRIPS,1,08/12/26,09:10,09:18,,,,,1.7,44");
    feed(m, trip(2, "58.377600,26.729000", ","));
    const QString path = f.dir.filePath(name);
    // The Excel filter is overridden by the extension in each row's name.
    f.user.saveChoice = ConsolePrompts::SaveChoice{path, "Excel workbook (*.xlsx)"};
    click(m, "btnExcel");
    QVERIFY(QFileInfo(path).size() > 0);
    if (note.isEmpty()) {
        QCOMPARE(f.user.messages, QStringList());
        return;
    }
    QCOMPARE(f.user.messages.size(), 1);
    // The note follows the saved path on a new line.
    QCOMPARE(f.user.messages[0], "Export Trips|The trips were saved to " + path + "\n" + note);
}

void ConsoleWindowsTest::networkWizardFillsTheSimBoxes()
{
    // Only the [Operators] entries are listed; [Other] is skipped. Quotes are stripped, and a key
    // may contain ": ".
    ConsoleFixture f({}, QByteArray("[Other]\nY=a,b,c,d\n[Operators]\nX=internet,,,*100#\n"
                                    "RSA: MTN=\"myMTN\",\"u\",p,*141#\n"));
    TfrmNetworkWizard& w = f.app->frmNetworkWizard();
    QCOMPARE(w.windowTitle(), QString("Network Wizard"));
    QCOMPARE(child<QComboBox>(w, "cboxNetwork")->count(), 2);
    QCOMPARE(child<QComboBox>(w, "cboxNetwork")->itemText(1), QString("RSA: MTN"));
    QCOMPARE(child<QComboBox>(w, "cboxNetwork")->currentIndex(), 0);
    // The note about a missing settings file stays hidden when the file is present.
    QVERIFY(child<QLabel>(w, "lblNote")->isHidden());

    TfrmMain& m = f.main();
    // Applying the wizard sets the interval to 24, whatever the box held before.
    child<QLineEdit>(m, "edtUSSDinterval")->setText("6");
    child<QComboBox>(w, "cboxNetwork")->setCurrentIndex(1);
    // The chosen operator's four fields go into APN, user, password and USSD.
    click(w, "BitBtn1");
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("myMTN"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN_username")->text(), QString("u"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN_password")->text(), QString("p"));
    QCOMPARE(child<QLineEdit>(m, "edtUSSD")->text(), QString("*141#"));
    QCOMPARE(child<QLineEdit>(m, "edtUSSDinterval")->text(), QString("24"));

    child<QComboBox>(w, "cboxNetwork")->setCurrentIndex(0);
    click(w, "BitBtn1");
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("internet"));
    // An empty user field in the entry clears the box.
    QCOMPARE(child<QLineEdit>(m, "edtAPN_username")->text(), QString());
    QCOMPARE(child<QLineEdit>(m, "edtUSSD")->text(), QString("*100#"));
}

void ConsoleWindowsTest::networkWizardWithoutSettingsFile()
{
    // Without the file there are no entries, and the note names Settings.ini.
    ConsoleFixture f;  // no Settings.ini
    TfrmNetworkWizard& w = f.app->frmNetworkWizard();
    QCOMPARE(child<QComboBox>(w, "cboxNetwork")->count(), 0);
    QVERIFY(!child<QLabel>(w, "lblNote")->isHidden());
    QVERIFY(child<QLabel>(w, "lblNote")->text().contains("Settings.ini"));
    TfrmMain& m = f.main();
    child<QLineEdit>(m, "edtAPN")->setText("old");
    // Applying with no entry empties the APN and still sets the interval to 24.
    click(w, "BitBtn1");
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString());
    QCOMPARE(child<QLineEdit>(m, "edtUSSDinterval")->text(), QString("24"));
}

void ConsoleWindowsTest::smsComposerBuildsTheExampleAndMask()
{
    ConsoleFixture f;
    TfrmSMSExtra& d = f.app->frmSMSExtra();
    QCOMPARE(d.windowTitle(), QString("Add to SMS"));
    // The example and mask are rebuilt on the timer tick. Nothing ticked gives empty text and mask
    // 0.
    invoke(d, "Timer1Timer");
    QCOMPARE(d.exampleText(), QString());
    QCOMPARE(d.contentMask(), 0u);

    child<QCheckBox>(d, "CheckBox1")->setChecked(true);  // Unit ID
    child<QCheckBox>(d, "CheckBox5")->setChecked(true);  // GPS Status
    child<QCheckBox>(d, "chkDescription")->setChecked(true);
    // The typed text is overwritten by the next tick.
    child<QLineEdit>(d, "edtExample")->setText("typed over");
    invoke(d, "Timer1Timer");
    QCOMPARE(d.exampleText(), QString(" ID:78190234 GPS:No Fix"));
    // Unticking the description later leaves 0x44, so the description's bit is 0x45 − 0x44 = 0x01.
    // It also adds the "ID:" and "GPS:" labels.
    QCOMPARE(d.contentMask(), 0x45u);

    // Offered from the Settings tab; the timer runs only while it is open.
    QVERIFY(!child<QTimer>(d, "Timer1")->isActive());
    // Runs inside the dialog's modal loop: the timer is checked there and the description is
    // unticked.
    QTimer::singleShot(100, &d, [&d] {
        QVERIFY(child<QTimer>(d, "Timer1")->isActive());
        child<QCheckBox>(d, "chkDescription")->setChecked(false);
    });
    // Closes the dialog so the blocking click returns.
    QTimer::singleShot(500, &d, [&d] { d.reject(); });
    click(f.main(), "btnSmsContent");
    // After closing, the timer has stopped and the example reflects the last change.
    QVERIFY(!child<QTimer>(d, "Timer1")->isActive());
    QCOMPARE(d.exampleText(), QString(" 78190234 No Fix"));
    QCOMPARE(d.contentMask(), 0x44u);
}

void ConsoleWindowsTest::capitalDOpensTheTerminalAndQuickSetsThePoll()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    // Only a capital D opens the debug terminal.
    QTest::keyClick(child<QLineEdit>(m, "edtVersion"), 'd');
    QVERIFY(!f.app->frmComms().isVisible());
    QTest::keyClick(child<QLineEdit>(m, "edtVersion"), 'D');
    QVERIFY(f.app->frmComms().isVisible());

    // Quick starts ticked. Unticking sets the poll to 30000 ms and ticking again sets 1000 ms.
    QVERIFY(f.app->frmComms().chkQuick->isChecked());
    f.app->frmComms().chkQuick->click();
    QCOMPARE(child<QTimer>(m, "tmrRefresh")->interval(), 30000);
    f.app->frmComms().chkQuick->click();
    QCOMPARE(child<QTimer>(m, "tmrRefresh")->interval(), 1000);
    // With no unit connected, changing the rate sends no status query.
    QCOMPARE(f.sent(), QStringList());  // no unit: no immediate status query
}

// QTEST_MAIN creates the QApplication and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ConsoleWindowsTest)
#include "console_windows_test.moc"

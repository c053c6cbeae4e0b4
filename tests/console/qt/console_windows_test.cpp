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
#include <QLabel>
#include <QLineEdit>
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

#include "console/qt/status_chart.h"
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

QString trip(int index, const QString& start = "58.377600,26.729000", const QString& end = "58.365420,26.694130")
{
    return QString("+TRIPS,%1,07/12/26,07:42,07:58,%2,%3,3.9,62").arg(index).arg(start, end);
}

void feed(TfrmMain& main, const QString& line)
{
    const QByteArray bytes = line.toLatin1();
    main.handleLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString cell(TfrmMain& main, int gridRow, int column)
{
    const QAbstractItemModel* model = main.sgridTrips->model();
    return model->data(model->index(gridRow, column)).toString();
}

QPoint cellCentre(TfrmMain& main, int gridRow, int column)
{
    return main.sgridTrips->visualRect(main.sgridTrips->model()->index(gridRow, column)).center();
}

QList<QWidget*> unitButtons(TfrmMain& m)
{
    return {m.btnReboot,        m.btnUpgrade,  m.btnFactory, m.btnDefaults,  m.btnSaveSettings,
            m.btnNetworkWizard, m.btnGetTrips, m.btnExcel,   m.btnDeleteAll, static_cast<QWidget*>(m.gboxMisc)};
}

}  // namespace

class ConsoleWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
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
    m.pageControl->setCurrentIndex(2);
    m.show();
    QCOMPARE(m.windowTitle(), QString("Tarvolink Track"));
    QCOMPARE(m.pageControl->currentWidget(), m.tabMain);
    QStringList tabs;
    for (int i = 0; i < m.pageControl->count(); ++i)
        tabs << m.pageControl->tabText(i);
    QCOMPARE(tabs, QStringList({"Main", "Status", "Settings", "Trip Meter"}));
    QVERIFY(m.panelStatus->isVisible());
    QCOMPARE(m.lblStatus->text(), QString("Searching for USB device..."));
    for (QWidget* w : unitButtons(m))
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(!m.btnDefaults->isVisible());
    QCOMPARE(m.edtAPN_password->echoMode(), QLineEdit::Password);
    QVERIFY(m.sgridTrips->isColumnHidden(7) && m.sgridTrips->isColumnHidden(8));
    QCOMPARE(m.sgridTrips->model()->rowCount(), 1);
    QCOMPARE(m.tmrRefresh->interval(), 500);
    QVERIFY(m.tmrRefresh->isActive() && m.timerSearch->isActive());
    QVERIFY(QFile::exists(f.coordsPath));  // created empty at start
}

void ConsoleWindowsTest::searchBarSweepsAndWrapsAround()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    for (int i = 0; i < 400; ++i)
        m.timerSearchTimer();
    QCOMPARE(m.pbarSearch->value(), 400);
    m.timerSearchTimer();
    QCOMPARE(m.pbarSearch->value(), 0);
    QCOMPARE(m.timerSearch->interval(), 250);
}

void ConsoleWindowsTest::connectingQueriesEverythingAndUnpluggingKeepsTheData()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    m.setConnected(1);
    QCOMPARE(f.sent(), QStringList({"ATI", "ATI", "AT+STATS", "AT+IP?", "AT+LOWPOWER?", "AT+TRACK?", "AT+USSD?",
                                    "AT+GPRS?", "AT+NUM?", "AT+MSG?", "AT+IF?", "AT+IGNITION?"}));
    QVERIFY(!m.panelStatus->isVisible());
    QVERIFY(!m.timerSearch->isActive());
    for (QWidget* w : unitButtons(m))
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));

    feed(m, kStats);
    const qsizetype before = f.mark();
    m.setConnected(1);  // the same state again changes nothing
    QCOMPARE(f.mark(), before);

    for (int i = 0; i < 7; ++i)
        m.timerSearchTimer();
    m.setConnected(0);
    QVERIFY(m.panelStatus->isVisible());
    QCOMPARE(m.pbarSearch->value(), 0);
    QVERIFY(m.timerSearch->isActive());
    for (QWidget* w : unitButtons(m))
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(m.edt_volt_external->text(), QString("12.6 V"));  // the last status stays
}

void ConsoleWindowsTest::pollAsksOnlyAfterHalfASecondOfQuiet()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    now = 500;
    m.tmrRefreshTimer();
    QCOMPARE(f.sent(), QStringList());
    now = 600;
    m.tmrRefreshTimer();
    QCOMPARE(f.sent(), QStringList({"AT+STATS"}));
    // After an upgrade: every tick asks until a line comes.
    f.link->receive("~12:00:00");
    m.pollSoon();
    m.tmrRefreshTimer();
    m.tmrRefreshTimer();
    QCOMPARE(f.sent(), QStringList({"AT+STATS", "AT+STATS", "AT+STATS"}));
    f.link->receive("~12:00:01");
    m.tmrRefreshTimer();
    QCOMPARE(f.sent().size(), 3);
}

void ConsoleWindowsTest::statusReportFillsTheBoxesAndTheChart()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    now = 900;
    f.link->receive(kStats);
    QCOMPARE(f.link->quietMs(), 0);
    QCOMPARE(m.edt_volt_battery->text(), QString("4.15 V (99%)"));
    QCOMPARE(m.edt_volt_external->text(), QString("12.6 V"));
    QCOMPARE(m.edt_GSM_signal->text(), QString("-81 dBm (Good)"));
    QCOMPARE(m.edt_GSM_status->text(), QString("Registered"));
    QCOMPARE(m.edt_GPS_signal->text(), QString("3D Fix (9/12 satellites, HDOP=1)"));
    QCOMPARE(m.edt_movement->text(), QString("2 minutes ago"));
    QCOMPARE(m.edt_next_gsm_update->text(), QString("-1 seconds"));
    QCOMPARE(m.edt_coordinates->text(), QString("58.377600 26.729000"));
    QCOMPARE(m.edtTripStatus->text(), QString("In trip"));
    QCOMPARE(m.edtSpeed->text(), QString("42 km/h"));
    QCOMPARE(m.edtTime->text(), QString("09:30:05"));
    QCOMPARE(m.chartStatus->history().size(), size_t(1));

    // The chart draws once its tab is shown, every report kept so far.
    QCOMPARE(m.chartStatus->drawnPoints(StatusSeries::Supply), 0);
    feed(m, kStats);
    m.show();
    m.pageControl->setCurrentWidget(m.tabStatus);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QCOMPARE(m.chartStatus->drawnPoints(StatusSeries::Supply), 2);
    QCOMPARE(m.chartStatus->drawnPoints(StatusSeries::Signal), 2);
    feed(m, kStats);
    QCOMPARE(m.chartStatus->drawnPoints(StatusSeries::Battery), 3);

    feed(m, "+INFO:Version:3.05");
    feed(m, "+INFO:ID:358811047623914");
    QCOMPARE(m.edtVersion->text(), QString("3.05"));
    QCOMPARE(m.unitVersion(), std::string("3.05"));
    QCOMPARE(m.edtSerial->text(), QString("358811047623914"));

    m.clearStatus();
    QCOMPARE(m.edt_volt_battery->text(), QString());
    QCOMPARE(m.edtVersion->text(), QString("3.05"));  // identity stays
}

void ConsoleWindowsTest::chartLeavesGapsAndGivesTheBatteryItsOwnAxis()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.tabStatus);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Signal quality 99 in the middle: the modem had no value.
    const QString noSignal = QString(kStats).replace(",12.6,16,", ",12.6,99,");
    for (const QString& line : {QString(kStats), QString(kStats), noSignal, noSignal, QString(kStats)})
        feed(m, line);
    QCOMPARE(m.edt_GSM_signal->text(), QString("-81 dBm (Good)"));
    QCOMPARE(m.chartStatus->drawnPoints(StatusSeries::Signal), 3);
    QCOMPARE(m.chartStatus->drawnRuns(StatusSeries::Signal), 2);
    QCOMPARE(m.chartStatus->drawnRuns(StatusSeries::Supply), 1);
    feed(m, noSignal);
    QCOMPARE(m.edt_GSM_signal->text(), QString("unknown"));

    // A battery going flat beside a 12.6 V supply spans most of its own axis.
    feed(m, QString(kStats).replace(",4.15,12.6,", ",3.30,12.6,"));
    QHash<QString, QValueAxis*> vertical;
    for (QChartView* view : m.chartStatus->findChildren<QChartView*>())
        for (QAbstractSeries* series : view->chart()->series())
            for (QAbstractAxis* axis : series->attachedAxes())
                if (axis->orientation() == Qt::Vertical && !series->name().isEmpty())
                    vertical[series->name()] = qobject_cast<QValueAxis*>(axis);
    QValueAxis* battery = vertical.value("Battery");
    QVERIFY(battery != nullptr && vertical.value("Supply") != nullptr);
    QVERIFY(battery != vertical.value("Supply"));
    QVERIFY2((4.15 - 3.30) / (battery->max() - battery->min()) > 0.5,
             qPrintable(QString("%1..%2").arg(battery->min()).arg(battery->max())));
}

void ConsoleWindowsTest::linesThatChangeNothing()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    feed(m, kStats);
    // A debug line and an ignored prefix reset the quiet time only; a line
    // starting with a byte above 127 does not even that.
    int64_t now = 0;
    f.link->setClock([&] { return now; });
    for (const char* line : {"~12:00:00 GPS --", "+IP,track.example.com,80,0", "+INFO:Model:X", "+WHAT,1"}) {
        now += 700;
        QCOMPARE(f.link->quietMs(), 700);
        f.link->receive(line);
        QCOMPARE(f.link->quietMs(), 0);
    }
    now += 700;
    f.link->receive("\x85+STATS,garbage");
    QCOMPARE(f.link->quietMs(), 700);
    QCOMPARE(m.edt_volt_battery->text(), QString("4.15 V (99%)"));
    QCOMPARE(m.edtVersion->text(), QString());
    // A cut report fills what it has and leaves the rest.
    feed(m, "+STATS,0,0,1,4.1,0.00,3.7,13.0");
    QCOMPARE(m.edt_volt_external->text(), QString("13.0 V"));
    QCOMPARE(m.edt_volt_battery->text(), QString("3.7 V (43%)"));
}

void ConsoleWindowsTest::settingsRepliesFillTheTabAndSaveSendsThemBack()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.setConnected(1);
    feed(m, "+TRACK,21600,30,150,10000,20");
    feed(m, "+LOWPOWER,2");
    feed(m, "+USSD,*100#,12,0112260800Balance 25.40 EUR");
    feed(m, "+GPRS,internet,user,s3cret");
    feed(m, "+IGNITION,5");
    QCOMPARE(m.cbox_trip_stop_time->currentText(), QString("2"));
    QVERIFY(m.chkLowPower->isChecked());
    QCOMPARE(m.edtUSSD->text(), QString("*100#"));
    QCOMPARE(m.edtUSSDinterval->text(), QString("12"));
    QCOMPARE(m.lblUSSDRx->text(), QString("USSD received on: 01/12/2026 08:00"));
    QCOMPARE(m.edtUSSDRx->text(), QString("Balance 25.40 EUR"));
    QCOMPARE(m.edtAPN->text(), QString("internet"));
    QCOMPARE(m.edtAPN_password->text(), QString("s3cret"));
    QCOMPARE(m.cboxIgnitionDetect->currentIndex(), -1);

    feed(m, "+TRACK,1,2,x");  // incomplete: nothing changes
    QCOMPARE(m.trackValues()[0], 21600);

    const qsizetype mark = f.mark();
    QElapsedTimer clock;
    clock.start();
    m.btnSaveSettingsClick();
    // At least the second of waiting, then a quiet quarter second.
    QVERIFY(clock.elapsed() >= 1000);
    // The status poll may ask in between: the wait handles timer events.
    QStringList saved = f.sent().mid(mark);
    saved.removeAll("AT+STATS");
    QCOMPARE(saved, QStringList({"AT+TRACK=21600,30,120,10000,20", "AT+LOWPOWER=1", "AT+USSD=*100#,12",
                                 "AT+GPRS=internet,user,********", "AT+IGNITION=-1", "AT+LOWPOWER?", "AT+TRACK?",
                                 "AT+USSD?", "AT+GPRS?", "AT+IGNITION?"}));
    QVERIFY(m.btnSaveSettings->isEnabled() && m.btnNetworkWizard->isEnabled());
    QVERIFY(!f.app->frmComms().text().contains("s3cret"));
}

void ConsoleWindowsTest::saveRefusesTextThatWouldChangeACommand_data()
{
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
    m.cbox_trip_stop_time->setCurrentText("5");
    m.edtUSSDinterval->setText("24");
    if (auto* edit = m.findChild<QLineEdit*>(box))
        edit->setText(text);
    else
        m.findChild<QComboBox*>(box)->setCurrentText(text);
    const qsizetype mark = f.mark();
    m.btnSaveSettingsClick();
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.messages.size(), 1);
    QVERIFY(f.user.messages[0].size() > QString("Save|").size());
    QVERIFY(m.btnSaveSettings->isEnabled() && m.btnNetworkWizard->isEnabled());
}

void ConsoleWindowsTest::maintenanceAsksFirstAndNoSendsNothing()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.link->setClock([] { return int64_t{0}; });  // a unit that just spoke: no status poll between the commands
    m.setConnected(1);
    feed(m, trip(0));
    f.user.yesNo = {false, false, false};
    const qsizetype mark = f.mark();
    m.btnRebootClick();
    m.btnFactoryClick();
    m.btnDeleteAllClick();
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.questions,
             QStringList({"Reboot|Reboot unit?", "Reset to Factory|You will lose all your settings!! Are you sure?",
                          "Delete All|Are you sure you want to delete all trips?"}));
    QCOMPARE(cell(m, 0, 0), QString("07/12/26"));

    m.btnRebootClick();
    QCOMPARE(f.sent().mid(mark), QStringList({"AT+RESET"}));
    m.btnDeleteAllClick();
    QCOMPARE(f.sent().mid(mark + 1), QStringList({"AT+DELETE_ALL_TRIPS", "AT+TRIPS"}));
    QCOMPARE(m.sgridTrips->model()->rowCount(), 1);
    QCOMPARE(cell(m, 0, 0), QString());

    feed(m, trip(0));
    feed(m, kStats);
    m.btnFactoryClick();
    const QStringList factory = f.sent().mid(mark + 3);
    QCOMPARE(factory.value(0), QString("AT+FACTORY"));
    QCOMPARE(factory.mid(1, 2), QStringList({"ATI", "AT+STATS"}));
    QCOMPARE(factory.size(), 12);
    QCOMPARE(cell(m, 0, 0), QString());
    QCOMPARE(m.edt_volt_battery->text(), QString());

    // The outputs: one command each, no question.
    const qsizetype outputs = f.mark();
    m.btnRelayCloseClick();
    m.btnRelayOpenClick();
    m.btnOutputLowClick();
    m.btnOutputHighClick();
    m.btnBuzzerOnClick();
    m.btnBuzzerOffClick();
    m.btn3V3OnClick();
    m.btn3V3OffClick();
    QCOMPARE(f.sent().mid(outputs), QStringList({"AT+RELAY=1", "AT+RELAY=0", "AT+OUTPUT=0", "AT+OUTPUT=1",
                                                 "AT+BUZZER=1", "AT+BUZZER=0", "AT+3V3=1", "AT+3V3=0"}));
}

void ConsoleWindowsTest::enterAtAQuestionSaysNo_data()
{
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
    ConsoleFixture f("Home,58.377600,26.729000\n");
    f.user.realYesNo = true;
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    m.setConnected(1);
    feed(m, trip(0));
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));
    const qsizetype mark = f.mark();

    QString question;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    QTimer::singleShot(100, &m, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            byDefault = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    if (auto* button = m.findChild<QPushButton*>(control))
        button->click();
    else
        m.findChild<QAction*>(control)->trigger();
    QVERIFY(!question.isEmpty());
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
    settings.setValue(TfrmMain::kTrackingHostSetting, "fleet.example.org");
    settings.sync();
    qsizetype mark = f.mark();
    m.btnDefaultsClick();
    QStringList sent = f.sent().mid(mark);
    sent.removeAll("AT+STATS");  // the poll may ask during the waits
    QCOMPARE(sent.mid(0, 4), QStringList({"AT+IP=fleet.example.org,80,0", "AT+TRACK=21600,30,180,10000,20,",
                                          "AT+LOWPOWER=1", "AT+IGNITION=1"}));
    QCOMPARE(sent.mid(4).value(0), QString("ATI"));
    QCOMPARE(sent.last(), QString("AT+IGNITION?"));
    QVERIFY(m.btnDefaults->isEnabled() && m.btnFactory->isEnabled() && m.btnUpgrade->isEnabled());

    // A host that would add fields to the command is refused.
    settings.setValue(TfrmMain::kTrackingHostSetting, "evil.example.org,1,1\rAT+FACTORY");
    settings.sync();
    mark = f.mark();
    m.btnDefaultsClick();
    QCOMPARE(f.sent().mid(mark), QStringList());
    QCOMPARE(f.user.messages.size(), 1);
    settings.remove(TfrmMain::kTrackingHostSetting);
    QCOMPARE(TfrmMain::defaultTrackingHost(), QString::fromStdString(DefaultConfiguration{}.trackingHost));
}

void ConsoleWindowsTest::upgradeUnitRunsTheUpgradeCommand()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QStringList asked;
    f.app->frmUpgrade().prompts().ask = [&asked](QWidget*, const QString& title, const QString& text) {
        asked << title + "|" + text;
        return false;
    };
    m.btnUpgradeClick();
    QCOMPARE(asked, QStringList({"Upgrade Firmware|Do you want to upgrade the Unit?"}));
    QCOMPARE(f.sent(), QStringList());

    // The status poll rests while the upgrade runs: an acknowledgement of its
    // command could pass for a block's.
    bool pollWasActive = true;
    m.upgradeUnit = [&](QWidget*, int) { pollWasActive = m.tmrRefresh->isActive(); };
    m.btnUpgradeClick();
    QVERIFY(!pollWasActive);
    QVERIFY(m.tmrRefresh->isActive());
}

void ConsoleWindowsTest::tripRowsFollowTheLastRecordAndShowNames()
{
    ConsoleFixture f("Home,58.377700,26.729100\n");
    TfrmMain& m = f.main();
    m.setConnected(1);
    for (int i : {0, 1, 2})
        feed(m, trip(i));
    QCOMPARE(m.sgridTrips->model()->rowCount(), 3);
    QCOMPARE(cell(m, 2, 3), QString("Home"));  // about 13 m away
    QCOMPARE(cell(m, 2, 4), QString("58.365420,26.694130"));
    QCOMPARE(cell(m, 2, 5), QString("62 Km/h"));
    QCOMPARE(cell(m, 2, 6), QString("3.9 Km"));
    QCOMPARE(cell(m, 2, 7), QString("58.377600,26.729000"));
    for (int i : {2, 1, 0})
        feed(m, trip(i));
    QCOMPARE(m.sgridTrips->model()->rowCount(), 1);

    // Show Trips keeps row 1's text until record 0 comes.
    feed(m, trip(1));
    const qsizetype mark = f.mark();
    m.btnGetTripsClick();
    QCOMPARE(f.sent().mid(mark), QStringList({"AT+TRIPS"}));
    QCOMPARE(m.sgridTrips->model()->rowCount(), 1);
    QCOMPARE(cell(m, 0, 0), QString("07/12/26"));

    // Text from the unit stays text.
    feed(m, "+TRIPS,0,<b>07/12/26</b>,07:42,07:58,1,2,3,4,5,6");
    QCOMPARE(cell(m, 0, 0), QString("<b>07/12/26</b>"));
    feed(m, "+TRIPS,99999999999,1,2,3");  // no usable index: ignored
    QCOMPARE(cell(m, 0, 0), QString("<b>07/12/26</b>"));
}

void ConsoleWindowsTest::coordinateMenuOnlyOnPlaceCellsWithTheRightButton()
{
    ConsoleFixture f("Home,58.377600,26.729000\n");
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Nothing in the empty row.
    QVERIFY(!m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));
    feed(m, trip(0));
    QVERIFY(!m.sgridTripsMouseDown(Qt::LeftButton, cellCentre(m, 0, 3), false));
    QVERIFY(!m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 5), false));
    QVERIFY(!m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 0), false));

    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));  // shows "Home"
    QVERIFY(!m.btnNameCoordinate->isVisible() && m.btnRenameCoordinate->isVisible());
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 4), false));  // shows a coordinate
    QVERIFY(m.btnNameCoordinate->isVisible() && !m.btnRenameCoordinate->isVisible());
    QVERIFY(m.OpeninGoogleMaps1->isVisible() && m.btnDeleteName->isVisible());
}

void ConsoleWindowsTest::namingRenamingAndRemovingAPlace()
{
    ConsoleFixture f("Home,58.377600,26.729000\n");
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    feed(m, trip(1, "58.365480,26.694210", "58.377910,26.729450"));

    // Name the end of trip 0; trip 1 starts 9 m away and takes the name too.
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 4), false));
    f.user.texts = {QString("Öffice")};
    m.btnNameCoordinateClick();
    QCOMPARE(cell(m, 0, 4), QString("Öffice"));
    QCOMPARE(cell(m, 1, 3), QString("Öffice"));
    QCOMPARE(f.user.inputs.value(0), QString("Name Coordinate|Coordinate Name:|"));

    // The same name in other letters is refused.
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 1, 4), false));
    f.user.texts = {QString("HOME")};
    m.btnNameCoordinateClick();
    QCOMPARE(f.user.messages, QStringList({"Name Coordinate|Name already Exists!"}));
    QCOMPARE(cell(m, 1, 4), QString("Home"));  // within 0.2 km of Home anyway

    // A cancelled rename changes nothing; a new name shows at once everywhere.
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));
    f.user.texts = {QString()};  // cancelled
    m.btnRenameCoordinateClick();
    QCOMPARE(cell(m, 0, 3), QString("Home"));
    f.user.texts = {QString("House")};
    m.btnRenameCoordinateClick();
    QCOMPARE(f.user.inputs.last(), QString("Rename Coordinate|Coordinate Name:|Home"));
    QCOMPARE(cell(m, 0, 3), QString("House"));
    QCOMPARE(cell(m, 1, 4), QString("House"));

    // Delete Name: No keeps it, Yes brings the coordinates back.
    f.user.yesNo = {false, true};
    m.btnDeleteNameClick();
    QCOMPARE(cell(m, 0, 3), QString("House"));
    m.btnDeleteNameClick();
    QCOMPARE(f.user.questions.last(), QString("Delete name|Delete coordinate name: House?"));
    QCOMPARE(cell(m, 0, 3), QString("58.377600,26.729000"));

    QFile file(f.coordsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QString("Öffice,58.365420,26.694130\n"));
}

void ConsoleWindowsTest::aRefusedNameIsOfferedAgainAsTyped_data()
{
    QTest::addColumn<QString>("action");  // the menu entry
    QTest::addColumn<int>("column");      // the place cell
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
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
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, column), false));
    const QString title = m.findChild<QAction*>(action)->text();
    f.user.texts = {typed, QString("Mended")};
    m.findChild<QAction*>(action)->trigger();
    QCOMPARE(f.user.messages, QStringList{title + "|" + message});
    QCOMPARE(f.user.inputs.size(), 2);
    QCOMPARE(f.user.inputs[1], title + "|Coordinate Name:|" + typed);
    QCOMPARE(cell(m, 0, column), QString("Mended"));
}

void ConsoleWindowsTest::tripColumnsTakeTheUsersWidthAndCutTextShowsInATip()
{
    const QString longName = "The car park behind the old <b>market</b> hall";
    ConsoleFixture f((longName + ",58.377600,26.729000\n").toUtf8());
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QCOMPARE(cell(m, 0, 3), longName);

    // A cut name shows whole (as text, never markup) in a tip; a whole one has none.
    QWidget* viewport = m.sgridTrips->viewport();
    const auto tipAt = [&](int column) {
        QToolTip::hideText();
        const QPoint at = cellCentre(m, 0, column);
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(5), QString());
    const QString tip = tipAt(3);
    QVERIFY2(tip.contains(longName.toHtmlEscaped()), qPrintable(tip));

    // Dragging the edge of the start column's header widens it, and new
    // records keep the width.
    QHeaderView* header = m.sgridTrips->horizontalHeader();
    const int before = header->sectionSize(3);
    const int edge = header->sectionViewportPosition(3) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    QVERIFY2(header->sectionSize(3) >= before + 30,
             qPrintable(QString("%1 -> %2").arg(before).arg(header->sectionSize(3))));
    const int widened = header->sectionSize(3);
    feed(m, trip(1));
    QCOMPARE(header->sectionSize(3), widened);
}

void ConsoleWindowsTest::stationaryTimeBoxShowsADayInMinutes()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.tabSettings);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, "+TRACK,21600,30,86400,10000,20");
    QCOMPARE(m.cbox_trip_stop_time->currentText(), QString("1440"));
    QLineEdit* edit = m.cbox_trip_stop_time->lineEdit();
    // The text, the line edit's margins and the cursor.
    const int needed = edit->fontMetrics().horizontalAdvance("1440") + 6;
    QVERIFY2(edit->width() >= needed, qPrintable(QString("%1 < %2").arg(edit->width()).arg(needed)));
}

void ConsoleWindowsTest::exportOffersTheLastFolderAgain()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QSettings().remove(TfrmMain::kExportFolderSetting);
    feed(m, trip(0));
    QVERIFY(QDir(f.dir.path()).mkpath("exports"));
    const QString folder = f.dir.filePath("exports");
    f.user.saveChoice = ConsolePrompts::SaveChoice{folder + "/first.csv", "CSV, comma-separated values (*.csv)"};
    m.btnExcelClick();
    f.user.saveChoice = std::nullopt;
    m.btnExcelClick();
    QCOMPARE(f.user.suggestedPaths.size(), 2);
    QVERIFY2(QFileInfo(f.user.suggestedPaths[0]).absolutePath() != folder, qPrintable(f.user.suggestedPaths[0]));
    QCOMPARE(QFileInfo(f.user.suggestedPaths[1]).absolutePath(), folder);
    QVERIFY(QFileInfo(f.user.suggestedPaths[1]).fileName().startsWith("Tarvolink Trips "));

    // A folder that has gone is not offered.
    QVERIFY(QDir(folder).removeRecursively());
    m.btnExcelClick();
    QVERIFY(QFileInfo(f.user.suggestedPaths[2]).absolutePath() != folder);
}

void ConsoleWindowsTest::mapAddressEncodesTheUnitsText()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0, "58.377600,26.729000&q=elsewhere#x"));
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));
    m.OpeninGoogleMaps1Click();
    QCOMPARE(f.user.opened.size(), 1);
    const QUrl url = f.user.opened[0];
    QCOMPARE(url.path(), QString("/maps"));
    const QUrlQuery query(url);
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
    m.btnExcelClick();
    QFile csvFile(csv + ".csv");  // the filter's extension is added
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csvFile.readAll());
    QVERIFY2(text.startsWith("Date,Start,End,Start coordinates,End coordinates,Max Speed,Distance\r\n"),
             qPrintable(text));
    QVERIFY(text.contains("Home"));
    QVERIFY(f.user.opened.isEmpty());

    // The dialog only asked about "trips": replacing "trips.csv" is asked here.
    f.user.yesNo = {false};
    feed(m, trip(1));
    m.btnExcelClick();
    QCOMPARE(f.user.questions.last(), "Export Trips|" + csv + ".csv already exists.\nDo you want to replace it?");
    QCOMPARE(QFile(csv + ".csv").size(), text.toUtf8().size());  // kept
    f.user.yesNo = {true};
    m.btnExcelClick();
    QVERIFY(QFile(csv + ".csv").size() > text.toUtf8().size());  // replaced, with the second trip

    // A typed extension wins over the filter; the workbook is opened.
    const QString xlsx = f.dir.filePath("trips.xlsx");
    f.user.saveChoice = ConsolePrompts::SaveChoice{xlsx, "GPX 1.1 routes (*.gpx)"};
    m.btnExcelClick();
    QVERIFY(QFileInfo(xlsx).size() > 0);
    QCOMPARE(f.user.opened, QList<QUrl>({QUrl::fromLocalFile(xlsx)}));
    QCOMPARE(f.user.messages, QStringList());

    f.user.saveChoice = std::nullopt;  // cancelled
    m.btnExcelClick();
    QCOMPARE(f.user.opened.size(), 1);
}

void ConsoleWindowsTest::exportFailureSaysWhy()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.user.saveChoice =
        ConsolePrompts::SaveChoice{f.dir.filePath("no/such/folder/trips.xlsx"), "Excel workbook (*.xlsx)"};
    m.btnExcelClick();
    QCOMPARE(f.user.messages.size(), 1);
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
    m.pageControl->setCurrentWidget(m.TabSheet1);
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    feed(m, trip(0));
    QVERIFY(m.sgridTripsMouseDown(Qt::RightButton, cellCentre(m, 0, 3), false));
    m.OpeninGoogleMaps1Click();
    QCOMPARE(f.user.messages, QStringList());
    f.user.openUrlWorks = false;
    m.OpeninGoogleMaps1Click();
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
    feed(m, "+TRIPS,1,08/12/26,09:10,09:18,,,,,1.7,44");
    feed(m, trip(2, "58.377600,26.729000", ","));
    const QString path = f.dir.filePath(name);
    f.user.saveChoice = ConsolePrompts::SaveChoice{path, "Excel workbook (*.xlsx)"};
    m.btnExcelClick();
    QVERIFY(QFileInfo(path).size() > 0);
    if (note.isEmpty()) {
        QCOMPARE(f.user.messages, QStringList());
        return;
    }
    QCOMPARE(f.user.messages.size(), 1);
    QCOMPARE(f.user.messages[0], "Export Trips|The trips were saved to " + path + "\n" + note);
}

void ConsoleWindowsTest::networkWizardFillsTheSimBoxes()
{
    ConsoleFixture f({}, QByteArray("[Other]\nY=a,b,c,d\n[Operators]\nX=internet,,,*100#\n"
                                    "RSA: MTN=\"myMTN\",\"u\",p,*141#\n"));
    TfrmNetworkWizard& w = f.app->frmNetworkWizard();
    QCOMPARE(w.windowTitle(), QString("Network Wizard"));
    QCOMPARE(w.cboxNetwork->count(), 2);
    QCOMPARE(w.cboxNetwork->itemText(1), QString("RSA: MTN"));
    QCOMPARE(w.cboxNetwork->currentIndex(), 0);
    QVERIFY(w.lblNote->isHidden());

    TfrmMain& m = f.main();
    m.edtUSSDinterval->setText("6");
    w.cboxNetwork->setCurrentIndex(1);
    w.BitBtn1Click();
    QCOMPARE(m.edtAPN->text(), QString("myMTN"));
    QCOMPARE(m.edtAPN_username->text(), QString("u"));
    QCOMPARE(m.edtAPN_password->text(), QString("p"));
    QCOMPARE(m.edtUSSD->text(), QString("*141#"));
    QCOMPARE(m.edtUSSDinterval->text(), QString("24"));

    w.cboxNetwork->setCurrentIndex(0);
    w.BitBtn1Click();
    QCOMPARE(m.edtAPN->text(), QString("internet"));
    QCOMPARE(m.edtAPN_username->text(), QString());
    QCOMPARE(m.edtUSSD->text(), QString("*100#"));
}

void ConsoleWindowsTest::networkWizardWithoutSettingsFile()
{
    ConsoleFixture f;  // no Settings.ini
    TfrmNetworkWizard& w = f.app->frmNetworkWizard();
    QCOMPARE(w.cboxNetwork->count(), 0);
    QVERIFY(!w.lblNote->isHidden());
    QVERIFY(w.lblNote->text().contains("Settings.ini"));
    TfrmMain& m = f.main();
    m.edtAPN->setText("old");
    w.BitBtn1Click();
    QCOMPARE(m.edtAPN->text(), QString());
    QCOMPARE(m.edtUSSDinterval->text(), QString("24"));
}

void ConsoleWindowsTest::smsComposerBuildsTheExampleAndMask()
{
    ConsoleFixture f;
    TfrmSMSExtra& d = f.app->frmSMSExtra();
    QCOMPARE(d.windowTitle(), QString("Add to SMS"));
    d.Timer1Timer();
    QCOMPARE(d.exampleText(), QString());
    QCOMPARE(d.contentMask(), 0u);

    d.items[0]->setChecked(true);  // Unit ID
    d.items[4]->setChecked(true);  // GPS Status
    d.chkDescription->setChecked(true);
    d.edtExample->setText("typed over");
    d.Timer1Timer();
    QCOMPARE(d.exampleText(), QString(" ID:78190234 GPS:No Fix"));
    QCOMPARE(d.contentMask(), 0x45u);

    // Offered from the Settings tab; the timer runs only while it is open.
    QVERIFY(!d.Timer1->isActive());
    QTimer::singleShot(100, &d, [&d] {
        QVERIFY(d.Timer1->isActive());
        d.chkDescription->setChecked(false);
    });
    QTimer::singleShot(500, &d, [&d] { d.reject(); });
    f.main().btnSmsContentClick();
    QVERIFY(!d.Timer1->isActive());
    QCOMPARE(d.exampleText(), QString(" 78190234 No Fix"));
    QCOMPARE(d.contentMask(), 0x44u);
}

void ConsoleWindowsTest::capitalDOpensTheTerminalAndQuickSetsThePoll()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    QTest::keyClick(m.edtVersion, 'd');
    QVERIFY(!f.app->frmComms().isVisible());
    QTest::keyClick(m.edtVersion, 'D');
    QVERIFY(f.app->frmComms().isVisible());

    QVERIFY(f.app->frmComms().chkQuick->isChecked());
    f.app->frmComms().chkQuick->click();
    QCOMPARE(m.tmrRefresh->interval(), 30000);
    f.app->frmComms().chkQuick->click();
    QCOMPARE(m.tmrRefresh->interval(), 1000);
    QCOMPARE(f.sent(), QStringList());  // no unit: no immediate status query
}

QTEST_MAIN(ConsoleWindowsTest)
#include "console_windows_test.moc"

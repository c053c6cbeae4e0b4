// The whole console against the virtual unit through the device link and
// its reader thread: what a user does on a day with the unit, start to end.

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "console/qt/map_tab.h"
#include "console/qt/map_widget.h"
#include "console/qt/status_chart.h"
#include "console/qt/tile_layer.h"
#include "console_fixture.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "upgrade/frm_upgrade.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
using tarvolink::link::pumpWait;
using tarvolink::link::pumpWaitUntil;
using tarvolink::link::UnitModel;
using tarvolink::link::UnitSettings;

namespace {

// Upper bound for each pumpWaitUntil; the map test waits three times this long for the drive to
// move the fix.
constexpr int kWaitMs = 5000;

// Text of one cell of the trips grid, read as a string through the table view's model.
QString cell(TfrmMain& main, int gridRow, int column)
{
    const QAbstractItemModel* model = child<QTableView>(main, "sgridTrips")->model();
    return model->data(model->index(gridRow, column)).toString();
}

// QStringList::count returns qsizetype; the result is narrowed to int so it can be compared with
// the int counts kept by the tests.
int count(const QStringList& lines, const QString& line)
{
    return static_cast<int>(lines.count(line));
}

// True once the search panel is hidden and the version, battery and APN boxes all have text, that
// is, the unit was found and the answers to the connect queries are shown; false if that has not
// happened within kWaitMs.
bool connectedAndAnswered(ConsoleFixture& f)
{
    TfrmMain& m = f.main();
    return pumpWaitUntil(kWaitMs, [&] {
        return !child<QWidget>(m, "panelStatus")->isVisible() && !child<QLineEdit>(m, "edtVersion")->text().isEmpty() &&
               !child<QLineEdit>(m, "edt_volt_battery")->text().isEmpty() &&
               !child<QLineEdit>(m, "edtAPN")->text().isEmpty();
    });
}

}  // namespace

class ConsoleVirtualUnitTest : public QObject {
    Q_OBJECT
private slots:
    // Redirects QStandardPaths to Qt's test locations for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void startPaintsFirstThenMakesTheRestAndConnects();
    void connectQueriesAndPolls();
    void saveWritesTheUnitAndShowsWhatItKept();
    void aRefusedSettingIsToldAndKeepsWhatWasTyped_data();
    void aRefusedSettingIsToldAndKeepsWhatWasTyped();
    void tripsWithNamesAndDeleteAll();
    void rebootAndFactoryReset();
    void unplugAndReplug();
    void aSilentUnitKeepsThePollAsking();
    void oddStatusAndTripsFromAScenario();
    void theMapFollowsTheUnitAlongADrive();
};

// ConsoleApp is built by hand here because the fixture calls frmComms() in its constructor, while
// this test needs the deferred windows to still be absent right after start() returns.
void ConsoleVirtualUnitTest::startPaintsFirstThenMakesTheRestAndConnects()
{
    // Not the fixture: it makes the other windows at once.
    QTemporaryDir dir;
    ScriptedUser user;
    std::string error;
    auto link = tarvolink::link::createDeviceLink({true, ""}, error, quickTiming());
    ConsoleApp app(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"), user.prompts());
    // Counts the SMS composers under the main window: 0 right after start(), exactly 1 after the
    // first paint, which shows the deferred windows are made once.
    const auto made = [&app] { return app.frmMain.findChildren<TfrmSMSExtra*>().size(); };
    // The application icon is cleared so that the null check below proves start() itself has not
    // set it yet.
    QApplication::setWindowIcon(QIcon());  // whatever an earlier test left
    app.start();
    QVERIFY(app.frmMain.isVisible());
    QCOMPARE(made(), 0);
    QVERIFY(QApplication::windowIcon().isNull());

    // Painted: the composer, wizard and upgrade window (children of the main
    // window), the terminal and the icon, then the reader finds the unit.
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QWidget>(app.frmMain, "panelStatus")->isVisible(); }));
    QCOMPARE(made(), 1);
    QCOMPARE(app.frmMain.findChildren<TfrmNetworkWizard*>().size(), 1);
    QCOMPARE(app.frmMain.findChildren<tarvolink::upgrade::TfrmUpgrade*>().size(), 1);
    QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
    // Seeing ->ATI in the terminal means the reader opened the unit and the first query went out.
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return app.frmComms().text().contains("->ATI"); }));
}

void ConsoleVirtualUnitTest::connectQueriesAndPolls()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    QCOMPARE(child<QLineEdit>(m, "edtVersion")->text(), QString("3.05"));
    QCOMPARE(child<QLineEdit>(m, "edtSerial")->text(), QString("358811047623914"));
    QVERIFY(child<QLineEdit>(m, "edt_volt_battery")->text().contains(" V ("));
    QVERIFY(child<QLineEdit>(m, "edt_GSM_signal")->text().contains("dBm"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("internet"));
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("3"));
    QVERIFY(child<QCheckBox>(m, "chkLowPower")->isChecked());
    QCOMPARE(child<QComboBox>(m, "cboxIgnitionDetect")->currentIndex(), 1);
    QVERIFY(child<QLabel>(m, "lblUSSDRx")->text().startsWith("USSD received on: 01/12/2026"));
    QVERIFY(child<QPushButton>(m, "btnSaveSettings")->isEnabled() && child<QPushButton>(m, "btnGetTrips")->isEnabled());

    const QStringList sent = f.sent();
    // The session opens with two ATI queries; the virtual unit's own record is checked too, so the
    // terminal is not the only evidence.
    QCOMPARE(sent.mid(0, 2), QStringList({"ATI", "ATI"}));
    const std::vector<std::string> received = f.unit->receivedLines();
    QCOMPARE(received.front(), std::string("ATI"));

    // The poll: about one report a second while the unit answers.
    const size_t reports = child<StatusChart>(m, "chartStatus")->history().size();
    // The poll gives about one report a second, so 2.6 s should add two or three chart entries;
    // the range 2 to 6 allows for timer and scheduling jitter.
    pumpWait(2600);
    const size_t more = child<StatusChart>(m, "chartStatus")->history().size() - reports;
    QVERIFY2(more >= 2 && more <= 6, qPrintable(QString::number(more)));
}

void ConsoleVirtualUnitTest::saveWritesTheUnitAndShowsWhatItKept()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    child<QLineEdit>(m, "edtAPN")->setText("web.example");
    child<QLineEdit>(m, "edtAPN_username")->setText("me");
    child<QLineEdit>(m, "edtAPN_password")->setText("s3cret");
    child<QLineEdit>(m, "edtUSSD")->setText("*111#");
    child<QLineEdit>(m, "edtUSSDinterval")->setText("12");
    child<QComboBox>(m, "cbox_trip_stop_time")->setCurrentText("10");
    child<QCheckBox>(m, "chkLowPower")->setChecked(false);
    child<QComboBox>(m, "cboxIgnitionDetect")->setCurrentIndex(2);
    // click emits clicked directly, and every check below runs without pumping events, so Save
    // must write the unit and re-query it before it returns.
    click(m, "btnSaveSettings");

    const UnitSettings kept = f.unit->inspect(&UnitModel::settings);
    QCOMPARE(kept.apn, std::string("web.example"));
    QCOMPARE(kept.apnUser, std::string("me"));
    QCOMPARE(kept.apnPassword, std::string("s3cret"));
    QCOMPARE(kept.ussd, std::string("*111#"));
    QCOMPARE(kept.ussdIntervalHours, 12);
    // Only the third value follows the stationary-time box, which is in minutes: the 10 chosen
    // there is stored as 600 seconds (the unit's earlier 3 appears as 180 in the refusal rows).
    QCOMPARE(kept.track, (std::array<int32_t, 5>{21600, 30, 600, 10000, 20}));
    // The unchecked low-power box is stored as 0, and ignition index 2 is stored as 2.
    QCOMPARE(kept.lowPower, 0);
    QCOMPARE(kept.ignition, 2);
    // The re-query's answers are on screen when Save returns.
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("10"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN_password")->text(), QString("s3cret"));
    QVERIFY(child<QPushButton>(m, "btnSaveSettings")->isEnabled());
    // The password went to the unit and came back, but never to the screen.
    const QString terminal = f.app->frmComms().text();
    // The unit stored the real password, yet the terminal shows eight asterisks in its place, both
    // in the command sent and in the unit's reply.
    QVERIFY(terminal.contains("->AT+GPRS=web.example,me,********"));
    QVERIFY(terminal.contains("+GPRS,web.example,me,********"));
    QVERIFY(!terminal.contains("s3cret"));
}

void ConsoleVirtualUnitTest::aRefusedSettingIsToldAndKeepsWhatWasTyped_data()
{
    // Each row names a fault option handed to the virtual unit through the fixture.
    QTest::addColumn<QString>("faults");
    // The expected message is compared as the whole "title|text" string that ScriptedUser records.
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<int>("stopSeconds");  // what the unit keeps
    QTest::addColumn<QString>("apn");
    // Appended, after a newline, to every refusal message.
    const QString kept = "\nThe unit keeps its previous value; the Settings tab still shows what you typed.";
    // A refused AT+TRACK= leaves the stop time at 180 s while the APN, sent by a separate command,
    // is still stored.
    QTest::newRow("stationary time") << "error=AT+TRACK="
                                     << "Save|The unit refused the setting \"Time stationary before ending trip\"." +
                                            kept
                                     << 180 << "web.example";
    // A refused AT+GPRS= leaves the APN at internet while the stop time is still stored as 600.
    QTest::newRow("GPRS") << "error=AT+GPRS="
                          << "Save|The unit refused the setting \"GPRS APN / Username / Password\"." + kept << 600
                          << "internet";
    // With @once each set command fails only on its first use; both refusals are joined into a
    // single message that uses "settings" in the plural, and neither value is stored.
    QTest::newRow("both, the first time only")
        << "error=AT+TRACK=@once|AT+GPRS=@once"
        << "Save|The unit refused the settings \"Time stationary before ending trip\" and "
           "\"GPRS APN / Username / Password\"." +
               kept
        << 180 << "internet";
    // A refused query or a refused status poll is not reported, and Save still stores both values.
    QTest::newRow("a refused query tells nothing") << "error=AT+TRACK?" << QString() << 600 << "web.example";
    QTest::newRow("a refused status poll tells nothing") << "error=AT+STATS" << QString() << 600 << "web.example";
}

void ConsoleVirtualUnitTest::aRefusedSettingIsToldAndKeepsWhatWasTyped()
{
    QFETCH(QString, faults);
    QFETCH(QString, message);
    QFETCH(int, stopSeconds);
    QFETCH(QString, apn);
    ConsoleFixture f({}, std::nullopt, faults.toStdString());
    TfrmMain& m = f.main();
    f.app->start();
    // The APN box having text shows the connect answers arrived; the extra 300 ms lets the
    // remaining replies land before the boxes are edited below.
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QLineEdit>(m, "edtAPN")->text().isEmpty(); }));
    pumpWait(300);
    child<QComboBox>(m, "cbox_trip_stop_time")->setCurrentText("10");
    child<QLineEdit>(m, "edtAPN")->setText("web.example");
    click(m, "btnSaveSettings");

    const UnitSettings kept = f.unit->inspect(&UnitModel::settings);
    QCOMPARE(kept.track[2], stopSeconds);
    QCOMPARE(QString::fromStdString(kept.apn), apn);
    // Exactly one recorded message when the row expects one, and none at all when its message is
    // empty.
    QCOMPARE(f.user.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // What the user typed stays, refused or kept.
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("10"));
    QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("web.example"));

    // Saved again: a setting the unit now takes shows what it kept, and a
    // refusal that is not repeated tells nothing.
    if (faults.endsWith("@once")) {
        click(m, "btnSaveSettings");
        QCOMPARE(f.user.messages.size(), 1);
        QCOMPARE(f.unit->inspect(&UnitModel::settings).track[2], 600);
        QCOMPARE(f.unit->inspect(&UnitModel::settings).apn, std::string("web.example"));
        QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("10"));
        QCOMPARE(child<QLineEdit>(m, "edtAPN")->text(), QString("web.example"));
    }
}

void ConsoleVirtualUnitTest::tripsWithNamesAndDeleteAll()
{
    // The names file holds two named points; grid columns 3 and 4 show a name where a trip
    // position matches one, e.g. the unit's 58.377600,26.729000 is shown as Home although the file
    // has 58.377650,26.729050, 0.00005 degrees away, while column 7 keeps the raw coordinates.
    ConsoleFixture f("Home,58.377650,26.729050\nOffice,58.386100,26.742800\n");
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    // The expected row count comes from the virtual unit's own trip list, so the test follows
    // whatever trips it holds.
    const int trips = static_cast<int>(f.unit->inspect(&UnitModel::trips).size());
    click(m, "btnGetTrips");
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QTableView>(m, "sgridTrips")->model()->rowCount() == trips; }));
    pumpWait(300);
    QCOMPARE(cell(m, 0, 3), QString("Home"));
    QCOMPARE(cell(m, 0, 7), QString("58.377600,26.729000"));
    QCOMPARE(cell(m, 2, 4), QString("Office"));
    QCOMPARE(cell(m, 3, 3), QString("Office"));

    // One Yes for the confirmation the delete asks.
    f.user.yesNo = {true};
    click(m, "btnDeleteAll");
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return f.unit->inspect(&UnitModel::trips).empty(); }));
    pumpWait(300);
    // With no trips the grid still keeps a single row, and its cells are blank.
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 1);
    QCOMPARE(cell(m, 0, 0), QString());
}

void ConsoleVirtualUnitTest::rebootAndFactoryReset()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    // Saving a changed APN first lets the factory reset show: afterwards the re-query brings back
    // internet.
    child<QLineEdit>(m, "edtAPN")->setText("changed");
    click(m, "btnSaveSettings");
    // Two Yes answers, used in order by the reboot confirmation and then by the factory reset
    // confirmation.
    f.user.yesNo = {true, true};
    click(m, "btnReboot");
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return f.unit->inspect(&UnitModel::resets) == 1; }));
    click(m, "btnFactory");
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return f.unit->inspect(&UnitModel::factoryResets) == 1; }));
    // The re-query shows the unit's factory settings again.
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QLineEdit>(m, "edtAPN")->text() == "internet"; }));
}

void ConsoleVirtualUnitTest::unplugAndReplug()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    const QString battery = child<QLineEdit>(m, "edt_volt_battery")->text();

    f.unit->unplug();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QWidget>(m, "panelStatus")->isVisible(); }));
    // On unplug the search progress restarts at 0, and it must then reach at least 2, which shows
    // the sweep is running.
    QCOMPARE(child<QProgressBar>(m, "pbarSearch")->value(), 0);
    QVERIFY(!child<QPushButton>(m, "btnSaveSettings")->isEnabled() && !child<QPushButton>(m, "btnReboot")->isEnabled());
    QVERIFY(!child<QLineEdit>(m, "edt_volt_battery")->text().isEmpty());  // the last status stays
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return child<QProgressBar>(m, "pbarSearch")->value() >= 2; }));

    const int queriesBefore = count(f.sent(), "ATI");
    f.unit->plug();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QWidget>(m, "panelStatus")->isVisible(); }));
    QVERIFY(child<QPushButton>(m, "btnSaveSettings")->isEnabled());
    // Reconnecting sends exactly two more ATI queries, just as the first connect did.
    QCOMPARE(count(f.sent(), "ATI"), queriesBefore + 2);
    QVERIFY(connectedAndAnswered(f));
    Q_UNUSED(battery);
}

void ConsoleVirtualUnitTest::aSilentUnitKeepsThePollAsking()
{
    // A unit that does not answer the status query: the poll asks at every
    // tick once the unit has been quiet for half a second, and the boxes keep
    // their text.
    ConsoleFixture f({}, std::nullopt, "noanswer=AT+STATS");
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return !child<QLineEdit>(m, "edtVersion")->text().isEmpty(); }));
    const int before = count(f.sent(), "AT+STATS");
    pumpWait(2200);
    const int asked = count(f.sent(), "AT+STATS") - before;
    // Over 2.2 s, with a fresh query at each tick once the unit has been quiet for 0.5 s, a few
    // AT+STATS are expected; the range 2 to 5 allows for timing.
    QVERIFY2(asked >= 2 && asked <= 5, qPrintable(QString::number(asked)));
    // No status reply ever arrives, so the battery box is still empty.
    QCOMPARE(child<QLineEdit>(m, "edt_volt_battery")->text(), QString());
}

void ConsoleVirtualUnitTest::oddStatusAndTripsFromAScenario()
{
    // A unit at the edges of its ranges, and trips sent out of order with
    // fields missing.
    QTemporaryDir dir;
    const QString scenario = dir.filePath("odd.scenario");
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The trips are listed with indices 2, 0, 1: the one at index 0 has only a date and a start
    // time, and the one at index 1 has no end position.
    file.write("gsm 13\nsignal 99\ngps off\nbattery 3.2\nmodem 5.0\ncharging yes\ntrips clear\n"
               "trip 2,12/12/26,08:00,08:20,58.377600,26.729000,58.365420,26.694130,4.0,61\n"
               "trip 0,10/12/26,07:42\n"
               "trip 1,11/12/26,17:05,17:21,58.365480,26.694210,,,4.1,58\n");
    file.close();
    ConsoleFixture f({}, std::nullopt, "scenario=" + scenario.toStdString());
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    // Each expected text pins how the console shows a value at the edge of its range.
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_status")->text(), QString("unknown - Warning: Supply voltage too high!"));
    QCOMPARE(child<QLineEdit>(m, "edt_GSM_signal")->text(), QString("unknown"));  // quality 99: the modem has no value
    QCOMPARE(child<QLineEdit>(m, "edt_GPS_signal")->text(), QString("Switched Off"));
    QVERIFY2(child<QLineEdit>(m, "edt_volt_battery")->text().endsWith("(0%) Charging"),
             qPrintable(child<QLineEdit>(m, "edt_volt_battery")->text()));

    click(m, "btnGetTrips");
    // The grid is headed by the index 0 trip dated 10/12/26, not by the first one sent, so rows
    // follow the trip index rather than the order of arrival.
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return cell(m, 0, 0) == "10/12/26"; }));
    pumpWait(300);
    QCOMPARE(child<QTableView>(m, "sgridTrips")->model()->rowCount(), 2);  // the last record was index 1
    // Missing fields come out empty: the first row has no end time and shows its missing position
    // as a bare comma, and the second shows its start position but a bare comma for its end.
    QCOMPARE(cell(m, 0, 2), QString());
    QCOMPARE(cell(m, 0, 3), QString(","));
    QCOMPARE(cell(m, 1, 3), QString("58.365480,26.694210"));
    QCOMPARE(cell(m, 1, 4), QString(","));
}

void ConsoleVirtualUnitTest::theMapFollowsTheUnitAlongADrive()
{
    // The unit drives east at 300 km/h; tiles come from an empty folder, so
    // no tile server is asked.
    QTemporaryDir dir;
    // Tiles come from a file URL inside the empty temporary folder; the setting is removed at the
    // end so later tests see the default.
    QSettings().setValue(kTileTemplateSetting, "file://" + dir.path() + "/{z}/{x}/{y}.png");
    const QString scenario = dir.filePath("drive.scenario");
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // At 300 km/h the unit covers about 83 m a second, and at latitude 58.4 a longitude step of
    // 1e-4 degree is about 6 m, so one or two reports pass the threshold below.
    file.write("fix 3\nsatellites 9 9\nposition 58.377600 26.729000\nheading 90\ndriving yes\nspeed 300\n");
    file.close();
    ConsoleFixture f({}, std::nullopt, "scenario=" + scenario.toStdString());
    TfrmMain& m = f.main();
    f.app->start();
    QVERIFY(connectedAndAnswered(f));
    auto* tab = child<MapTab>(m, "tabMap");
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(tab);
    QVERIFY(pumpWaitUntil(kWaitMs, [&] { return tab->trail().lastFix().has_value(); }));
    const double startLongitude = tab->trail().lastFix()->position.longitude;
    // The wait ends on a fix that has moved east of the first one and carries a heading, allowing
    // up to three times kWaitMs.
    QVERIFY(pumpWaitUntil(3 * kWaitMs, [&] {
        const auto fix = tab->trail().lastFix();
        return fix && fix->position.longitude > startLongitude + 1e-4 && fix->headingDegrees;
    }));

    const auto fix = tab->trail().lastFix();
    // Heading 90 is due east, so the latitude stays within 1e-3 of the start, and the reported
    // heading may differ from 90 by less than 5 degrees.
    QVERIFY(std::abs(fix->position.latitude - 58.3776) < 1e-3);
    QVERIFY2(std::abs(*fix->headingDegrees - 90.0) < 5.0, qPrintable(QString::number(*fix->headingDegrees)));
    const MapWidget* map = tab->mapWidget();
    QVERIFY(map);
    const auto marker = map->markerPoint();
    QVERIFY(marker);
    const tarvolink::console::map::ViewPoint expected = map->view().toView(fix->position);
    // The marker must sit within half a pixel of where the view projects the last fix.
    QVERIFY(std::abs(marker->x - expected.x) < 0.5 && std::abs(marker->y - expected.y) < 0.5);
    // Following the car: the marker is where the view is centred.
    QVERIFY(std::abs(marker->x - map->view().width / 2.0) < 2.0);
    QSettings().remove(kTileTemplateSetting);
}

QTEST_MAIN(ConsoleVirtualUnitTest)
#include "console_virtual_unit_test.moc"

// Settings profiles in the console's Settings tab, against the virtual unit:
// the unit's values saved to a file, and a file's changes sent through Save.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "console/core/unit_settings.h"
#include "console_fixture.h"
#include "devicelink/qt/pump_wait.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
namespace devlink = tarvolink::link;
using devlink::UnitModel;

namespace {

// The console started and the unit's settings on the tab.
bool startedAndAnswered(ConsoleFixture& f)
{
    f.app->start();
    QLineEdit* apn = child<QLineEdit>(f.main(), "edtAPN");
    // Waits up to 5000 ms for the APN field to be filled, which shows that the unit's settings
    // have been read back onto the tab; the result is whether that happened in time.
    const bool answered = devlink::pumpWaitUntil(5000, [apn] { return !apn->text().isEmpty(); });
    devlink::pumpWait(300);  // the rest of the first queries
    return answered;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty file look
// the same to the checks.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString writeProfile(ConsoleFixture& f, const QByteArray& text)
{
    // Every call writes the same "profile.ini" in the fixture's directory, so a later call
    // replaces the earlier profile; a failed open is ignored and the path is still returned.
    const QString path = f.dir.filePath("profile.ini");
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

// The commands since `mark` that write a setting.
QStringList settingCommands(const ConsoleFixture& f, qsizetype mark)
{
    QStringList written;
    // Only the commands after the first `mark` entries are looked at, and only those that write a
    // setting, so queries sent while applying are not counted.
    for (const QString& command : f.sent().mid(mark))
        if (settingWrittenBy(command.toStdString()))
            written << command;
    return written;
}

}  // namespace

class SettingsTabProfileTest : public QObject {
    Q_OBJECT
private slots:
    // Test mode points the standard locations at test directories, so the console's own files stay
    // out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void saveWritesTheUnitsValues_data();
    void saveWritesTheUnitsValues();
    void anExistingFileIsReplacedOnlyAfterYes();
    void applySendsTheChangesAndReports_data();
    void applySendsTheChangesAndReports();
    void nothingIsSent_data();
    void nothingIsSent();
    void thePasswordIsNeverShown();
};

void SettingsTabProfileTest::saveWritesTheUnitsValues_data()
{
    QTest::addColumn<bool>("withPassword");
    // The single row value is the answer given when saving asks whether to include the password.
    QTest::newRow("without the password") << false;
    QTest::newRow("with the password") << true;
}

void SettingsTabProfileTest::saveWritesTheUnitsValues()
{
    QFETCH(bool, withPassword);
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // Before the console has started, neither profile button can be used.
    QVERIFY(!child<QPushButton>(m, "btnSaveProfile")->isEnabled());
    QVERIFY(!child<QPushButton>(m, "btnApplyProfile")->isEnabled());
    QVERIFY(startedAndAnswered(f));
    QVERIFY(child<QPushButton>(m, "btnSaveProfile")->isEnabled());
    QVERIFY(child<QPushButton>(m, "btnApplyProfile")->isEnabled());
    // The password is first saved to the unit through Save Settings, so the unit holds a value
    // that the profile may or may not take.
    child<QLineEdit>(m, "edtAPN_password")->setText("s3cret");
    click(m, "btnSaveSettings");
    QCOMPARE(f.unit->inspect(&UnitModel::settings).apnPassword, std::string("s3cret"));

    // Half typed: the file still gets the unit's value, and the user is told.
    child<QLineEdit>(m, "edtAPN")->setText("typed.example");
    const QString path = f.dir.filePath("unit.ini");
    // The scripted save dialog returns this path, and the one queued yes/no answer goes to the
    // password question.
    f.user.saveChoice = ConsolePrompts::SaveChoice{path, "Settings profiles (*.ini)"};
    f.user.yesNo = {withPassword};
    click(m, "btnSaveProfile");

    QVERIFY(f.user.suggestedPaths.last().endsWith("/Tarvolink settings.ini"));
    QCOMPARE(f.user.messages.size(), 1);
    QVERIFY(f.user.messages[0].contains("not saved to the unit"));
    QCOMPARE(f.user.questions.size(), 1);
    QVERIFY(f.user.questions[0].contains("password"));
    const QString text = readAll(path);
    // Each key is matched with a newline on both sides, so the whole "key = value" line must be
    // there, not just part of a longer one.
    QVERIFY(text.contains("\napn = internet\n"));
    QVERIFY(text.contains("\nstationary_minutes = 3\n"));
    QVERIFY(text.contains("\nlow_power = yes\n"));
    QVERIFY(!text.contains("typed.example"));
    QCOMPARE(text.contains("\npassword = s3cret\n"), withPassword);
    QCOMPARE(text.contains("s3cret"), withPassword);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // A file that holds the password must not be readable by group or others; one without it has
    // at least one of those bits set.
    QCOMPARE(bool(QFileInfo(path).permissions() & others), !withPassword);
}

void SettingsTabProfileTest::anExistingFileIsReplacedOnlyAfterYes()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QVERIFY(startedAndAnswered(f));
    const QString path = writeProfile(f, "old\n");
    f.user.saveChoice = ConsolePrompts::SaveChoice{path, "Settings profiles (*.ini)"};
    // The single "no" answers the question about replacing the existing file.
    f.user.yesNo = {false};
    click(m, "btnSaveProfile");
    QCOMPARE(f.user.questions.size(), 1);
    QVERIFY(f.user.questions[0].contains("already exists"));
    QCOMPARE(readAll(path), QString("old\n"));

    // The answers are used in order: "yes" to replace the file, then "no" to the password
    // question.
    f.user.yesNo = {true, false};
    click(m, "btnSaveProfile");
    QVERIFY(readAll(path).contains("\napn = internet\n"));
}

void SettingsTabProfileTest::applySendsTheChangesAndReports_data()
{
    QTest::addColumn<QString>("faults");
    // This is the third field of AT+TRACK: stationary_minutes = 10 becomes 10 × 60 = 600 seconds
    // in both rows.
    QTest::addColumn<int>("stopSeconds");  // what the unit keeps
    QTest::addColumn<int>("lowPower");
    QTest::addColumn<QString>("report");
    QTest::newRow("both taken")
        << QString() << 600 << 0
        << "\nstationary_minutes: \"3\" -> \"10\": accepted\nlow_power: \"yes\" -> \"no\": accepted";
    QTest::newRow("low power refused")
        << "error=AT+LOWPOWER=" << 600 << 1
        << "\nstationary_minutes: \"3\" -> \"10\": accepted\nlow_power: \"yes\" -> \"no\": refused";
}

void SettingsTabProfileTest::applySendsTheChangesAndReports()
{
    QFETCH(QString, faults);
    ConsoleFixture f({}, std::nullopt, faults.toStdString());
    TfrmMain& m = f.main();
    QVERIFY(startedAndAnswered(f));
    // Against the unit, only stationary_minutes (3 to 10) and low_power (yes to no) differ, and
    // the preview must list just those two; ignition and the matching apn must not appear in it.
    f.user.openPath = writeProfile(f, "# two changes\n[Trip]\nstationary_minutes = 10\n[Unit]\nlow_power = no\n"
                                      "ignition = 1\n[GPRS]\napn = internet\n");
    // The mark is taken just before the click, so settingCommands sees only what the apply sent.
    const qsizetype mark = f.mark();
    click(m, "btnApplyProfile");

    QFETCH(int, stopSeconds);
    QFETCH(int, lowPower);
    QFETCH(QString, report);
    QCOMPARE(f.user.confirmations.size(), 1);
    // Prompts are recorded as "title|text".
    QCOMPARE(f.user.confirmations[0], "Apply Settings from File|These settings will change:\n"
                                      "stationary_minutes: \"3\" -> \"10\"\nlow_power: \"yes\" -> \"no\"");
    const devlink::UnitSettings kept = f.unit->inspect(&UnitModel::settings);
    // The other four tracking fields keep the values the unit already had.
    QCOMPARE(kept.track, (std::array<int32_t, 5>{21600, 30, stopSeconds, 10000, 20}));
    QCOMPARE(kept.lowPower, lowPower);
    QCOMPARE(kept.apn, std::string("internet"));
    // Both commands go out even in the row where the unit refuses the second; no third command is
    // sent for ignition or apn.
    QCOMPARE(settingCommands(f, mark), QStringList({"AT+TRACK=21600,30,600,10000,20", "AT+LOWPOWER=0"}));
    // The final report starts with the title and the profile's path and ends with one line per
    // key, marked accepted or refused.
    QVERIFY(f.user.messages.last().startsWith("Apply Settings from File|" + f.user.openPath.value() + ":"));
    QVERIFY(f.user.messages.last().endsWith(report));
    // The tab shows what the unit kept; a refused box keeps the profile's value.
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("10"));
    QVERIFY(!child<QCheckBox>(m, "chkLowPower")->isChecked());
}

void SettingsTabProfileTest::nothingIsSent_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<bool>("cancel");      // at the preview
    QTest::addColumn<QString>("message");  // the start of the one message; empty: none
    // The fourth line of the profile is "low_power = maybe"; the message names that line number,
    // the key and the accepted values.
    QTest::newRow("a refused value") << QByteArray("[Trip]\nstationary_minutes = 10\n[Unit]\nlow_power = maybe\n")
                                     << false
                                     << "Apply Settings from File|Nothing was sent: %1 has values the unit may not "
                                        "be given.\nline 4: low_power: yes or no, not \"maybe\"";
    // A key given twice stops the whole profile, not just the second value.
    QTest::newRow("a key given twice") << QByteArray("[Trip]\nstationary_minutes = 10\nstationary_minutes = 20\n")
                                       << false << "Apply Settings from File|Nothing was sent: %1 has values";
    QTest::newRow("cancelled at the preview") << QByteArray("[Trip]\nstationary_minutes = 10\n") << true << QString();
    QTest::newRow("nothing to change") << QByteArray("[Trip]\nstationary_minutes = 3\n[GPRS]\napn = internet\n")
                                       << false
                                       << "Apply Settings from File|Nothing to change: the unit has every value of %1.";
    // The console does not read the tracking server back: its keys are left alone.
    QTest::newRow("only the tracking server")
        << QByteArray("[Server]\nhost = other.example\nport = 81\nflag = 0\n") << false
        << "Apply Settings from File|Nothing to change: the unit has every value of %1.\n"
           "Left as they are (tarvolink-link settings apply sets them):\nhost\nport\nflag";
}

void SettingsTabProfileTest::nothingIsSent()
{
    QFETCH(QByteArray, profile);
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QVERIFY(startedAndAnswered(f));
    const QString path = writeProfile(f, profile);
    f.user.openPath = path;
    // An OK/Cancel answer of false cancels at the preview.
    f.user.okCancel = {!cancel};
    const devlink::UnitSettings before = f.unit->inspect(&UnitModel::settings);
    const qsizetype mark = f.mark();
    click(m, "btnApplyProfile");
    // The extra wait lets any command that would be sent late show up in the checks below.
    devlink::pumpWait(300);

    // The preview appears only in the cancelled row; in every other row the apply stops before
    // reaching it.
    QCOMPARE(f.user.confirmations.size(), cancel ? 1 : 0);
    if (message.isEmpty())
        QVERIFY(f.user.messages.isEmpty());
    else {
        QCOMPARE(f.user.messages.size(), 1);
        // %1 is replaced by the profile's path, and on failure the actual message is printed.
        QVERIFY2(f.user.messages[0].startsWith(message.arg(path)), qPrintable(f.user.messages[0]));
    }
    QCOMPARE(settingCommands(f, mark), QStringList());
    QVERIFY(f.unit->inspect(&UnitModel::settings) == before);
    // The tab still shows the unit's 3, not the profile's value.
    QCOMPARE(child<QComboBox>(m, "cbox_trip_stop_time")->currentText(), QString("3"));
}

void SettingsTabProfileTest::thePasswordIsNeverShown()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    QVERIFY(startedAndAnswered(f));
    // Against the unit, this profile changes apn, user and password.
    f.user.openPath = writeProfile(f, "[GPRS]\napn = web.example\nuser = me\npassword = s3cret\n");
    click(m, "btnApplyProfile");

    // The real password reaches the unit, even though every place it is shown masks it.
    QCOMPARE(f.unit->inspect(&UnitModel::settings).apnPassword, std::string("s3cret"));
    QCOMPARE(f.user.confirmations.size(), 1);
    // The old value shows as an empty string and the new one only as asterisks.
    QVERIFY(f.user.confirmations[0].contains("\npassword: \"\" -> ********"));
    QVERIFY(f.user.messages.last().contains("apn: \"internet\" -> \"web.example\": accepted"));
    const QString terminal = f.app->frmComms().text();
    QVERIFY(terminal.contains("->AT+GPRS=web.example,me,********"));
    // The terminal, every preview and every message are all checked for the plain password.
    for (const QString& shown : QStringList{terminal, f.user.confirmations.join('\n'), f.user.messages.join('\n')})
        QVERIFY(!shown.contains("s3cret"));
}

QTEST_MAIN(SettingsTabProfileTest)
#include "settings_tab_profile_test.moc"

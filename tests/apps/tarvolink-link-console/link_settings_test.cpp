// tarvolink-link settings get and apply run as a program against the virtual
// unit: the profile it writes, what apply sends, shows and reports, and a
// profile it refuses.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "../link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

}  // namespace

// Each slot runs tarvolink-link as a separate process through startLinkTool and finishLinkTool,
// then checks its exit code, standard output and standard error; profiles and unit scenarios are
// files in a temporary directory of the slot's own.
class LinkSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every slot, so replacing dir_ gives each slot an empty directory
    // and drops the one the previous slot used.
    void init();
    void getWritesEveryKeyWithoutThePassword();
    void getWithPasswordIsPrivate();
    void applySendsTheChanges();
    void dryRunSendsNothing();
    void refusedSettingIsReported();
    void badProfilesSendNothing_data();
    void badProfilesSendNothing();

private:
    // Returns a path inside the slot's directory and writes `text` there first only when it is not
    // null; the default null QByteArray just names the file, which gives the "missing" profile row
    // a path to nothing.
    QString file(const QString& name, const QByteArray& text = {});
    // The virtual unit with GPRS user "me" and password "s3cret".
    QString unitWithPassword(const QString& more = {});
    std::unique_ptr<QTemporaryDir> dir_;
};

void LinkSettingsTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString LinkSettingsTest::file(const QString& name, const QByteArray& text)
{
    const QString path = dir_->filePath(name);
    if (!text.isNull()) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
    return path;
}

QString LinkSettingsTest::unitWithPassword(const QString& more)
{
    // `more` is appended to the --virtual-unit option, so a slot can add options after the
    // scenario file, as dryRunSendsNothing does with ",error=...".
    return "--virtual-unit=scenario=" + file("unit.txt", "set gprs internet,me,s3cret\n") + more;
}

// Starts the tool with `args` and waits for it with finishLinkTool's default wait, returning the
// exit code and both captured streams.
static Run runTool(const QStringList& args)
{
    return tarvolink::testing::finishLinkTool(tarvolink::testing::startLinkTool(args));
}

void LinkSettingsTest::getWritesEveryKeyWithoutThePassword()
{
    const Run run = runTool({"settings", "get", unitWithPassword()});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Keys the scenario does not set come from the virtual unit itself; apn and user come from the
    // scenario line. Every entry but the comment line is matched with its newline, so a longer
    // value such as "port = 8080" would not pass for "port = 80".
    for (const char* line :
         {"[Trip]\n", "stationary_minutes = 3\n", "track_value_1 = 21600\n", "[Unit]\n", "low_power = yes\n",
          "ignition = 1\n", "ussd = *100#\n", "interval_hours = 24\n", "apn = internet\n", "user = me\n",
          "host = track.example.com\n", "port = 80\n", "flag = 0\n", "# Low power mode"})
        QVERIFY2(run.out.contains(line), line);
    // Without --include-password the secret may appear on neither stream, not even in diagnostics.
    QVERIFY2(!run.out.contains("s3cret") && !run.err.contains("s3cret"), qPrintable(describe(run)));
    // The leading newline makes only a key at the start of a line count, not the word inside other
    // text.
    QVERIFY(!run.out.contains("\npassword ="));
}

void LinkSettingsTest::getWithPasswordIsPrivate()
{
    const QString profile = file("unit.ini", "old text anyone could read\n");
    // The file already exists and others may read it, so the mode checked below shows the tool
    // narrows an existing file's permissions and not only those of a new file.
    QVERIFY(QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const Run run = runTool({"settings", "get", "--include-password", "-o", profile, unitWithPassword()});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // With -o the profile goes to the file, so standard output stays empty.
    QVERIFY(run.out.isEmpty());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(profile).constData(), &st), 0);
    // Masking with 0777 drops the file-type bits of st_mode; only owner read and write, 0600, may
    // remain.
    QCOMPARE(st.st_mode & 0777, 0600U);
    QFile in(profile);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll().contains("\npassword = s3cret\n"));
}

void LinkSettingsTest::applySendsTheChanges()
{
    // Against the unit this profile changes four values (stationary_minutes 3 to 10, low_power yes
    // to no, password s3cret to n3w, port 80 to 8080); ignition = 1 is listed nowhere below.
    const QString profile = file("unit.ini", "[Trip]\nstationary_minutes = 10\n[Unit]\nlow_power = no\nignition = 1\n"
                                             "[GPRS]\npassword = n3w\n[Server]\nport = 8080\n");
    const Run run = runTool({"settings", "apply", profile, unitWithPassword()});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Changes come first with both passwords shown as eight asterisks, then one result line per
    // setting group sent; the GPRS group goes out whole, so the unchanged APN and user travel with
    // the new password.
    QCOMPARE(run.out, QString("will change:\n"
                              "  stationary_minutes: \"3\" -> \"10\"\n"
                              "  low_power: \"yes\" -> \"no\"\n"
                              "  password: ******** -> ********\n"
                              "  port: \"80\" -> \"8080\"\n"
                              "Time stationary before ending trip: accepted\n"
                              "Enable Low power mode: accepted\n"
                              "GPRS APN / Username / Password: accepted\n"
                              "Tracking server: accepted\n"));
    // Each sent command is echoed on standard error after "-> ", with the password masked.
    QVERIFY2(run.err.contains("-> AT+GPRS=internet,me,********"), qPrintable(run.err));
    QVERIFY2(!run.err.contains("n3w") && !run.err.contains("s3cret"), qPrintable(run.err));
    // This text is written when a setting is refused, as refusedSettingIsReported checks, so its
    // absence means every change was kept.
    QVERIFY2(!run.err.contains("did not keep"), qPrintable(run.err));
}

void LinkSettingsTest::dryRunSendsNothing()
{
    // Keys with no section header are accepted too.
    const QString profile = file("unit.ini", "low_power = no\npassword = n3w\n");
    // A unit refusing both commands: a dry run never asks it.
    const Run run =
        runTool({"settings", "apply", profile, "--dry-run", unitWithPassword(",error=AT+LOWPOWER=|AT+GPRS=")});
    // The unit would answer ERROR to both commands, so exit 0 shows neither was sent.
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.endsWith("would send:\n  AT+LOWPOWER=0\n  AT+GPRS=internet,me,********\n"), qPrintable(run.out));
    // No "-> AT+" echo means no command reached the unit.
    QVERIFY2(!run.err.contains("-> AT+"), qPrintable(run.err));
    QVERIFY(!run.out.contains("n3w"));
}

void LinkSettingsTest::refusedSettingIsReported()
{
    const QString profile = file("unit.ini", "stationary_minutes = 10\nlow_power = no\n");
    // With no scenario the unit keeps its own values and only refuses the low power command.
    const Run run = runTool({"settings", "apply", profile, "--virtual-unit=error=AT+LOWPOWER="});
    // One refusal makes the exit status 1 even though the other setting was accepted.
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    // The accepted setting is reported before the refused one, so a refusal does not stop the
    // rest.
    QVERIFY2(run.out.endsWith("Time stationary before ending trip: accepted\nEnable Low power mode: refused\n"),
             qPrintable(run.out));
    QVERIFY2(run.err.contains("\"AT+LOWPOWER=0\": ERROR"), qPrintable(run.err));
    QVERIFY2(run.err.contains("did not keep the change low_power"), qPrintable(run.err));
}

void LinkSettingsTest::badProfilesSendNothing_data()
{
    // Each row pairs a profile text with a message expected on standard error; lines count from 1,
    // and the CR LF row shows those line ends are counted the same way.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("errMentions");
    QTest::newRow("bad value") << QByteArray("[Unit]\nlow_power = maybe\n")
                               << "line 2: low_power: yes or no, not \"maybe\"";
    QTest::newRow("bad password") << QByteArray("password = a,b\n")
                                  << "line 1: password: \"Password\" may not contain a comma";
    QTest::newRow("twice") << QByteArray("port = 80\r\nport = 81\r\n") << "line 2: port: given twice";
    // A null text makes file() write nothing, so the profile does not exist.
    QTest::newRow("missing") << QByteArray() << "no such file";
}

void LinkSettingsTest::badProfilesSendNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, errMentions);
    const QString profile = file("unit.ini", text);
    // A bare --virtual-unit gives a unit without scenario or errors.
    const Run run = runTool({"settings", "apply", profile, "--virtual-unit"});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(errMentions), qPrintable(describe(run)));
    // A bad profile stops the run before connecting: neither "connected" nor any "->" echo may
    // appear, and nothing reaches standard output.
    QVERIFY2(!run.err.contains("connected") && !run.err.contains("->"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

QTEST_MAIN(LinkSettingsTest)
#include "link_settings_test.moc"

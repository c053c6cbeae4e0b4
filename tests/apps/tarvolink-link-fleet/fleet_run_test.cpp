// Fleet runs (--unit all) through runFleet against several virtual units:
// a unit that fails (refused, busy, unplugged) fails alone while the others
// finish; the result lines, the summary, the exit status; status --json as one
// array; an interrupt cancels every worker; an upgrade without --yes sends nothing.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "apps/common/unit_source.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/fleet_run.h"
#include "devicelink/virtualunit/virtual_units.h"

using namespace tarvolink::link;

namespace {

// Rewinds a temporary file the run wrote to, reads it to the end and closes it, so each stream can
// be read only once.
QString readAll(FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return QString::fromStdString(text);
}

// `code` stays -1 when the units could not be made; `units` keeps the order the source listed them
// in.
struct FleetRun {
    int code = -1;
    QString out;
    QString err;
    std::vector<PresentUnit> units;

    // The result line of unit `index`, without its time.
    QString outcome(size_t index) const
    {
        const QString label = QString::fromStdString(*units.at(index).deviceId);
        for (const QString& line : out.split('\n'))
            if (line.startsWith(label + " "))
                return line.mid(label.size()).section("  ", 0, -2).trimmed();
        // A readable text instead of an empty one, so a failing check names the unit that had no
        // line.
        return "(no line for " + label + ")";
    }
    QString describe() const { return QString("exit %1\nout:\n%2\nerr:\n%3").arg(code).arg(out, err); }
};

// `cl` on every unit `units` describes; `during` runs with the units once the
// workers started, `interrupted` is asked as the program's signal watch is.
FleetRun runOn(const std::string& units, const LinkCommandLine& cl, bool terminal = false,
               const std::function<void(VirtualUnits&)>& during = {}, const std::function<bool()>& interrupted = {})
{
    FleetRun run;
    std::unique_ptr<UnitSource> source;
    std::string error;
    if (UnitSource::make(LinkOptions{true, units}, source, error) != UnitSource::Made::Made) {
        run.err = QString::fromStdString(error);
        return run;
    }
    run.units = source->present();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    // A zero timer fires only once an event loop turns, so `during` runs inside runFleetWith
    // rather than before it starts.
    if (during)
        QTimer::singleShot(0, [&] { during(*source->virtualUnits()); });
    // `terminal` defaults to false, so progress comes as plain lines unless a test asks for the
    // block.
    run.code = runFleetWith(*source, run.units, cl, interrupted, FleetStreams{out, err, terminal}).exitCode;
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

}  // namespace

class FleetRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aUnitFailsAlone_data();
    void aUnitFailsAlone();
    void unitUnpluggedDuringTheRun();
    void terminalBlockShowsEveryUnitsEnd();
    void statusJsonIsOneArray();
    void upgradeWithoutYesSendsNothing();
    void interruptCancelsEveryWorker();

private:
    std::string path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }
    LinkCommandLine command(const QString& name) const;
    QTemporaryDir dir_;
};

void FleetRunTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    // A script with STARTUP and TIMER sections for download, a one-key profile for settings apply,
    // and a firmware file laid out as in the program test.
    std::ofstream(path("counter.txt")) << "//~~STARTUP\nX = 1\n//~~TIMER\nX = X + 1\n";
    std::ofstream(path("unit.ini")) << "[Unit]\nlow_power = no\n";
    std::string firmware = "Tarvolink,3.10";
    firmware.resize(256, '\0');
    firmware += std::string(256 * 64, '\x5A');
    std::ofstream(path("tarvolink.fw"), std::ios::binary) << firmware;
}

LinkCommandLine FleetRunTest::command(const QString& name) const
{
    LinkCommandLine cl;
    cl.waitSeconds = 5;
    if (name == "download") {
        cl.command = LinkCommand::Download;
        cl.transfer.file = path("counter.txt");
    } else if (name == "delete-code") {
        cl.command = LinkCommand::DeleteCode;
    } else if (name == "upgrade") {
        cl.command = LinkCommand::Upgrade;
        cl.transfer.file = path("tarvolink.fw");
        // yes is set so the upgrade goes ahead; upgradeWithoutYesSendsNothing clears it.
        cl.transfer.yes = true;
    } else if (name == "settings apply") {
        cl.command = LinkCommand::Settings;
        cl.settings.apply = true;
        cl.settings.file = path("unit.ini");
    } else if (name == "status --json") {
        cl.command = LinkCommand::Status;
        cl.console.json = true;
    }
    return cl;
}

void FleetRunTest::aUnitFailsAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("units");
    // failing is a 0-based index while the unitN options count from 1, so unit2 is index 1.
    QTest::addColumn<int>("failing");  // -1: none
    QTest::addColumn<QString>("outcome");

    QTest::newRow("all delete") << "delete-code"
                                << "count=3" << -1 << "";
    QTest::newRow("all upgrade") << "upgrade"
                                 << "count=3" << -1 << "";
    QTest::newRow("refused setting") << "settings apply"
                                     << "count=3,unit2:error=AT+LOWPOWER=" << 1 << "failed: refused AT+LOWPOWER";
    QTest::newRow("refused download") << "download"
                                      << "count=3,unit2:error=AT+SOURCE" << 1 << "failed: error updating source code";
    QTest::newRow("busy") << "settings apply"
                          << "count=3,unit3:busy" << 2 << "failed: busy";
    QTest::newRow("no permission") << "delete-code"
                                   << "count=3,unit1:noaccess" << 0 << "failed: no permission to open";
    // slow=3 keeps the upgrade running past the unplug at 300 ms.
    QTest::newRow("unplugged at 300 ms") << "upgrade"
                                         << "count=3,slow=3,unit2:unplug-at=300" << 1 << "failed: unit unplugged";
}

void FleetRunTest::aUnitFailsAlone()
{
    QFETCH(QString, command);
    QFETCH(QString, units);
    QFETCH(int, failing);
    QFETCH(QString, outcome);

    const FleetRun run = runOn(units.toStdString(), this->command(command));
    // Every other unit must still end ok while the failing one carries the expected outcome.
    QCOMPARE(run.units.size(), size_t{3});
    for (size_t i = 0; i < 3; ++i)
        QVERIFY2(run.outcome(i) == (static_cast<int>(i) == failing ? outcome : "ok"), qPrintable(run.describe()));
    QVERIFY2(run.out.endsWith(failing < 0 ? "3 units: 3 ok, 0 failed\n" : "3 units: 2 ok, 1 failed\n"),
             qPrintable(run.describe()));
    // One failed unit is enough to make the whole run exit kExitFailed.
    QCOMPARE(run.code, failing < 0 ? int{kExitOk} : int{kExitFailed});
}

void FleetRunTest::unitUnpluggedDuringTheRun()
{
    // Replies held back 3 ms: the upgrade outlasts the unplug 200 ms after the start.
    const FleetRun run = runOn("count=3,slow=3", command("upgrade"), false, [](VirtualUnits& units) {
        // The 200 ms count starts from the `during` call, once the workers run; unit(0) is the
        // first unit in the list.
        QTimer::singleShot(200, [&units] { units.unit(0).unplug(); });
    });
    QVERIFY2(run.outcome(0) == "failed: unit unplugged", qPrintable(run.describe()));
    QVERIFY2(run.outcome(1) == "ok" && run.outcome(2) == "ok", qPrintable(run.describe()));
    QCOMPARE(run.code, int{kExitFailed});
}

void FleetRunTest::terminalBlockShowsEveryUnitsEnd()
{
    const FleetRun run = runOn("count=2,unit2:busy", command("delete-code"), true);
    const QString first = QString::fromStdString(*run.units[0].deviceId);
    const QString second = QString::fromStdString(*run.units[1].deviceId);
    // The block drawn, then each line rewritten in place.
    QVERIFY2(run.err.startsWith(first + "  waiting\n" + second + "  waiting\n"), qPrintable(run.describe()));
    QVERIFY2(run.err.contains("\x1b[2A\r" + first + "  deleting code 100%\x1b[K\x1b[2B\r"), qPrintable(run.describe()));
    QVERIFY2(run.err.contains("\x1b[2A\r" + first + "  ok\x1b[K\x1b[2B\r"), qPrintable(run.describe()));
    QVERIFY2(run.err.contains("\x1b[1A\r" + second + "  failed: busy\x1b[K\x1b[1B\r"), qPrintable(run.describe()));
    // The command's own words, after the block, led by the unit.
    QVERIFY2(run.err.contains("tarvolink-link: " + first + ": code deleted\n"), qPrintable(run.describe()));
}

void FleetRunTest::statusJsonIsOneArray()
{
    const FleetRun run = runOn("count=3,unit3:busy", command("status --json"));
    QJsonParseError error{};
    // Standard output must be one JSON document, an array of one object per unit in unit order.
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError && document.isArray(), qPrintable(run.describe()));
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject unit = array.at(i).toObject();
        QCOMPARE(unit.value("unit").toString(), QString::fromStdString(*run.units[static_cast<size_t>(i)].deviceId));
        QCOMPARE(unit.value("outcome").toString(), i == 2 ? "failed: busy" : "ok");
        // The status object's own members follow; its device ID is the unit's.
        if (i < 2)
            QVERIFY2(unit.size() > 3 && unit.value("device_id") == unit.value("unit"), qPrintable(run.out));
    }
    // In JSON mode the summary goes to standard error, led by the program name, leaving standard
    // output pure JSON.
    QVERIFY2(run.err.endsWith("tarvolink-link: 3 units: 2 ok, 1 failed\n"), qPrintable(run.err));
    QCOMPARE(run.code, int{kExitFailed});
}

void FleetRunTest::upgradeWithoutYesSendsNothing()
{
    LinkCommandLine cl = command("upgrade");
    cl.transfer.yes = false;
    const FleetRun run = runOn("count=2", cl);
    // Without yes the run ends with the usage exit status and prints no result line.
    QCOMPARE(run.code, int{kExitUsage});
    QVERIFY2(run.out.isEmpty(), qPrintable(run.describe()));
}

void FleetRunTest::interruptCancelsEveryWorker()
{
    QElapsedTimer clock;
    clock.start();
    // Slow enough that the upgrades are still running when the interrupt comes.
    const FleetRun run =
        runOn("count=3,slow=20", command("upgrade"), false, {}, [&clock] { return clock.elapsed() > 400; });
    for (size_t i = 0; i < 3; ++i)
        QVERIFY2(run.outcome(i) == "failed: interrupted", qPrintable(run.describe()));
    QVERIFY2(run.out.endsWith("3 units: 0 ok, 3 failed\n"), qPrintable(run.describe()));
    QCOMPARE(run.code, int{kExitFailed});
}

QTEST_GUILESS_MAIN(FleetRunTest)
#include "fleet_run_test.moc"

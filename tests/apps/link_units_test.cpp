// tarvolink-link with several virtual units on the bus: list shows each
// unit's device ID, a command without --unit refuses and lists them, --unit
// reaches the chosen one.

#include <QProcess>
#include <QTest>

#include "link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

// Starts the tool with the inherited environment and waits up to 20 s. The exit code is -1 if the
// tool did not end in that time or crashed, and both outputs are returned as text.
Run runTool(const QStringList& args)
{
    return tarvolink::testing::finishLinkTool(tarvolink::testing::startLinkTool(args), 20000);
}

// Asks for three virtual units. The expected outputs below place them at bus 1, addresses 2 to 4,
// with IDs ending in 914, 915 and 916.
const QString kThree = "--virtual-unit=count=3";

}  // namespace

class LinkUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void list_data();
    void list();
    void reachesTheChosenUnit_data();
    void reachesTheChosenUnit();
    void refusesOrFindsNothing_data();
    void refusesOrFindsNothing();
    void aUnitPluggedInDuringTheWaitIsFound_data();
    void aUnitPluggedInDuringTheWaitIsFound();
    void allOfSeveralIsAFleetRun();
};

void LinkUnitsTest::list_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // The whole of stdout is compared, so this row fixes the exact line format: one line per unit,
    // addresses zero-padded to three digits.
    QTest::newRow("three") << QStringList{"list", kThree} << 0
                           << "bus 001 address 002 id 16d0:06af can be opened ID 358811047623914\n"
                              "bus 001 address 003 id 16d0:06af can be opened ID 358811047623915\n"
                              "bus 001 address 004 id 16d0:06af can be opened ID 358811047623916\n";
    // Only what the unit answers to ATI is shown as its ID.
    QTest::newRow("silent and busy") << QStringList{"list", "--virtual-unit=count=3,unit2:noanswer=ATI,unit3:busy"} << 0
                                     << "bus 001 address 002 id 16d0:06af can be opened ID 358811047623914\n"
                                        "bus 001 address 003 id 16d0:06af can be opened\n"
                                        "bus 001 address 004 id 16d0:06af busy\n";
    // With --unit, list keeps only the matching unit and still exits 0.
    QTest::newRow("one chosen") << QStringList{"list", kThree, "--unit", "358811047623916"} << 0
                                << "bus 001 address 004 id 16d0:06af can be opened ID 358811047623916\n";
    // Every unit is busy, so the exit status is 1, yet each unit is still listed.
    QTest::newRow("none openable") << QStringList{"list", "--virtual-unit=count=2,busy"} << 1
                                   << "bus 001 address 002 id 16d0:06af busy\n"
                                      "bus 001 address 003 id 16d0:06af busy\n";
}

// The exit code is checked first, with the tool's full output as the failure message. After that,
// stdout must match the row exactly.
void LinkUnitsTest::list()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QCOMPARE(run.out, out);
}

// Covers each accepted form of --unit: a device ID, bus:address such as 1:3, the zero-padded
// 001:002, and the --unit=VALUE spelling. The position of --unit relative to the --virtual-unit
// option does not matter. With a single unit, both "all" and its own ID reach that unit.
void LinkUnitsTest::reachesTheChosenUnit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outMentions");
    QTest::newRow("status by ID") << QStringList{"status", kThree, "--unit", "358811047623916"}
                                  << "device_id: 358811047623916\n";
    QTest::newRow("status by bus:address")
        << QStringList{"status", "--unit", "1:3", kThree} << "device_id: 358811047623915\n";
    QTest::newRow("status by padded bus:address")
        << QStringList{"status", "--unit=001:002", kThree} << "device_id: 358811047623914\n";
    QTest::newRow("send") << QStringList{"send", "--unit", "1:3", kThree, "ATI"} << "+INFO:ID:358811047623915\nOK\n";
    // Plain --virtual-unit gives one unit, so "all" acts on it alone and the JSON output carries
    // its ID as a quoted value.
    QTest::newRow("all of one unit") << QStringList{"status", "--json", "--unit", "all", "--virtual-unit"}
                                     << "\"device_id\": \"358811047623914\"";
    QTest::newRow("the only unit by ID") << QStringList{"send", "--virtual-unit", "--unit", "358811047623914", "ATI"}
                                         << "+INFO:ID:358811047623914\n";
}

// Only a substring of stdout is checked. Stderr must not hold the "several units" refusal, which
// would mean --unit was ignored.
void LinkUnitsTest::reachesTheChosenUnit()
{
    QFETCH(QStringList, args);
    QFETCH(QString, outMentions);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(outMentions), qPrintable(describe(run)));
    QVERIFY2(!run.err.contains("several units"), qPrintable(describe(run)));
}

// Without --unit, any command run with several units exits with 2. A --unit value that matches no
// unit exits with 3. Both hold for status, send and download alike.
void LinkUnitsTest::refusesOrFindsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("heading");
    QTest::newRow("no --unit") << QStringList{"status", kThree} << 2
                               << "tarvolink-link: several units are present; choose one with --unit:\n";
    QTest::newRow("send without --unit") << QStringList{"send", "ATI", kThree} << 2
                                         << "tarvolink-link: several units are present; choose one with --unit:\n";
    QTest::newRow("no such address") << QStringList{"status", kThree, "--unit", "1:9"} << 3
                                     << "tarvolink-link: no unit matches --unit 1:9; present:\n";
    QTest::newRow("no such ID") << QStringList{"download", "x.txt", kThree, "--unit", "358811047600000"} << 3
                                << "tarvolink-link: no unit matches --unit 358811047600000; present:\n";
}

// Stdout must stay empty. Stderr is the heading followed by one line per present unit, each line
// starting with the --unit value that selects it, for example "--unit 1:2".
void LinkUnitsTest::refusesOrFindsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, heading);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    QCOMPARE(run.err, heading + "  --unit 1:2  16d0:06af  ID 358811047623914  can be opened\n"
                                "  --unit 1:3  16d0:06af  ID 358811047623915  can be opened\n"
                                "  --unit 1:4  16d0:06af  ID 358811047623916  can be opened\n");
}

// The virtual unit is unplugged from the start and comes back after 1000. The tool's wait for a
// unit must pick it up, both when it runs without --unit and when it looks for the unit by ID.
void LinkUnitsTest::aUnitPluggedInDuringTheWaitIsFound_data()
{
    QTest::addColumn<QStringList>("args");
    const QString late = "--virtual-unit=unplug-at=0,replug-after=1000";
    QTest::newRow("without --unit") << QStringList{"status", late};
    QTest::newRow("by ID") << QStringList{"status", late, "--unit", "358811047623914"};
}

// Passes only if the tool exits 0 and reports the unit that appeared late.
void LinkUnitsTest::aUnitPluggedInDuringTheWaitIsFound()
{
    QFETCH(QStringList, args);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.contains("device_id: 358811047623914\n"), qPrintable(describe(run)));
}

// "--unit all" with several units is handed to the fleet run, not refused.
void LinkUnitsTest::allOfSeveralIsAFleetRun()
{
    // Exit statuses 0 and 1 are both accepted. The test only requires that neither the
    // several-units refusal nor the no-match message appears.
    const Run run = runTool({"status", "--json", "--unit", "all", kThree});
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(!run.err.contains("several units") && !run.err.contains("no unit matches"), qPrintable(describe(run)));
}

// QTEST_MAIN supplies main(). The .moc include is needed because a Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(LinkUnitsTest)
#include "link_units_test.moc"

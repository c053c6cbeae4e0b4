// tarvolink-link run as a program against the virtual unit: exit codes and
// what it prints.

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

#include "link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

// Starts the tool through the shared helper and returns the running process, so a test can signal
// it before its output is collected.
QProcess* startTool(const QStringList& args)
{
    return tarvolink::testing::startLinkTool(args);
}

// Waits for the process and gathers its exit code, standard output and standard error through the
// shared helper, for at most timeoutMs; the default bound is 20 s.
Run finish(QProcess* process, int timeoutMs = 20000)
{
    return tarvolink::testing::finishLinkTool(process, timeoutMs);
}

// Starts the tool and waits for it in one step, with finish's default bound.
Run runTool(const QStringList& args)
{
    return finish(startTool(args));
}

}  // namespace

class TarvolinkLinkTest : public QObject {
    Q_OBJECT
private slots:
    void send_data();
    void send();
    void noUnitAppears();
    void usageErrors_data();
    void usageErrors();
    void help();
    void list_data();
    void list();
    void monitorEndsOnTimeAndSignal();
};

// Each row gives the arguments, the exit code, the expected standard output line by line, and a
// piece of text that standard error must contain; options may come before or after the command and
// its lines.
void TarvolinkLinkTest::send_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");  // stdout, line by line
    QTest::addColumn<QString>("errMentions");

    QTest::newRow("answered") << QStringList{"send", "--virtual-unit", "ATI", "AT+LOWPOWER?"} << 0
                              << QStringList{"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK", "+LOWPOWER,1",
                                             "OK"}
                              << "connected 16d0:06af";
    // error=AT+X makes the unit answer ERROR to AT+X, so the run stops there: ATI is never
    // answered, standard output holds only ERROR and the exit code is 1.
    QTest::newRow("refused stops the run") << QStringList{"--virtual-unit=error=AT+X", "send", "AT+X", "ATI"} << 1
                                           << QStringList{"ERROR"} << "\"AT+X\": ERROR";
    // The unit's ERROR CHARGE BATTERY reply is printed as it came, while standard error carries
    // the message written for a person.
    QTest::newRow("charge battery is a refusal")
        << QStringList{"send", "AT+SOURCE=1", "--virtual-unit=charge"} << 1 << QStringList{"ERROR CHARGE BATTERY"}
        << "Error: Please connect battery or wait for battery to charge!";
    // With --timeout 300 and no reply, nothing reaches standard output and the message names the
    // 300 ms limit.
    QTest::newRow("no answer") << QStringList{"send", "--timeout", "300", "--virtual-unit=noanswer=ATI", "ATI"} << 1
                               << QStringList{} << "no answer to \"ATI\" within 300 ms";
    // The unit is pulled out after its first line: the ATI reply is printed, then AT+STATS fails
    // with exit 1.
    QTest::newRow("unit leaves") << QStringList{"send", "--virtual-unit=unplug-after=1,noanswer=AT+STATS", "ATI",
                                                "AT+STATS"}
                                 << 1 << QStringList{"+INFO:Version:3.05", "+INFO:ID:358811047623914", "OK"}
                                 << "\"AT+STATS\"";
    // identity=2 changes the USB id the tool reports, and fw=9.99 changes the version line of the
    // ATI reply.
    QTest::newRow("second identity") << QStringList{"send", "ATI", "--virtual-unit=identity=2,fw=9.99"} << 0
                                     << QStringList{"+INFO:Version:9.99", "+INFO:ID:358811047623914", "OK"}
                                     << "connected eb03:0920";
}

void TarvolinkLinkTest::send()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, errMentions);

    const Run run = runTool(args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    // Output ends with a newline, so splitting leaves an empty last element, e.g. "OK\n" gives
    // {"OK", ""}; the next line checks that element and drops it.
    QStringList lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QString());
    // The virtual unit may add its debug lines; the replies must be there in order.
    lines.removeIf([](const QString& l) { return l.startsWith('~'); });
    QCOMPARE(lines, out);
    QVERIFY2(run.err.contains(errMentions), qPrintable(describe(run)));
}

// Without --virtual-unit the tool looks for a real unit and finds none.
void TarvolinkLinkTest::noUnitAppears()
{
    // No virtual unit: the test machine has no real one on its USB.
    QElapsedTimer clock;
    clock.start();
    // --wait 2 makes the tool look for a unit for 2 s before giving up with exit code 3.
    const Run run = runTool({"send", "--wait", "2", "ATI"});
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    QVERIFY(run.err.contains("no unit appeared within 2 s"));
    // At least 2000 ms must pass, showing that the tool waited the whole time rather than giving
    // up at once.
    QVERIFY(clock.elapsed() >= 2000);
}

// Each row is a malformed command line; "explode" is not a fault the virtual unit knows.
void TarvolinkLinkTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"flash"};
    QTest::newRow("unknown option") << QStringList{"list", "--fast"};
    QTest::newRow("bad number") << QStringList{"send", "ATI", "--timeout", "soon"};
    QTest::newRow("bad faults") << QStringList{"list", "--virtual-unit=explode"};
}

// A usage error gives exit code 2, nothing on standard output, and exactly one line on standard
// error that begins with the program's name.
void TarvolinkLinkTest::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.err.startsWith("tarvolink-link: "));
}

// --help after a command still ends with 0, puts the usage text on standard output and leaves
// standard error empty.
void TarvolinkLinkTest::help()
{
    const Run run = runTool({"monitor", "--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: tarvolink-link"));
    QVERIFY(run.err.isEmpty());
}

// faults is appended directly to "--virtual-unit": "" gives the bare option, and "=identity=2"
// gives "--virtual-unit=identity=2".
void TarvolinkLinkTest::list_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("line");
    QTest::newRow("first identity") << ""
                                    << "bus 001 address 002 id 16d0:06af can be opened ID 358811047623914";
    QTest::newRow("second identity") << "=identity=2"
                                     << "bus 001 address 002 id eb03:0920 can be opened ID 358811047623914";
}

void TarvolinkLinkTest::list()
{
    QFETCH(QString, faults);
    QFETCH(QString, line);
    const Run run = runTool({"list", "--virtual-unit" + faults});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // Standard output must be exactly this one line.
    QCOMPARE(run.out, line + "\n");
}

// First checks that --seconds 3 ends monitoring by itself with 0 after at least 3 s; then checks
// that SIGINT and SIGTERM each also end it with 0.
void TarvolinkLinkTest::monitorEndsOnTimeAndSignal()
{
    QElapsedTimer clock;
    clock.start();
    const Run timed = runTool({"monitor", "--seconds", "3", "--virtual-unit"});
    QVERIFY2(timed.exitCode == 0, qPrintable(describe(timed)));
    QVERIFY(clock.elapsed() >= 3000);
    QVERIFY2(timed.err.contains("tarvolink-link: connected 16d0:06af\n"), qPrintable(describe(timed)));

    for (const int signal : {SIGINT, SIGTERM}) {
        QProcess* process = startTool({"--virtual-unit", "monitor"});
        QVERIFY(process->waitForStarted());
        // Waits 1.5 s so that the tool has been running before the signal is sent.
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(process->processId()), signal);
        // Uses a 5 s bound, shorter than the default, for the end after the signal.
        const Run stopped = finish(process, 5000);
        QVERIFY2(stopped.exitCode == 0, qPrintable(describe(stopped)));
    }
}

QTEST_MAIN(TarvolinkLinkTest)
#include "tarvolink_link_test.moc"

// tarvolink-link --unit all run as a program against three virtual units:
// results and summary on standard output, progress as plain lines on a
// standard error that is no terminal, and SIGINT cancelling every unit.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <string>

#include "../link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

// Three virtual units slowed with slow=20, so their upgrades are still running when the interrupt
// comes.
constexpr const char* kThree = "--virtual-unit=count=3,slow=20";

}  // namespace

class FleetProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resultsOnOutputProgressOnError();
    void interruptCancelsEveryUnit();

private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

void FleetProgramTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The firmware file is a 256-byte header that starts with this text and is padded with zero
    // bytes, followed by 256 × 64 = 16384 bytes of one repeated value.
    std::string firmware = "Tarvolink,3.10";
    firmware.resize(256, '\0');
    firmware += std::string(256 * 64, '\x5A');
    std::ofstream(path("tarvolink.fw").toStdString(), std::ios::binary) << firmware;
}

void FleetProgramTest::resultsOnOutputProgressOnError()
{
    const Run run = tarvolink::testing::finishLinkTool(
        tarvolink::testing::startLinkTool({"delete-code", "--unit", "all", "--virtual-unit=count=3,unit2:busy"}));
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    // Results go to standard output, one line per unit in unit order with outcomes padded so the
    // times line up, then the summary; ^ and $ make the whole output match.
    const QRegularExpression results("^358811047623914  ok            \\d+\\.\\d s\n"
                                     "358811047623915  failed: busy  \\d+\\.\\d s\n"
                                     "358811047623916  ok            \\d+\\.\\d s\n"
                                     "3 units: 2 ok, 1 failed\n$");
    QVERIFY2(results.match(run.out).hasMatch(), qPrintable(describe(run)));
    // Progress and each unit's messages go to standard error as plain lines, the messages led by
    // the program name and the unit.
    for (const char* line : {"358811047623914 deleting code 100%\n", "358811047623915 failed: busy\n",
                             "358811047623916 ok\n", "tarvolink-link: 358811047623916: code deleted\n"})
        QVERIFY2(run.err.contains(line), qPrintable(describe(run)));
    // The tool's standard error is a pipe here, not a terminal, so no escape sequence may appear.
    QVERIFY2(!run.err.contains("\x1b["), qPrintable(describe(run)));
}

void FleetProgramTest::interruptCancelsEveryUnit()
{
    QProcess* process =
        tarvolink::testing::startLinkTool({"upgrade", path("tarvolink.fw"), "--yes", "--unit", "all", kThree});
    QVERIFY(process->waitForStarted());
    // Waits 1.5 s so every unit is mid-upgrade when SIGINT arrives.
    QTest::qWait(1500);
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    // Allows up to 10 s for the tool to exit after the signal.
    const Run run = tarvolink::testing::finishLinkTool(process, 10000);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    // All three units, not just one of them, must end as interrupted.
    QCOMPARE(run.out.count("failed: interrupted"), 3);
    QVERIFY2(run.out.endsWith("3 units: 0 ok, 3 failed\n"), qPrintable(describe(run)));
}

QTEST_GUILESS_MAIN(FleetProgramTest)
#include "fleet_program_test.moc"

// tarvolink-link download, delete-code and upgrade run as a program against
// its virtual unit: exit statuses and the messages on standard error.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <string>

#include "link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

QProcess* startTool(const QStringList& args)
{
    return tarvolink::testing::startLinkTool(args);
}

// Waits for the process with a default bound of 30 s.
Run finish(QProcess* process, int timeoutMs = 30000)
{
    return tarvolink::testing::finishLinkTool(process, timeoutMs);
}

}  // namespace

class TransferCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void download_data();
    void download();
    void upgrade_data();
    void upgrade();
    void interruptStopsTheUpgrade();

private:
    // Full path of a file inside the test's temporary directory.
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Writes in binary mode so the bytes reach the file unchanged.
    void write(const char* name, const std::string& bytes) const
    {
        std::ofstream(path(name).toStdString(), std::ios::binary) << bytes;
    }
    // Pads the header with NULs, or cuts it, to 256 bytes, then adds imageBytes bytes of 0x5A;
    // fw("Tarvolink,3.10", 0) gives a 256-byte file that holds only a header.
    static std::string fw(const std::string& header, size_t imageBytes)
    {
        std::string bytes = header;
        bytes.resize(256, '\0');
        return bytes + std::string(imageBytes, '\x5A');
    }
    // QTemporaryDir removes the directory and its files when the test object is destroyed.
    QTemporaryDir dir_;
};

void TransferCommandsTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    write("counter.txt", "//~~STARTUP\nX = 1\n//~~TIMER\nX = X + 1\n");
    // 300 lines of code, so the unplug-after=4 row pulls the unit out partway through the
    // transfer.
    std::string longer = "//~~STARTUP\n";
    for (int i = 0; i < 300; ++i)
        longer += "X = X + " + std::to_string(i) + "\n";
    write("longer.txt", longer);
    // This header's fields are quoted; the "without --yes" row shows it printed as Tarvolink 3.10.
    write("tarvolink.fw", fw("\"Tarvolink\",\"3.10\"", 300));
    // A Kipu header that only the console product accepts, and only when the major version matches
    // the unit's.
    write("kipu.fw", fw("KipuII,3.20", 600));
    write("header-only.fw", fw("Tarvolink,3.10", 0));
    // 400 blocks of 256 image bytes, so a slowed unit is still receiving when
    // interruptStopsTheUpgrade sends its signal.
    write("big.fw", fw("Tarvolink,3.10", 256 * 400));
}

void TransferCommandsTest::download_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errMentions");
    const QString script = path("counter.txt");
    QTest::newRow("sent") << QStringList{"download", script, "--virtual-unit"} << 0 << "code sent";
    // Same arguments as "sent", but this row checks the progress message reaching 100%.
    QTest::newRow("progress") << QStringList{"download", script, "--virtual-unit"} << 0 << "sending code 100% (";
    QTest::newRow("slow unit") << QStringList{"download", script, "--virtual-unit=slow=150"} << 0 << "code sent";
    QTest::newRow("unit answering late") << QStringList{"download", script, "--virtual-unit=slow=1500"} << 0
                                         << "code sent";
    // A late answer does not hide a refusal: an ERROR to AT+SOURCE still fails the download.
    QTest::newRow("unit answering late refuses the code")
        << QStringList{"download", script, "--virtual-unit=slow=1500,error=AT+SOURCE"} << 1
        << "Error updating source code!";
    QTest::newRow("old firmware") << QStringList{"download", script, "--virtual-unit=version=5"} << 1
                                  << "Cannot download code - please download latest Firmware and Software!";
    // Without an answer to the "?" poll, the tool gives the same message it gives for old
    // firmware.
    QTest::newRow("no answer to the poll") << QStringList{"download", script, "--virtual-unit=noanswer=?"} << 1
                                           << "Cannot download code - please download latest Firmware";
    QTest::newRow("no answer to the announcement")
        << QStringList{"download", script, "--virtual-unit=noanswer=^FW"} << 1 << "Error updating source code!";
    // The pattern "^^" covers the unit's block lines, so every block is refused.
    QTest::newRow("blocks refused") << QStringList{"download", script, "--virtual-unit=error=^^"} << 1
                                    << "Error updating source code!";
    QTest::newRow("unplugged in the middle")
        << QStringList{"download", path("longer.txt"), "--virtual-unit=unplug-after=4"} << 1
        << "Error updating source code!";
    QTest::newRow("missing script") << QStringList{"download", path("none.txt"), "--virtual-unit"} << 1
                                    << "no such file";
    QTest::newRow("delete code") << QStringList{"--virtual-unit", "delete-code"} << 0 << "code deleted";
    QTest::newRow("delete code refused") << QStringList{"delete-code", "--virtual-unit=error=AT+SOURCE"} << 1
                                         << "Error updating source code!";
    // Without --virtual-unit and with --wait 1, no unit is found and the exit code is 3.
    QTest::newRow("no unit") << QStringList{"delete-code", "--wait", "1"} << 3 << "no unit appeared within 1 s";
}

void TransferCommandsTest::download()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, errMentions);
    const Run run = finish(startTool(args));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(errMentions), qPrintable(describe(run)));
    // No row of this test expects anything on standard output.
    QVERIFY(run.out.isEmpty());
}

// Without --yes the tool prints the file's product and version on standard output, sends nothing
// and ends with 0; any other row expects empty standard output.
void TransferCommandsTest::upgrade_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errMentions");
    const QString file = path("tarvolink.fw");
    QTest::newRow("without --yes nothing is sent")
        << QStringList{"upgrade", file, "--virtual-unit"} << 0 << "Tarvolink 3.10\n"
        << "nothing sent";
    QTest::newRow("upgraded") << QStringList{"upgrade", file, "--yes", "--virtual-unit"} << 0 << ""
                              << "Unit upgraded. Please wait for unit to restart";
    // A unit with fw=3.05 has major version 3, matching the file's 3.20.
    QTest::newRow("console takes Kipu of the unit's major version")
        << QStringList{"upgrade", path("kipu.fw"), "--product", "console", "--yes", "--virtual-unit=fw=3.05"} << 0 << ""
        << "Unit upgraded.";
    // No --yes is given, but the mismatch is refused with exit code 1 before anything is asked or
    // sent.
    QTest::newRow("console refuses another major version")
        << QStringList{"upgrade", path("kipu.fw"), "--product=console", "--virtual-unit=fw=4.00"} << 1 << ""
        << "Invalid upgrade file!";
    QTest::newRow("workbench refuses Kipu")
        << QStringList{"upgrade", path("kipu.fw"), "--yes", "--virtual-unit"} << 1 << ""
        << "Invalid upgrade file!";
    // A 256-byte header with no image after it is refused.
    QTest::newRow("file without an image")
        << QStringList{"upgrade", path("header-only.fw"), "--yes", "--virtual-unit"} << 1 << ""
        << "Invalid upgrade file!";
    QTest::newRow("missing file") << QStringList{"upgrade", path("none.fw"), "--yes", "--virtual-unit"} << 1 << ""
                                  << "File doesn't exist!";
    QTest::newRow("final command refused")
        << QStringList{"upgrade", file, "--yes", "--virtual-unit=error=AT+FWUPGRADE"} << 1 << ""
        << "Firmware upgrade not supported!";
    QTest::newRow("unit answering late") << QStringList{"upgrade", file, "--yes", "--virtual-unit=slow=1500"} << 0 << ""
                                         << "Unit upgraded. Please wait for unit to restart";
    QTest::newRow("unit answering late refuses the final command")
        << QStringList{"upgrade", file, "--yes", "--virtual-unit=slow=1500,error=AT+FWUPGRADE"} << 1 << ""
        << "Firmware upgrade not supported!";
    QTest::newRow("blocks refused") << QStringList{"upgrade", file, "--yes", "--virtual-unit=error=^^"} << 1 << ""
                                    << "Error sending upgrade file!";
    QTest::newRow("no unit") << QStringList{"upgrade", file, "--yes", "--wait", "1"} << 3 << ""
                             << "no unit appeared within 1 s";
}

void TransferCommandsTest::upgrade()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errMentions);
    const Run run = finish(startTool(args));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(errMentions), qPrintable(describe(run)));
    // A failure is told once, on one line.
    if (exitCode == 1)
        QCOMPARE(run.err.count(errMentions), 1);
}

// An interrupted upgrade ends with exit code 1 and the message "Firmware upgrade stopped!", unlike
// monitor, which ends with 0 on a signal.
void TransferCommandsTest::interruptStopsTheUpgrade()
{
    QProcess* process = startTool({"upgrade", path("big.fw"), "--yes", "--virtual-unit=slow=20"});
    QVERIFY(process->waitForStarted());
    // Waits 1.5 s so that the upgrade is underway before SIGINT arrives.
    QTest::qWait(1500);
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    const Run run = finish(process, 5000);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("Firmware upgrade stopped!"), qPrintable(describe(run)));
}

QTEST_MAIN(TransferCommandsTest)
#include "transfer_commands_test.moc"

// The Update dialog against the virtual unit through the reader thread: what
// the unit installs, the messages, Cancel, and the unit's faults.

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "workbench/download/frm_download.h"

using namespace tarvolink;
using namespace tarvolink::workbench;

namespace {

// A program's link on the virtual unit, connected, with the dialog over it.
struct Bench {
    // Builds a link on the virtual unit with the given fault string and calls qFatal if
    // createDeviceLink rejects it. It routes the dialog's messages into messages, starts the link
    // and waits, with a 5000 limit, for it to report a connection; each test checks connected
    // before sending.
    explicit Bench(const std::string& faults = {})
    {
        std::string error;
        device = link::createDeviceLink({true, faults}, error, link::CommsTiming{10, 2000, 50});
        if (!device)
            qFatal("bad faults %s", error.c_str());
        // The cast reaches the virtual unit behind the link, which the tests use to inspect what
        // it installed and received.
        unit = dynamic_cast<link::VirtualUnit*>(&device->transport());
        dialog = std::make_unique<TfrmDownload>(device->port());
        dialog->setMessageSink([this](std::string_view text) { messages.emplace_back(text); });
        device->start();
        connected = link::pumpWaitUntil(5000, [this] { return device->usb().isConnected() != 0; });
    }
    // The program image as the unit model now holds it.
    std::vector<uint8_t> installed() const { return unit->inspect(&link::UnitModel::programImage); }

    link::VirtualUnit* unit = nullptr;
    std::unique_ptr<link::DeviceLink> device;
    std::unique_ptr<TfrmDownload> dialog;
    std::vector<std::string> messages;
    bool connected = false;
};

// Repeating A to Z text of textBytes bytes; 5000 gives a transfer of 5007, the text plus the seven
// NULs.
engine::ProgramImage sampleImage(size_t textBytes)
{
    engine::ProgramImage image;
    for (size_t i = 0; i < textBytes; ++i)
        image.bytes[i] = static_cast<char>('A' + i % 26);
    return image;  // the seven NULs follow the text
}

}  // namespace

class FrmDownloadTest : public QObject {
    Q_OBJECT
private slots:
    void sendsTheImageTheUnitInstalls();
    void deleteCodeLeavesSevenEmptySections();
    void cancelStopsTheTransfer();
    void escapeAndCloseAreCancelWhileSending();
    void faults_data();
    void faults();
    void wrongVersionShowsNoDialog();
};

void FrmDownloadTest::sendsTheImageTheUnitInstalls()
{
    Bench bench;
    QVERIFY(bench.connected);
    const engine::ProgramImage image = sampleImage(5000);
    int maxSeen = 0;
    auto* bar = bench.dialog->findChild<QProgressBar*>(QStringLiteral("pbarUpgrade"));
    QVERIFY(bar != nullptr);
    QTimer watch;
    // The timer samples the bar while the event loop runs during sendProgram; the dialog must stay
    // visible until the bar reaches its maximum.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        maxSeen = std::max(maxSeen, bar->value());
        QVERIFY(bench.dialog->isVisible() || bar->value() == bar->maximum());
    });
    watch.start(1);
    const DownloadOutcome outcome = bench.dialog->sendProgram(image, 6);
    QCOMPARE(outcome, DownloadOutcome::Sent);
    QVERIFY(bench.messages.empty());
    QVERIFY(!bench.dialog->isVisible());
    // The maximum and the value both equal the transfer length, 5000 + 7.
    QCOMPARE(bar->maximum(), 5007);
    QCOMPARE(bar->value(), 5007);
    QCOMPARE(bench.dialog->windowTitle(), QStringLiteral("Update"));
    const std::vector<uint8_t> installed = bench.installed();
    // The unit holds the whole image, zeros past the transfer included, and counts one install.
    QCOMPARE(installed.size(), size_t{16384});
    QVERIFY(std::memcmp(installed.data(), image.bytes.data(), installed.size()) == 0);
    QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), 1);
}

void FrmDownloadTest::deleteCodeLeavesSevenEmptySections()
{
    Bench bench;
    QVERIFY(bench.connected);
    QCOMPARE(bench.dialog->sendProgram(sampleImage(700), 6), DownloadOutcome::Sent);
    // After a real program, deleteCode leaves every installed byte zero in a second install,
    // ending with the single-block end command.
    QCOMPARE(bench.dialog->deleteCode(), DownloadOutcome::Sent);
    const std::vector<uint8_t> installed = bench.installed();
    QVERIFY(std::all_of(installed.begin(), installed.end(), [](uint8_t b) { return b == 0; }));
    QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), 2);
    const auto lines = bench.unit->receivedLines();
    QCOMPARE(QString::fromStdString(lines.back()), QStringLiteral("AT+SOURCE=576"));

    // The image as given, for a caller that has checked the version itself.
    const engine::ProgramImage image = sampleImage(300);
    // sendImage takes no version, so none is checked; it still installs, for the third time.
    QCOMPARE(bench.dialog->sendImage(image), DownloadOutcome::Sent);
    QVERIFY(std::memcmp(bench.installed().data(), image.bytes.data(), image.bytes.size()) == 0);
    QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), 3);
}

void FrmDownloadTest::cancelStopsTheTransfer()
{
    // Each answer takes 40 ms: the Cancel click lands in the middle.
    Bench bench("slow=40");
    QVERIFY(bench.connected);
    auto* cancel = bench.dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"));
    QVERIFY(cancel != nullptr);
    QElapsedTimer clicked;
    QTimer::singleShot(600, bench.dialog.get(), [&] {
        clicked.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QCOMPARE(bench.dialog->sendProgram(sampleImage(16000), 6), DownloadOutcome::Stopped);
    // The time from click to close is only logged, not checked.
    qInfo("closed %lld ms after the click", static_cast<long long>(clicked.elapsed()));
    QCOMPARE(bench.messages, std::vector<std::string>{"Update stopped!"});
    QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), 0);
    // A stopped transfer must never have sent an end command.
    for (const auto& line : bench.unit->receivedLines())
        QVERIFY(!line.starts_with("AT+SOURCE="));
}

void FrmDownloadTest::escapeAndCloseAreCancelWhileSending()
{
    // Escape and close() are each tried on a fresh bench: both act as Cancel, leaving the window
    // visible until the transfer ends Stopped.
    for (const bool escape : {false, true}) {
        Bench bench("slow=40");
        QVERIFY(bench.connected);
        bool visibleAfter = false;
        QTimer::singleShot(500, bench.dialog.get(), [&] {
            if (escape)
                QTest::keyClick(bench.dialog.get(), Qt::Key_Escape);
            else
                bench.dialog->close();
            visibleAfter = bench.dialog->isVisible();
        });
        QCOMPARE(bench.dialog->sendProgram(sampleImage(16000), 6), DownloadOutcome::Stopped);
        QVERIFY(visibleAfter);  // the transfer closes the window itself
        QCOMPARE(bench.messages, std::vector<std::string>{"Update stopped!"});
        QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), 0);
    }
}

// Each row gives the virtual unit's fault string, the expected outcome as an int for the data
// column, the message, and how many installs the unit counts. Every failure shows the same message
// and installs nothing; a 120 ms slow unit still succeeds with no message.
void FrmDownloadTest::faults_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("installs");
    const int sent = static_cast<int>(DownloadOutcome::Sent);
    QTest::newRow("no answer to the announcement")
        << "noanswer=^FW" << static_cast<int>(DownloadOutcome::NoAnswer) << "Error updating source code!" << 0;
    QTest::newRow("blocks refused") << "error=^^" << static_cast<int>(DownloadOutcome::BlockFailed)
                                    << "Error updating source code!" << 0;
    QTest::newRow("end refused") << "error=AT+SOURCE" << static_cast<int>(DownloadOutcome::EndRefused)
                                 << "Error updating source code!" << 0;
    QTest::newRow("unplugged in the middle")
        << "unplug-after=4" << static_cast<int>(DownloadOutcome::BlockFailed) << "Error updating source code!" << 0;
    QTest::newRow("charge battery") << "charge" << static_cast<int>(DownloadOutcome::BlockFailed)
                                    << "Error updating source code!" << 0;
    QTest::newRow("slow unit") << "slow=120" << sent << "" << 1;
}

void FrmDownloadTest::faults()
{
    QFETCH(QString, faults);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(int, installs);
    Bench bench(faults.toStdString());
    QVERIFY(bench.connected);
    // The charge-battery box would wait for a click.
    bench.device->setMessageShower([](std::string_view) {});
    // 1200 text bytes are a 1207-byte transfer, five blocks.
    QCOMPARE(static_cast<int>(bench.dialog->sendProgram(sampleImage(1200), 6)), outcome);
    if (message.isEmpty())
        QVERIFY(bench.messages.empty());
    else
        QCOMPARE(bench.messages, std::vector<std::string>{message.toStdString()});
    QCOMPARE(bench.unit->inspect(&link::UnitModel::programInstalls), installs);
}

// Version 5 is refused before the dialog appears or a line reaches the unit; the 1 ms timer
// records any moment of visibility during the call.
void FrmDownloadTest::wrongVersionShowsNoDialog()
{
    Bench bench;
    QVERIFY(bench.connected);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || bench.dialog->isVisible(); });
    watch.start(1);
    QCOMPARE(bench.dialog->sendProgram(sampleImage(10), 5), DownloadOutcome::VersionRefused);
    QVERIFY(!shown);
    QCOMPARE(bench.messages,
             std::vector<std::string>{"Cannot download code - please download latest Firmware and Software!"});
    QVERIFY(bench.unit->receivedLines().empty());
}

QTEST_MAIN(FrmDownloadTest)
#include "frm_download_test.moc"

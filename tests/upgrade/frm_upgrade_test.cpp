// The Upgrade window and the programs' upgrade command against the virtual
// unit through the reader thread: prompts and messages of both programs, what
// the unit receives, Cancel, and the unit's faults.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "upgrade/frm_upgrade.h"

using namespace tarvolink;
using namespace tarvolink::upgrade;

namespace {

// A program's main window and link on the virtual unit, with every prompt
// answered by the test and written down.
struct Program {
    // The faults string configures the virtual unit's faults, and text the link cannot read aborts
    // the run through qFatal with the link's error.
    explicit Program(UpgradeProgram programKind, const std::string& faults = {}) : kind(programKind)
    {
        std::string error;
        device = link::createDeviceLink({true, faults}, error, link::CommsTiming{10, 2000, 50});
        if (!device)
            qFatal("bad faults %s", error.c_str());
        // Gives the tests the virtual unit itself, to read the lines it received and to inspect
        // its model.
        unit = dynamic_cast<link::VirtualUnit*>(&device->transport());
        window = std::make_unique<QWidget>();
        // Replaces every prompt so that no modal dialog blocks the test. chooseFile returns file,
        // where an empty file stands for a cancelled dialog. ask records "title: text" and takes
        // the next queued answer, or Yes once the queue is empty. showMessage records the text.
        UpgradePrompts& prompts = frm().prompts();
        prompts.chooseFile = [this](QWidget*) { return file; };
        prompts.ask = [this](QWidget*, const QString& title, const QString& text) {
            asked << title + ": " + text;
            return answers.isEmpty() ? true : answers.takeFirst();
        };
        prompts.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        // Tests check connected first, since the link gets up to 5000 ms to report the unit
        // connected.
        device->start();
        connected = link::pumpWaitUntil(5000, [this] { return device->usb().isConnected() != 0; });
    }
    // forParent is called on every use; the workbench test checks that the same form is reused
    // rather than a new one created.
    TfrmUpgrade& frm() { return TfrmUpgrade::forParent(*window, kind, device->port()); }
    bool upgrade()
    {
        // The callback counts runs after a successful upgrade, which is how the console test sees
        // its follow-up status poll.
        return runUpgradeFromMenu(window.get(), kind, device->port(), unitVersion, [this] { ++afterSuccessRuns; });
    }
    // Filters the unit's received lines by prefix; "^^" lines are the file blocks and
    // "AT+FWUPGRADE" is the final command.
    std::vector<std::string> sentStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const auto& line : unit->receivedLines())
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }

    UpgradeProgram kind;
    link::VirtualUnit* unit = nullptr;
    std::unique_ptr<link::DeviceLink> device;
    std::unique_ptr<QWidget> window;
    QString file;
    QList<bool> answers;  // Yes unless listed
    QStringList asked;
    QStringList messages;
    std::string unitVersion;   // the console's, as the unit reported it
    int afterSuccessRuns = 0;  // the console asks for its status at once
    bool connected = false;
};

// The header is zero-padded to 256 bytes and followed by imageBytes pattern bytes i*7+3, truncated
// to a byte, so i=40 gives 283, stored as 27. Each call overwrites the same unit.fw.
QString writeFile(const QTemporaryDir& dir, const std::string& header, size_t imageBytes)
{
    std::string bytes(256, '\0');
    std::memcpy(bytes.data(), header.data(), header.size());
    for (size_t i = 0; i < imageBytes; ++i)
        bytes.push_back(static_cast<char>(i * 7 + 3));
    const QString path = dir.filePath(QStringLiteral("unit.fw"));
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
}

// The title and text joined the way ask records them.
const QString kConfirmUpgrade = QStringLiteral("Upgrade Firmware: Do you want to upgrade the Unit?");
const QString kUpgraded = QStringLiteral("Unit upgraded. Please wait for unit to restart");

}  // namespace

class FrmUpgradeTest : public QObject {
    Q_OBJECT
private slots:
    void workbenchUpgradesTheUnit();
    void consoleChecksTheVersionAndPollsAfterSuccess();
    void upgradedUnitComesBackWithItsNewVersion();
    void answersNoOrNoFileSendNothing();
    void cancelStopsBeforeTheNextBlock();
    void faults_data();
    void faults();
    void openDialogOffersUpgradeFiles();
    void enterAtTheQuestionSaysNo();

private:
    QTemporaryDir dir_;
};

// The timer samples the form every 5 ms during upgrade(), which shows the form's caption while it
// runs.
void FrmUpgradeTest::workbenchUpgradesTheUnit()
{
    Program program(UpgradeProgram::Workbench);
    QVERIFY(program.connected);
    program.file = writeFile(dir_, "Tarvolink,3.10", 300);
    QString captionDuringRun;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (program.frm().isVisible())
            captionDuringRun = program.frm().windowTitle();
    });
    watch.start(5);

    QVERIFY(program.upgrade());
    // Both questions are asked, the second naming the header's product and version.
    QCOMPARE(program.asked, (QStringList{kConfirmUpgrade, QStringLiteral("Warning: This will upgrade the unit to "
                                                                         "Tarvolink version: 3.10. Proceed?")}));
    QCOMPARE(program.messages, QStringList{kUpgraded});
    QCOMPARE(captionDuringRun, program.file);
    QVERIFY(!program.frm().isVisible());
    QCOMPARE(program.frm().upgradeSuccess, uint8_t{1});

    QCOMPARE(program.unit->inspect(&link::UnitModel::firmwareInstalls), 1);
    const std::vector<uint8_t> installed = program.unit->inspect(&link::UnitModel::firmwareImage);
    // 300 image bytes come back as 512, with every byte past 300 zero, which is two whole 256-byte
    // blocks; the header is not installed.
    QCOMPARE(installed.size(), size_t{512});
    for (size_t i = 0; i < installed.size(); ++i)
        QCOMPARE(installed[i], i < 300 ? static_cast<uint8_t>(i * 7 + 3) : uint8_t{0});
    // The final command is sent exactly once.
    QCOMPARE(program.sentStartingWith("AT+FWUPGRADE="), std::vector<std::string>{"AT+FWUPGRADE=1"});
    // The workbench takes no other product.
    program.file = writeFile(dir_, "KipuII,3.10", 300);
    program.asked.clear();
    program.messages.clear();
    QVERIFY(!program.upgrade());
    QCOMPARE(program.messages, QStringList{"Invalid upgrade file!"});
    // One window per program, reused by every upgrade.
    QCOMPARE(program.window->findChildren<TfrmUpgrade*>().size(), 1);
}

void FrmUpgradeTest::consoleChecksTheVersionAndPollsAfterSuccess()
{
    Program program(UpgradeProgram::Console);
    QVERIFY(program.connected);
    program.unitVersion = "3.05";
    // A major version of 4 against the unit's 3.05 is refused before any block is sent.
    program.file = writeFile(dir_, "KipuII,4.00", 10);
    QVERIFY(!program.upgrade());
    QCOMPARE(program.messages, QStringList{"Invalid upgrade file!"});
    QVERIFY(program.sentStartingWith("^^").empty());

    program.messages.clear();
    // A quoted header is accepted, and the follow-up callback runs only after this success.
    program.file = writeFile(dir_, "\"KipuII\",\"3.20\"", 10);
    QCOMPARE(program.afterSuccessRuns, 0);
    QVERIFY(program.upgrade());
    QCOMPARE(program.messages, QStringList{kUpgraded});
    QCOMPARE(program.afterSuccessRuns, 1);
    QCOMPARE(program.unit->inspect(&link::UnitModel::firmwareInstalls), 1);
}

void FrmUpgradeTest::upgradedUnitComesBackWithItsNewVersion()
{
    // The unit is started at 3.05, matching unitVersion, so the new version must come from the
    // installed image.
    Program program(UpgradeProgram::Console, "fw=3.05");
    QVERIFY(program.connected);
    program.unitVersion = "3.05";
    // The installed image names its own version in its first bytes.
    std::string image = "Tarvolink,3.20";
    // The image is 768 bytes after the 256-byte header, and its first bytes hold the new product
    // and version.
    image.resize(256 * 3, '\0');
    std::string bytes = "Tarvolink,3.20";
    bytes.resize(256, '\0');
    program.file = dir_.filePath(QStringLiteral("next.fw"));
    std::ofstream(program.file.toStdString(), std::ios::binary) << bytes + image;
    QVERIFY(program.upgrade());

    auto& usb = program.device->usb();
    // The unit disconnects and then reconnects as it restarts, and only after that is it asked for
    // its version.
    QVERIFY(link::pumpWaitUntil(5000, [&] { return usb.isConnected() == 0; }));
    QVERIFY(link::pumpWaitUntil(10000, [&] { return usb.isConnected() != 0; }));
    std::string reported;
    // The handler is connected before ATI is sent so the reply is caught; the 14 skipped
    // characters are the "+INFO:Version:" prefix.
    QObject::connect(program.device.get(), &link::DeviceLink::lineReceived, [&](std::string_view line) {
        if (line.starts_with("+INFO:Version:"))
            reported = std::string(line.substr(14));
    });
    const link::AckWait answer = link::sendAndWait(program.device->port(), "ATI", 300);
    QVERIFY(link::acceptedAfter(answer, program.device->port()));
    QCOMPARE(QString::fromStdString(reported), QStringLiteral("3.20"));
}

void FrmUpgradeTest::answersNoOrNoFileSendNothing()
{
    Program program(UpgradeProgram::Workbench);
    QVERIFY(program.connected);
    program.file = writeFile(dir_, "Tarvolink,3.10", 300);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || program.frm().isVisible(); });
    watch.start(1);

    // With No to the first question, only that question is asked and the form is never shown
    // (sampled every 1 ms).
    program.answers = {false};
    QVERIFY(!program.upgrade());
    QCOMPARE(program.asked, QStringList{kConfirmUpgrade});
    QVERIFY(!shown);

    program.answers = {true, false};  // No to the "Warning"
    QVERIFY(!program.upgrade());
    // An empty file stands for a cancelled open dialog; across all three refusals no message
    // appears and nothing is sent.
    program.file.clear();  // the open dialog cancelled
    QVERIFY(!program.upgrade());
    QVERIFY(program.messages.isEmpty());
    QVERIFY(program.sentStartingWith("^^").empty());
    QVERIFY(program.sentStartingWith("AT+FWUPGRADE").empty());
}

void FrmUpgradeTest::cancelStopsBeforeTheNextBlock()
{
    // The slow fault stretches the 200-block transfer so that Cancel, clicked at 400 ms, lands
    // mid-transfer.
    Program program(UpgradeProgram::Workbench, "slow=20");
    QVERIFY(program.connected);
    program.file = writeFile(dir_, "Tarvolink,3.10", 256 * 200);
    qint64 clickedAt = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(400, &program.frm(), [&] {
        auto* cancel = program.frm().findChild<QPushButton*>(QStringLiteral("btnCancel"));
        QVERIFY(cancel != nullptr && cancel->isVisible());
        clickedAt = clock.elapsed();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QVERIFY(!program.upgrade());
    // The log line gives the delay from the click to the close.
    qInfo("closed %lld ms after the click", static_cast<long long>(clock.elapsed() - clickedAt));
    QCOMPARE(program.messages, QStringList{"Firmware upgrade stopped!"});
    QCOMPARE(program.frm().lastOutcome(), UpgradeOutcome::Stopped);
    QVERIFY(program.sentStartingWith("AT+FWUPGRADE").empty());
    // Fewer than 200 blocks prove the transfer stopped early, and the final command never went
    // out.
    QVERIFY(program.sentStartingWith("^^").size() < 200);
}

// Each row pairs a unit fault with the only message expected.
void FrmUpgradeTest::faults_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("message");
    QTest::newRow("final command refused") << "error=AT+FWUPGRADE"
                                           << "Firmware upgrade not supported!";
    QTest::newRow("blocks refused") << "error=^^"
                                    << "Error sending upgrade file!";
    QTest::newRow("unplugged during the transfer") << "unplug-after=3"
                                                   << "Error sending upgrade file!";
    // Every line is answered: silence means nothing was installed.
    QTest::newRow("final command unanswered") << "noanswer=AT+FWUPGRADE"
                                              << "Error sending upgrade file!";
}

void FrmUpgradeTest::faults()
{
    QFETCH(QString, faults);
    QFETCH(QString, message);
    Program program(UpgradeProgram::Workbench, faults.toStdString());
    QVERIFY(program.connected);
    program.file = writeFile(dir_, "Tarvolink,3.10", 256 * 6);
    // upgrade() is expected to succeed only when the message is the success text, which no row
    // uses, so every row expects failure.
    QCOMPARE(program.upgrade(), message == kUpgraded);
    QCOMPARE(program.messages, QStringList{message});
}

void FrmUpgradeTest::openDialogOffersUpgradeFiles()
{
    Program program(UpgradeProgram::Workbench);
    // Restores the real open dialog, which the timer then reads and rejects; a rejected dialog
    // counts as no file and shows no message.
    program.frm().prompts().chooseFile = defaultUpgradePrompts().chooseFile;
    QStringList filters;
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    QVERIFY(!program.upgrade());
    QCOMPARE(filters, QStringList{"Upgrade Files (*.fw)"});
    QVERIFY(program.messages.isEmpty());
}

void FrmUpgradeTest::enterAtTheQuestionSaysNo()
{
    Program program(UpgradeProgram::Workbench);
    QVERIFY(program.connected);
    program.file = writeFile(dir_, "Tarvolink,3.10", 300);
    // With the real question box, pressing Enter chooses the default button, which must be No, so
    // nothing is installed.
    program.frm().prompts().ask = defaultUpgradePrompts().ask;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            defaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    QVERIFY(!program.upgrade());
    QCOMPARE(defaultButton, QMessageBox::No);
    QVERIFY(program.sentStartingWith("AT+FWUPGRADE").empty());
    QCOMPARE(program.unit->inspect(&link::UnitModel::firmwareInstalls), 0);
}

QTEST_MAIN(FrmUpgradeTest)
#include "frm_upgrade_test.moc"

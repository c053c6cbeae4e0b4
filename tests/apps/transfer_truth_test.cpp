// Code download and firmware upgrade over the reader thread against the
// virtual unit when it is slow, refuses, loses lines or is pulled out: a
// transfer is reported done only when the unit really holds what was sent.

#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/qt_link_port.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "upgrade/core/firmware_upgrade.h"
#include "workbench/core/code_download.h"

using namespace tarvolink;

namespace {

// A program's link to a virtual unit with the row's faults, connected, and
// pulled out once the unit has received the row's number of lines.
struct Bench {
    Bench()
    {
        QFETCH(QString, faults);
        QFETCH(int, unplugAfter);
        std::string error;
        device = link::createDeviceLink({true, faults.toStdString()}, error, link::CommsTiming{10, 2000, 50});
        if (!device)
            qFatal("bad faults %s", error.c_str());
        unit = dynamic_cast<link::VirtualUnit*>(&device->transport());
        device->start();
        connected = link::pumpWaitUntil(5000, [this] { return device->usb().isConnected() != 0; });
        port = &device->port();
        if (unplugAfter > 0) {
            // Out once, and back in half a second later, as a user would.
            QObject::connect(&watch, &QTimer::timeout, [this, unplugAfter] {
                if (static_cast<int>(unit->receivedLines().size()) >= unplugAfter && unit->plugged()) {
                    unit->unplug();
                    watch.stop();
                    QTimer::singleShot(500, [this] { unit->plug(); });
                }
            });
            watch.start(2);
        }
    }
    ~Bench() { (void)device->stop(); }

    std::unique_ptr<link::DeviceLink> device;
    link::VirtualUnit* unit = nullptr;
    link::LinkPort* port = nullptr;
    QTimer watch;
    bool connected = false;
};

engine::ProgramImage sampleImage()
{
    engine::ProgramImage image;
    for (size_t i = 0; i < 300; ++i)
        image.bytes[i] = static_cast<char>('A' + i % 26);
    return image;  // two blocks; the seven NULs follow the text
}

// 600 image bytes: three blocks.
std::vector<uint8_t> firmwareImage()
{
    std::vector<uint8_t> image(600);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

}  // namespace

class TransferTruthTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void download_data();
    void download();
    void upgrade_data();
    void upgrade();

private:
    static void addColumns();
    std::filesystem::path fwFile_;
};

void TransferTruthTest::initTestCase()
{
    fwFile_ = std::filesystem::temp_directory_path() / ("transfer-truth-" + std::to_string(::getpid()) + ".fw");
    std::string bytes = "Tarvolink,3.10";
    bytes.resize(256, '\0');
    const std::vector<uint8_t> image = firmwareImage();
    bytes.append(image.begin(), image.end());
    std::ofstream(fwFile_, std::ios::binary) << bytes;
}

// Columns: the unit's faults, the line after which it is pulled out (0:
// never), whether the transfer must be reported done, and whether the unit
// must then hold the image. Where the last two differ the unit took the
// final command but its answer never came: reported as not done.
void TransferTruthTest::addColumns()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("unplugAfter");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("held");
}

void TransferTruthTest::download_data()
{
    addColumns();
    QTest::newRow("prompt") << "" << 0 << true << true;
    QTest::newRow("inside the block wait") << "slow=900" << 0 << true << true;
    QTest::newRow("past the block wait") << "slow=1500" << 0 << true << true;
    QTest::newRow("slow, end refused") << "slow=1500,error=AT+SOURCE" << 0 << false << false;
    QTest::newRow("slow, end lost") << "slow=1500,noanswer=AT+SOURCE" << 0 << false << false;
    QTest::newRow("slow, block refused once") << "slow=1500,errorfirst=^^0241" << 0 << true << true;
    QTest::newRow("slow, block lost") << "slow=1500,noanswer=^^0241" << 0 << false << false;
    QTest::newRow("slow, announcement refused") << "slow=1500,error=^FW" << 0 << false << false;
    QTest::newRow("past the announcement wait") << "slow=10000" << 0 << false << false;
    QTest::newRow("slow, unplugged during a block") << "slow=1500" << 2 << false << false;
    QTest::newRow("slow, unplugged before the end's answer") << "slow=1500" << 4 << false << true;
}

void TransferTruthTest::download()
{
    QFETCH(bool, done);
    QFETCH(bool, held);
    Bench bench;
    QVERIFY(bench.connected);
    const engine::ProgramImage image = sampleImage();
    workbench::CodeDownload download;
    const workbench::DownloadOutcome outcome = download.transfer(*bench.port, image, {});
    QCOMPARE(outcome == workbench::DownloadOutcome::Sent, done);
    const std::vector<uint8_t> installed = bench.unit->inspect(&link::UnitModel::programImage);
    const bool holds = installed.size() == image.bytes.size() &&
                       std::memcmp(installed.data(), image.bytes.data(), installed.size()) == 0;
    QCOMPARE(holds, held);
}

void TransferTruthTest::upgrade_data()
{
    addColumns();
    QTest::newRow("prompt") << "" << 0 << true << true;
    QTest::newRow("past the block wait") << "slow=1500" << 0 << true << true;
    QTest::newRow("slow, final refused") << "slow=1500,error=AT+FWUPGRADE" << 0 << false << false;
    QTest::newRow("slow, final lost") << "slow=1500,noanswer=AT+FWUPGRADE" << 0 << false << false;
    QTest::newRow("slow, final taken unanswered") << "slow=1500,noack=AT+FWUPGRADE" << 0 << false << true;
    QTest::newRow("slow, block refused once") << "slow=1500,errorfirst=^^0001" << 0 << true << true;
    QTest::newRow("slow, block refused always") << "slow=1500,error=^^0001" << 0 << false << false;
    QTest::newRow("slow, block lost") << "slow=1500,noanswer=^^0001@once" << 0 << false << false;
    QTest::newRow("unplugged during the first block") << "slow=300" << 1 << false << false;
    QTest::newRow("unplugged during the last block") << "slow=300" << 3 << false << false;
    QTest::newRow("unplugged before the final answer") << "slow=300" << 4 << false << true;
}

void TransferTruthTest::upgrade()
{
    QFETCH(bool, done);
    QFETCH(bool, held);
    Bench bench;
    QVERIFY(bench.connected);
    upgrade::FirmwareUpgrade procedure(upgrade::UpgradeProgram::Workbench);
    upgrade::UpgradeCallbacks callbacks;
    callbacks.confirm = [](std::string_view, const upgrade::UpgradeHeader&) { return true; };
    const upgrade::UpgradeOutcome outcome = procedure.runUpgrade(*bench.port, fwFile_, {}, callbacks);
    QCOMPARE(outcome == upgrade::UpgradeOutcome::Upgraded, done);
    std::vector<uint8_t> expected = firmwareImage();
    expected.resize(3 * 256, 0);
    QCOMPARE(bench.unit->inspect(&link::UnitModel::firmwareImage) == expected, held);
}

QTEST_MAIN(TransferTruthTest)
#include "transfer_truth_test.moc"

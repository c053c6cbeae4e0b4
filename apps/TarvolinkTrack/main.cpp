// TarvolinkTrack: the tracker console. Creates its windows (main window
// first, then the debug terminal, the SMS composer and the network wizard),
// wires them to the device link and runs the event loop; the reader thread
// starts once every window exists.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apps/TarvolinkTrack/screenshot_tour.h"
#include "apps/common/device_link.h"
#include "console/core/operator_table.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_main.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"
#include "devicelink/qt/frm_comms.h"
#include "upgrade/frm_upgrade.h"

using namespace tarvolink;

namespace {

constexpr std::string_view kUsage =
    "usage: TarvolinkTrack [--virtual-unit[=FAULTS]] [--screenshot=FOLDER] [Qt options]\n"
    "  --virtual-unit[=FAULTS]  talk to the built-in virtual unit instead of a unit on USB\n"
    "  --screenshot=FOLDER      write a picture of each tab into FOLDER, then exit\n";
constexpr std::string_view kScreenshotOption = "--screenshot=";
constexpr int kScreenshotSettleMs = 8000;
// Longest wait for the reader at exit; it may sit in a read for its time-out.
constexpr int kStopWaitMs = 2500;

QString coordsFilePath()
{
    // The user's own data folder: another user of the machine cannot rename
    // this user's places.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + "/Tarvolink/coords.txt";
}

QString settingsIniPath()
{
    std::vector<std::filesystem::path> dataFolders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dataFolders.emplace_back(folder.toStdString());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tarvolink";
    const auto candidates = console::settingsIniCandidates(std::filesystem::path(QDir::currentPath().toStdString()),
                                                           std::filesystem::path(config.toStdString()), dataFolders);
    return QString::fromStdString(console::findSettingsIni(candidates).string());
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("TarvolinkTrack %s\n", TARVOLINK_TRACK_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);  // takes the Qt options out of argv
    QApplication::setOrganizationName("Tarvolink");
    QApplication::setApplicationName("TarvolinkTrack");
    QApplication::setApplicationDisplayName("Tarvolink Track");
    QApplication::setDesktopFileName("tarvolink-track");
    QIcon icon;
    for (const int size : {48, 64, 128, 256})
        icon.addFile(QString(":/console/tarvolink-track-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    std::vector<std::string> args(argv + 1, argv + argc);
    link::LinkOptions options;
    std::string error;
    if (!link::takeLinkOptions(args, options, error)) {
        std::fprintf(stderr, "TarvolinkTrack: %s\n%s", error.c_str(), kUsage.data());
        return 2;
    }
    QString screenshotFolder;
    for (const std::string& arg : args) {
        if (arg.starts_with(kScreenshotOption) && arg.size() > kScreenshotOption.size()) {
            screenshotFolder = QString::fromLocal8Bit(arg.substr(kScreenshotOption.size()));
        } else {
            std::fprintf(stderr, "TarvolinkTrack: unknown argument %s\n%s", link::printable(arg).c_str(),
                         kUsage.data());
            return 2;
        }
    }

    auto deviceLink = link::DeviceLink::create(options, error);
    if (!deviceLink) {
        std::fprintf(stderr, "TarvolinkTrack: %s\n", error.c_str());
        return 2;
    }

    console::TfrmMain frmMain(deviceLink->comms(), deviceLink->usb(), coordsFilePath(),
                              console::ConsolePrompts::desktop());
    link::TfrmComms frmComms(deviceLink->comms(), deviceLink->usb(), true);
    upgrade::TfrmUpgrade& frmUpgrade = upgrade::TfrmUpgrade::forParent(
        &frmMain, upgrade::UpgradeProgram::Console, deviceLink->comms(), deviceLink->usb());
    (void)frmUpgrade;
    console::TfrmSMSExtra frmSMSExtra(&frmMain);
    console::TfrmNetworkWizard frmNetworkWizard(settingsIniPath(), &frmMain);
    frmMain.setTerminal(&frmComms);
    frmMain.setSmsComposer(&frmSMSExtra);
    frmMain.setNetworkWizard(&frmNetworkWizard);
    frmMain.upgradeUnit = [&deviceLink](QWidget* parent, int refreshIntervalMs) {
        (void)upgrade::runUpgradeFromMenu(parent, upgrade::UpgradeProgram::Console, deviceLink->comms(),
                                          deviceLink->usb(), refreshIntervalMs);
    };

    // The console echoes its own commands; the terminal shows every line
    // with the APN password masked.
    deviceLink->attachTerminal(frmComms, link::CommandEcho::None);
    link::USBcomms& comms = deviceLink->comms();
    comms.appendTerminal = [&frmComms](std::string_view line) {
        frmComms.appendLine(console::terminalText(line));
    };
    comms.setConnected = [&frmMain](int connected) { frmMain.setConnected(connected); };
    comms.handleLine = [&frmMain](std::string_view line) { frmMain.handleLine(line); };

    frmMain.show();
    if (!screenshotFolder.isEmpty())
        console::startScreenshotTour(frmMain, screenshotFolder, kScreenshotSettleMs);
    deviceLink->start();
    const int result = QApplication::exec();
    // The windows go before the link: no hook may run once they are gone.
    if (!deviceLink->stop(kStopWaitMs)) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

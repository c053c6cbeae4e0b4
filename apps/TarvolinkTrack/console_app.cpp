#include "apps/TarvolinkTrack/console_app.h"

#include <QDir>
#include <QStandardPaths>

#include "apps/common/device_link.h"
#include "console/core/operator_table.h"
#include "console/qt/console_text.h"
#include "upgrade/frm_upgrade.h"

namespace tarvolink::console {

namespace {
// Longest wait for the reader at the end; it may sit in a read for its time-out.
constexpr int kStopWaitMs = 2500;
}  // namespace

QString defaultCoordsPath()
{
    // Not a folder every user of the machine can write: another user could
    // rename this user's places.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tarvolink/coords.txt";
}

QString defaultSettingsIniPath()
{
    std::vector<std::filesystem::path> dataFolders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dataFolders.emplace_back(folder.toStdString());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tarvolink";
    const auto candidates = settingsIniCandidates(std::filesystem::path(QDir::currentPath().toStdString()),
                                                  std::filesystem::path(config.toStdString()), dataFolders);
    return QString::fromStdString(findSettingsIni(candidates).string());
}

ConsoleApp::ConsoleApp(link::DeviceLink& deviceLink, const QString& coordsPath, const QString& settingsIniPath,
                       ConsolePrompts prompts)
    : link(deviceLink),
      frmMain(deviceLink.comms(), deviceLink.usb(), coordsPath, std::move(prompts)),
      frmComms(deviceLink.comms(), deviceLink.usb(), true),
      // A child of the main window: the upgrade command finds and reuses it.
      frmUpgrade(
          *new upgrade::TfrmUpgrade(upgrade::UpgradeProgram::Console, deviceLink.comms(), deviceLink.usb(), &frmMain)),
      frmSMSExtra(&frmMain),
      frmNetworkWizard(settingsIniPath, &frmMain)
{
    frmMain.setTerminal(&frmComms);
    frmMain.setSmsComposer(&frmSMSExtra);
    frmMain.setNetworkWizard(&frmNetworkWizard);
    frmMain.upgradeUnit = [this](QWidget* parent, int refreshIntervalMs) {
        (void)upgrade::runUpgradeFromMenu(parent, upgrade::UpgradeProgram::Console, link.comms(), link.usb(),
                                          refreshIntervalMs);
    };

    // The console echoes its own commands; the terminal shows every line
    // with the APN password masked.
    link.attachTerminal(frmComms, link::CommandEcho::None);
    link::USBcomms& comms = link.comms();
    comms.appendTerminal = [this](std::string_view line) { frmComms.appendLine(terminalText(line)); };
    comms.setConnected = [this](int connected) { frmMain.setConnected(connected); };
    comms.handleLine = [this](std::string_view line) { frmMain.handleLine(line); };
}

ConsoleApp::~ConsoleApp()
{
    // Once stopping, no hand-off runs a hook again, even while the thread
    // still finishes a read.
    (void)link.stop(kStopWaitMs);
}

void ConsoleApp::start()
{
    frmMain.show();
    link.start();
}

}  // namespace tarvolink::console

#include "apps/TarvolinkTrack/console_app.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

#include "apps/common/device_link.h"
#include "console/core/operator_table.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"
#include "devicelink/qt/frm_comms.h"
#include "upgrade/frm_upgrade.h"

namespace tarvolink::console {

namespace {
// Runs `then` once, after the first paint of `window` has been handled, or
// after `latestMs` if the window has not been painted by then. Owned by the
// window: nothing runs once it has gone.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, int latestMs, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint)
            // Queued: after this paint has been drawn and flushed.
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void run()
    {
        if (!then_)
            return;
        window_->removeEventFilter(this);
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        then();
        deleteLater();
    }

    QWidget* window_;
    std::function<void()> then_;
};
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

struct ConsoleApp::Windows {
    Windows(link::DeviceLink& link, TfrmMain& frmMain, const QString& settingsIniPath)
        : frmComms(link.usb(), true),
          // A child of the main window: the upgrade command finds and reuses it.
          frmUpgrade(upgrade::TfrmUpgrade::forParent(frmMain, upgrade::UpgradeProgram::Console, link.port())),
          frmSMSExtra(&frmMain),
          frmNetworkWizard(settingsIniPath, &frmMain)
    {}

    link::TfrmComms frmComms;
    upgrade::TfrmUpgrade& frmUpgrade;
    TfrmSMSExtra frmSMSExtra;
    TfrmNetworkWizard frmNetworkWizard;
};

ConsoleApp::ConsoleApp(link::DeviceLink& deviceLink, const QString& coordsPath, const QString& settingsIniPath,
                       ConsolePrompts prompts)
    : link(deviceLink), frmMain(deviceLink, coordsPath, std::move(prompts)), settingsIniPath_(settingsIniPath)
{
    // After an upgrade the restarting unit's status is asked for at once.
    frmMain.upgradeUnit = [this](QWidget* parent) {
        (void)upgrade::runUpgradeFromMenu(parent, upgrade::UpgradeProgram::Console, link.port(), frmMain.unitVersion(),
                                          [this] { frmMain.pollSoon(); });
    };
    QObject::connect(&link, &link::DeviceLink::connectionChanged, &frmMain, &TfrmMain::setConnected);
    QObject::connect(&link, &link::DeviceLink::lineReceived, &frmMain, &TfrmMain::handleLine);
    QObject::connect(&link, &link::DeviceLink::unitAccessChanged, &frmMain, &TfrmMain::setUnitAccess);
    // Closing the main window ends the program whatever else is open (the
    // other windows never keep it running): the reader stops and the unit is
    // let go as the event loop ends, not only when main() unwinds.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &frmMain, [this] { shutDown(); });
}

void ConsoleApp::shutDown()
{
    if (windows_) {
        windows_->frmComms.close();
        windows_->frmNetworkWizard.close();
        windows_->frmSMSExtra.close();
        windows_->frmUpgrade.close();
    }
    // The unit is closed only once the reader has stopped; a reader still
    // inside its read keeps it until the program ends.
    if (link.stop(kStopWaitMs))
        (void)link.usb().closeDevice();
}

ConsoleApp::~ConsoleApp()
{
    // Once stopping, no hand-off runs a hook again, even while the thread
    // still finishes a read.
    (void)link.stop(kStopWaitMs);
}

ConsoleApp::Windows& ConsoleApp::windows()
{
    if (!windows_) {
        windows_ = std::make_unique<Windows>(link, frmMain, settingsIniPath_);
        link::TfrmComms& terminal = windows_->frmComms;
        frmMain.setTerminal(&terminal);
        frmMain.setSmsComposer(&windows_->frmSMSExtra);
        frmMain.setNetworkWizard(&windows_->frmNetworkWizard);
        // The console echoes its own commands; the terminal shows every line
        // with the APN password masked.
        link.attachTerminal(terminal, link::CommandEcho::None, terminalText);
        QObject::connect(&link, &link::DeviceLink::lineArrived, &frmMain, &TfrmMain::takeAcknowledgement);
    }
    return *windows_;
}

link::TfrmComms& ConsoleApp::frmComms()
{
    return windows().frmComms;
}

upgrade::TfrmUpgrade& ConsoleApp::frmUpgrade()
{
    return windows().frmUpgrade;
}

TfrmSMSExtra& ConsoleApp::frmSMSExtra()
{
    return windows().frmSMSExtra;
}

TfrmNetworkWizard& ConsoleApp::frmNetworkWizard()
{
    return windows().frmNetworkWizard;
}

void ConsoleApp::start()
{
    frmMain.show();
    new AfterFirstPaint(&frmMain, kLateStartMs, [this] { finishStart(); });
}

void ConsoleApp::finishStart()
{
    if (started_)
        return;
    started_ = true;
    QApplication::setWindowIcon(consoleWindowIcon());
    (void)windows();
    link.start();
}

}  // namespace tarvolink::console

#pragma once
// TfrmUpgrade, the "Upgrade" window both programs show to replace the unit's
// firmware: it asks for an upgrade file (*.fw), runs FirmwareUpgrade
// (upgrade/core/firmware_upgrade.h) with a progress bar and Cancel, and
// closes itself. The program's menu item / button calls runUpgradeFromMenu,
// which adds the caller's confirmation and result message.
//
//   Workbench, "Upgrade &Firmware":
//     upgrade::runUpgradeFromMenu(this, upgrade::UpgradeProgram::Workbench, link.comms(), link.usb());
//   Console, btnUpgradeClick ("Upgrade Unit"):
//     upgrade::runUpgradeFromMenu(this, upgrade::UpgradeProgram::Console, link.comms(), link.usb(),
//                                 unitVersion, [this] { pollSoon(); });
//
// Call it on the GUI thread, never from inside a reader-thread hook.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devicelink/qt/qt_link_port.h"
#include "upgrade/core/firmware_upgrade.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarvolink::link {
class TfrmUSB;
class USBcomms;
}  // namespace tarvolink::link

namespace tarvolink::upgrade {

// How the window and its caller talk to the user. The defaults are Qt's
// dialogs; tests replace them.
struct UpgradePrompts {
    // The open dialog ("Upgrade Files (*.fw)"); an empty text when cancelled.
    std::function<QString(QWidget* parent)> chooseFile;
    // A Yes/No question with its title; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> ask;
    // A message box; returns once it is closed.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};
UpgradePrompts defaultUpgradePrompts();

class TfrmUpgrade : public QDialog {
    Q_OBJECT
public:
    TfrmUpgrade(UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb, QWidget* parent = nullptr);

    // The one window of `parent`'s program (the main window, not null):
    // made on first use as a child of `parent` and reused afterwards, so it
    // keeps the missed-acknowledgement count for the program's lifetime.
    static TfrmUpgrade& forParent(QWidget& parent, UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb);

    // Clears the success flag, shows the window modally (it asks for the
    // file, upgrades and closes) and returns the success flag. The console's
    // files are checked against `unitVersion`, the unit's reported version.
    bool showUpgrade(std::string_view unitVersion = {});

    // Set once the final command was not refused; read after the window closed.
    uint8_t upgradeSuccess = 0;
    UpgradeOutcome lastOutcome() const { return outcome_; }
    int32_t missedAcknowledgements() const { return upgrade_.missedAcknowledgements(); }

    UpgradePrompts& prompts() { return prompts_; }

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void reject() override;                      // Escape / close: Cancel while upgrading

private slots:
    void TimerStartTimer();
    void btnCancelClick();

private:
    link::USBcomms& comms_;
    link::QtLinkPort port_;
    FirmwareUpgrade upgrade_;
    UpgradePrompts prompts_;
    UpgradeOutcome outcome_ = UpgradeOutcome::Declined;
    bool running_ = false;
    std::string unitVersion_;

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;
    QTimer* TimerStart;
};

// The programs' command: asks "Do you want to upgrade the Unit?" (titled
// "Upgrade Firmware"), shows the program's upgrade window (checking the
// console's files against `unitVersion`), and after success runs
// `afterSuccess` (the console asks for its status at once) and shows "Unit
// upgraded. Please wait for unit to restart". Returns whether it upgraded.
// `parent` is the program's main window and must not be null.
bool runUpgradeFromMenu(QWidget* parent, UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb,
                        std::string_view unitVersion = {}, const std::function<void()>& afterSuccess = {});

}  // namespace tarvolink::upgrade

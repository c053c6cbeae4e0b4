#pragma once
// TfrmUpgrade, the "Upgrade" window both programs show to replace the unit's
// firmware: it asks for an upgrade file (*.fw) and runs FirmwareUpgrade
// (upgrade/core/firmware_upgrade.h) in a link::TransferDialog, with its
// progress bar and Cancel, which closes itself. The program's menu item /
// button calls runUpgradeFromMenu, which adds the caller's confirmation and
// result message.
//
//   Workbench, "Upgrade &Firmware":
//     upgrade::runUpgradeFromMenu(this, upgrade::UpgradeProgram::Workbench, link.port());
//   Console, btnUpgradeClick ("Upgrade Unit"):
//     upgrade::runUpgradeFromMenu(this, upgrade::UpgradeProgram::Console, link.port(), unitVersion,
//                                 [] { /* poll the status soon */ });
//
// Call it on the GUI thread, never from inside a reader-thread hook.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devicelink/qt/transfer_dialog.h"
#include "upgrade/core/firmware_upgrade.h"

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

class TfrmUpgrade : public link::TransferDialog {
    Q_OBJECT
public:
    TfrmUpgrade(UpgradeProgram program, link::LinkPort& port, QWidget* parent = nullptr);

    // The one window of `parent`'s program (the main window, not null):
    // made on first use as a child of `parent` and reused afterwards, so it
    // keeps the missed-acknowledgement count for the program's lifetime.
    static TfrmUpgrade& forParent(QWidget& parent, UpgradeProgram program, link::LinkPort& port);

    // Clears the success flag, shows the window modally (it asks for the
    // file, upgrades and closes) and returns the success flag. `unitVersion`
    // is the unit's reported version, which the console's file check reads.
    bool showUpgrade(const std::string& unitVersion);

    // Set once the final command was not refused; read after the window closed.
    uint8_t upgradeSuccess = 0;
    UpgradeOutcome lastOutcome() const { return outcome_; }
    int32_t missedAcknowledgements() const { return upgrade_.missedAcknowledgements(); }

    UpgradePrompts& prompts() { return prompts_; }

private:
    void upgradeChosenFile(const std::string& unitVersion);

    FirmwareUpgrade upgrade_;
    UpgradePrompts prompts_;
    UpgradeOutcome outcome_ = UpgradeOutcome::Declined;
};

// The programs' command: asks "Do you want to upgrade the Unit?" (titled
// "Upgrade Firmware"), shows the program's upgrade window, and after success
// calls `afterSuccess` (the console has its status asked for at once) and
// shows "Unit upgraded. Please wait for unit to restart". Returns whether it
// upgraded. `parent` is the program's main window and must not be null;
// `unitVersion` is the unit's reported version (read by the console's check).
bool runUpgradeFromMenu(QWidget* parent, UpgradeProgram program, link::LinkPort& port,
                        const std::string& unitVersion = {}, const std::function<void()>& afterSuccess = {});

}  // namespace tarvolink::upgrade

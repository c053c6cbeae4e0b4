#pragma once
// The console program's windows, created in their order (main window, debug
// terminal, upgrade window, SMS composer, network wizard) and wired to a
// device link. main() runs one; the tests and benchmarks build the same.

#include <QString>

#include "console/qt/console_prompts.h"
#include "console/qt/frm_main.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"
#include "devicelink/qt/frm_comms.h"

namespace tarvolink::link {
class DeviceLink;
}
namespace tarvolink::upgrade {
class TfrmUpgrade;
}

namespace tarvolink::console {

// Where the names file lives: the user's own data folder.
QString defaultCoordsPath();
// Where the network wizard reads its operators: the first Settings.ini found
// (working folder, user configuration, data folders, installed data).
QString defaultSettingsIniPath();

class ConsoleApp {
public:
    ConsoleApp(link::DeviceLink& link, const QString& coordsPath, const QString& settingsIniPath,
               ConsolePrompts prompts);
    // Stops the reader first: no hook may run into a window that is going.
    ~ConsoleApp();
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    // Shows the main window and starts the reader thread.
    void start();

    link::DeviceLink& link;
    TfrmMain frmMain;
    link::TfrmComms frmComms;
    upgrade::TfrmUpgrade& frmUpgrade;
    TfrmSMSExtra frmSMSExtra;
    TfrmNetworkWizard frmNetworkWizard;
};

}  // namespace tarvolink::console

#pragma once
// The console program's windows, wired to a device link. The main window is
// made first and shown by start(); the windows it opens (debug terminal,
// upgrade window, SMS composer, network wizard) and the program's icon follow
// right after its first paint, and only then does the reader start, so the
// window is on screen as early as it can be. main() runs one; the tests and
// benchmarks build the same.

#include <QString>

#include <memory>

#include "console/qt/console_prompts.h"
#include "console/qt/frm_main.h"

namespace tarvolink::link {
class DeviceLink;
class TfrmComms;
}  // namespace tarvolink::link
namespace tarvolink::upgrade {
class TfrmUpgrade;
}

namespace tarvolink::console {

class TfrmNetworkWizard;
class TfrmSMSExtra;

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

    // Shows the main window; once it has been painted (or at the latest
    // after kLateStartMs, for a window that is not painted at once, such as a
    // minimised one) makes the other windows and starts the reader thread.
    void start();
    static constexpr int kLateStartMs = 500;
    // Longest wait for the reader at the end; it may sit in a read for its time-out.
    static constexpr int kStopWaitMs = 2500;

    // The end of the program, run as its event loop ends (the main window
    // closed, whatever else was open): closes the other windows, stops the
    // reader and lets the unit go.
    void shutDown();

    // The other windows, made on first use when start() has not made them yet.
    link::TfrmComms& frmComms();
    upgrade::TfrmUpgrade& frmUpgrade();
    TfrmSMSExtra& frmSMSExtra();
    TfrmNetworkWizard& frmNetworkWizard();

    link::DeviceLink& link;
    TfrmMain frmMain;

private:
    struct Windows;
    Windows& windows();
    void finishStart();

    QString settingsIniPath_;
    bool started_ = false;
    // Destroyed before frmMain: the composer and the wizard are its children.
    std::unique_ptr<Windows> windows_;
};

}  // namespace tarvolink::console

#pragma once
// TfrmMain: the console's main window. It holds the Main tab (identity,
// maintenance), the Status, Settings and Trip Meter tabs, the search panel
// shown while no unit is connected and the poll timers, and wires the tabs to
// the unit: it talks to the unit only through sendCommand and hears it only
// through handleLine and setConnected.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/core/pending_commands.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_prompts.h"
#include "devicelink/core/unit_list.h"

class QHBoxLayout;
class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tarvolink::link {
class DeviceLink;
class PinnedTransport;
class TfrmComms;
class UnitChooser;
enum class OpenCheck;
}  // namespace tarvolink::link

namespace tarvolink::console {

class MapTab;
class SettingsTab;
class StatusTab;
class TfrmNetworkWizard;
class TfrmSMSExtra;
class TripsTab;

// The program's icon in its four sizes, for the windows and the desktop.
QIcon consoleWindowIcon();

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 500;
    static constexpr int kSearchIntervalMs = 250;
    static constexpr int kSearchSteps = 400;
    static constexpr int kQuietBeforePollMs = 500;

    // `coordsPath`: the names file (its folder is created when missing).
    TfrmMain(link::DeviceLink& link, QString coordsPath, ConsolePrompts prompts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // With several units on the bus: the unit chooser beside the search
    // panel, listing through `listing` and pinning the chosen unit in
    // `transport` (the link's); the title names the chosen unit while it is
    // shown.
    void attachUnitChooser(std::function<std::vector<link::PresentUnit>()> listing, link::PinnedTransport& transport);

    // Windows created after this one.
    void setTerminal(link::TfrmComms* terminal);
    void setNetworkWizard(TfrmNetworkWizard* wizard);
    void setSmsComposer(TfrmSMSExtra* composer);
    // The firmware upgrade command: asks, shows the upgrade window modally,
    // and after success makes the next poll ask for the status (pollSoon) and
    // tells the user. Empty: "Upgrade Unit" only asks.
    std::function<void(QWidget* parent)> upgradeUnit;
    // The next tick of the status poll asks at once, unless a line arrives
    // first (after an upgrade, for the restarting unit's status).
    void pollSoon();
    // The firmware version the unit last reported, empty until then.
    const std::string& unitVersion() const { return unitVersion_; }

    // The link's connectionChanged and lineReceived.
    void setConnected(bool connected);
    void handleLine(std::string_view line);
    // Every received line, acknowledgements included (handleLine gets none):
    // an "ERROR" to a setting keeps its box as typed and is told.
    void takeAcknowledgement(std::string_view line);
    // While no unit is connected: a unit that is there but cannot be opened
    // is told in the search panel with what to do about it.
    void setUnitAccess(link::OpenCheck access);
    // The search panel's text for what the last open attempt met.
    static QString searchPanelText(link::OpenCheck access);

    // The console's only way to talk to the unit: writes the line and shows
    // it with "->" in the debug terminal, whether or not the write succeeded.
    void sendCommand(std::string_view line);
    void queryAll();
    void clearStatus();
    void setRefreshInterval(int ms);
    // The unit's outputs (relay, output, buzzer, 3.3 V): one command, no question.
    void sendOutput(OutputCommand command);

    // The default tracking server for "Send defaults": a user setting
    // (QSettings key kTrackingHostSetting), the core's default when unset.
    static constexpr const char* kTrackingHostSetting = "DefaultConfiguration/TrackingHost";
    static QString defaultTrackingHost();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void tmrRefreshTimer();
    void timerSearchTimer();
    void btnRebootClick();
    void btnFactoryClick();
    void btnUpgradeClick();
    void btnDefaultsClick();

private:
    void buildMainTab();
    void FormShow();
    void setUnitButtonsEnabled(bool enabled);
    void edtVersionKeyPress(const QString& text);
    void updateTitle();

    void showIdentity(std::string_view line);
    bool saveSettings();
    // Runs `exchange` (commands sent, their answers awaited) with the status
    // poll resting and refusals collected for tellRefusals.
    void collectRefusals(const std::function<void()>& exchange);
    void tellRefusals(const QString& title, bool typed);
    void forgetLostAnswers();

    link::DeviceLink& link_;
    link::TfrmComms* terminal_ = nullptr;
    ConsolePrompts prompts_;

    std::optional<bool> connectionState_;  // none until the first report
    bool pollSoon_ = false;
    std::string unitVersion_;
    bool pollRunning_ = false;
    bool shownOnce_ = false;

    PendingCommands pending_;
    QElapsedTimer sendClock_;
    std::vector<SettingKind> refused_;  // refusals not told yet
    bool collectingRefusals_ = false;   // Save and "Send defaults" tell them when done

    // Controls (names as the window's design has them).
    QTabWidget* pageControl = nullptr;
    QWidget* tabMain = nullptr;
    StatusTab* tabStatus = nullptr;
    SettingsTab* tabSettings = nullptr;
    TripsTab* TabSheet1 = nullptr;
    MapTab* tabMap = nullptr;
    QHBoxLayout* searchRow_ = nullptr;  // the search panel and the unit chooser
    QWidget* panelStatus = nullptr;
    link::UnitChooser* cbUnit = nullptr;  // none without attachUnitChooser
    QLabel* lblStatus = nullptr;
    QProgressBar* pbarSearch = nullptr;
    QLineEdit* edtVersion = nullptr;
    QLineEdit* edtSerial = nullptr;
    QPushButton* btnReboot = nullptr;
    QPushButton* btnUpgrade = nullptr;
    QPushButton* btnFactory = nullptr;
    QPushButton* btnDefaults = nullptr;

    QTimer* tmrRefresh = nullptr;
    QTimer* timerSearch = nullptr;
};

}  // namespace tarvolink::console

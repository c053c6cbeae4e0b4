#pragma once
// TfrmMain: the console's main window. Main tab (identity, maintenance),
// Status tab (live report and its chart), Settings tab (the unit's settings,
// Save), Trip Meter tab (trips with place names, export), and the search
// panel shown while no unit is connected. It talks to the unit only through
// sendCommand and hears it only through handleLine and setConnected.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/coord_names.h"
#include "console/core/pending_commands.h"
#include "console/core/trip_table.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_prompts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHelpEvent;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace tarvolink::link {
class DeviceLink;
class TfrmComms;
enum class OpenCheck;
}  // namespace tarvolink::link

namespace tarvolink::console {

class StatusChart;
class TfrmNetworkWizard;
class TfrmSMSExtra;
class TripTableModel;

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

    // Windows created after this one.
    void setTerminal(link::TfrmComms* terminal);
    void setNetworkWizard(TfrmNetworkWizard* wizard);
    void setSmsComposer(TfrmSMSExtra* composer) { composer_ = composer; }
    // The firmware upgrade command: asks, shows the upgrade window modally,
    // and after success makes the next poll ask for the status and tells the
    // user; `refreshIntervalMs` is the status poll's interval. Empty: "Upgrade
    // Unit" only asks.
    std::function<void(QWidget* parent, int refreshIntervalMs)> upgradeUnit;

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
    // The next tick of the status poll asks at once, unless a line arrives
    // first (after an upgrade, for the restarting unit's status).
    void pollSoon();
    // The firmware version the unit last reported, empty until then.
    const std::string& unitVersion() const { return unitVersion_; }

    // Handlers, public for the tests.
    void tmrRefreshTimer();
    void timerSearchTimer();
    void btnRebootClick();
    void btnFactoryClick();
    void btnUpgradeClick();
    void btnDefaultsClick();
    void btnSaveSettingsClick();
    void btnNetworkWizardClick();
    void btnSmsContentClick();
    void btnGetTripsClick();
    void btnDeleteAllClick();
    void btnExcelClick();
    void OpeninGoogleMaps1Click();
    void btnNameCoordinateClick();
    void btnRenameCoordinateClick();
    void btnDeleteNameClick();
    void btnRelayCloseClick();
    void btnRelayOpenClick();
    void btnOutputLowClick();
    void btnOutputHighClick();
    void btnBuzzerOnClick();
    void btnBuzzerOffClick();
    void btn3V3OnClick();
    void btn3V3OffClick();
    void FormResize();
    // A press on the trip grid at `pos` (grid viewport coordinates). Returns
    // whether the coordinate menu applies; `open` false only prepares it.
    bool sgridTripsMouseDown(Qt::MouseButton button, const QPoint& pos, bool open = true);

    // The default tracking server for "Send defaults": a user setting
    // (QSettings key kTrackingHostSetting), the core's default when unset.
    static constexpr const char* kTrackingHostSetting = "DefaultConfiguration/TrackingHost";
    // The folder of the last export, offered by the next one.
    static constexpr const char* kExportFolderSetting = "Export/Folder";
    static QString defaultTrackingHost();

    // Controls (names as the window's design has them).
    QTabWidget* pageControl = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* tabStatus = nullptr;
    QWidget* tabSettings = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* panelStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbarSearch = nullptr;
    QWidget* pnlTarvolink = nullptr;
    QLabel* imgTarvolink = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelProduct = nullptr;
    QLineEdit* edtVersion = nullptr;
    QLineEdit* edtSerial = nullptr;
    QPushButton* btnReboot = nullptr;
    QPushButton* btnUpgrade = nullptr;
    QPushButton* btnFactory = nullptr;
    QPushButton* btnDefaults = nullptr;

    QLineEdit* edt_GSM_status = nullptr;
    QLineEdit* edt_GSM_signal = nullptr;
    QLineEdit* edt_next_gsm_update = nullptr;
    QLabel* lblUSSDRx = nullptr;
    QLineEdit* edtUSSDRx = nullptr;
    QLineEdit* edt_coordinates = nullptr;
    QLineEdit* edt_GPS_signal = nullptr;
    QLineEdit* edt_movement = nullptr;
    QLineEdit* edtTripStatus = nullptr;
    QLineEdit* edtSpeed = nullptr;
    QLineEdit* edtTime = nullptr;
    QLineEdit* edt_volt_external = nullptr;
    QLineEdit* edt_volt_battery = nullptr;
    StatusChart* chartStatus = nullptr;

    QLineEdit* edtUSSD = nullptr;
    QLineEdit* edtUSSDinterval = nullptr;
    QPushButton* btnNetworkWizard = nullptr;
    QPushButton* btnSmsContent = nullptr;
    QLineEdit* edtAPN = nullptr;
    QLineEdit* edtAPN_username = nullptr;
    QLineEdit* edtAPN_password = nullptr;
    QComboBox* cbox_trip_stop_time = nullptr;
    QCheckBox* chkLowPower = nullptr;
    QComboBox* cboxIgnitionDetect = nullptr;
    QGroupBox* gboxMisc = nullptr;
    QPushButton* btnSaveSettings = nullptr;

    QTableView* sgridTrips = nullptr;
    QPushButton* btnGetTrips = nullptr;
    QPushButton* btnDeleteAll = nullptr;
    QPushButton* btnExcel = nullptr;
    QMenu* pmenuCoordinate = nullptr;
    QAction* OpeninGoogleMaps1 = nullptr;
    QAction* btnNameCoordinate = nullptr;
    QAction* btnRenameCoordinate = nullptr;
    QAction* btnDeleteName = nullptr;

    QTimer* tmrRefresh = nullptr;
    QTimer* timerSearch = nullptr;

    CoordNameStore& names() { return names_; }
    const TripTable& trips() const { return trips_; }
    // The tracking values of the last complete "+TRACK," reply; Save sends
    // 1, 2, 4 and 5 back unchanged.
    const TrackValues& trackValues() const { return trackValues_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMainTab();
    void buildStatusTab();
    void buildSettingsTab();
    void buildTripTab();
    void FormShow();
    void setUnitButtonsEnabled(bool enabled);
    void edtVersionKeyPress(const QString& text);

    void showStatsReport(std::string_view line);
    void showIdentity(std::string_view line);
    void takeTrackReply(std::string_view line);
    void takeLowPowerReply(std::string_view line);
    void takeUssdReply(std::string_view line);
    void takeGprsReply(std::string_view line);
    void takeIgnitionReply(std::string_view line);
    void takeTripRecord(std::string_view line);
    bool saveSettings();
    bool holds(SettingKind kind) const;
    // Runs `exchange` (commands sent, their answers awaited) with the status
    // poll resting and refusals collected for tellRefusals.
    void collectRefusals(const std::function<void()>& exchange);
    void tellRefusals(const QString& title, bool typed);
    void forgetLostAnswers();

    void tripsChanged();
    void namesChanged();
    // The whole text of a cell too narrow for it, as a tool tip.
    void sgridTripsToolTip(const QHelpEvent& event);
    void showNetworkWizard();
    QString popupCellText() const;

    link::DeviceLink& link_;
    link::TfrmComms* terminal_ = nullptr;
    TfrmNetworkWizard* wizard_ = nullptr;
    TfrmSMSExtra* composer_ = nullptr;
    ConsolePrompts prompts_;
    CoordNameStore names_;
    TripTable trips_;
    TripTableModel* tripModel_ = nullptr;

    std::optional<bool> connectionState_;  // none until the first report
    bool pollSoon_ = false;
    std::string unitVersion_;
    bool pollRunning_ = false;
    bool shownOnce_ = false;
    TrackValues trackValues_{};
    int popupRow_ = -1;
    int popupRawColumn_ = -1;

    PendingCommands pending_;
    QElapsedTimer sendClock_;
    std::vector<SettingKind> refused_;  // refusals not told yet
    std::vector<SettingKind> held_;     // boxes showing what the unit refused, until the next Save or query
    bool collectingRefusals_ = false;   // Save and "Send defaults" tell them when done
};

}  // namespace tarvolink::console

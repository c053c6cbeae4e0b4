#pragma once
// The console's Settings tab: the unit's settings as its replies show them,
// what the user typed for Save, the network presets and the SMS content.
// Boxes whose setting the unit refused are held: they keep what was typed
// until the next Save or query. Settings profiles: the unit's values saved
// to a file, and a file's changes sent through Save.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/core/settings_profile.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_prompts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tarvolink::console {

class TfrmNetworkWizard;
class TfrmSMSExtra;

class SettingsTab : public QWidget {
    Q_OBJECT
public:
    SettingsTab(const ConsolePrompts& prompts, QWidget* parent = nullptr);

    void setNetworkWizard(TfrmNetworkWizard* wizard);
    void setSmsComposer(TfrmSMSExtra* composer) { composer_ = composer; }
    // Save was clicked (also the Save of a profile's changes).
    std::function<void()> saveRequested;

    void takeTrackReply(std::string_view line);
    void takeLowPowerReply(std::string_view line);
    void takeUssdReply(const UssdReply& reply);
    void takeGprsReply(std::string_view line);
    void takeIgnitionReply(std::string_view line);
    void clear();

    // The controls that need a unit.
    void setUnitEnabled(bool enabled);
    // Save and the wizard rest while Save runs; afterwards they follow the unit.
    void setSaving(bool saving);
    // The commands of what the boxes hold, or of a profile being applied;
    // false after telling why not.
    [[nodiscard]] bool saveCommands(std::vector<std::string>& commands);

    void hold(SettingKind kind);
    void releaseHeld() { held_.clear(); }
    // Whether the user sees the box of `kind` (the ignition box is hidden).
    bool shows(SettingKind kind) const;

    // The tracking values of the last complete "+TRACK," reply; Save sends
    // 1, 2, 4 and 5 back unchanged.
    const TrackValues& trackValues() const { return trackValues_; }

private:
    bool holds(SettingKind kind) const;
    void saveProfile();
    void applyProfile();
    // The text boxes a profile key fills.
    std::array<std::pair<ProfileKey, QLineEdit*>, 5> textBoxes() const;
    // Whether a box holds what the unit did not report.
    bool holdsEdits() const;
    void showValue(ProfileKey key, const std::string& value);

    const ConsolePrompts& prompts_;
    TfrmNetworkWizard* wizard_ = nullptr;
    TfrmSMSExtra* composer_ = nullptr;
    TrackValues trackValues_{};
    std::vector<SettingKind> held_;
    bool unitEnabled_ = false;
    ProfileValues unit_;  // as the unit's replies reported them
    std::optional<std::vector<std::string>> profileSave_;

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
    QPushButton* btnSaveProfile = nullptr;
    QPushButton* btnApplyProfile = nullptr;
};

}  // namespace tarvolink::console

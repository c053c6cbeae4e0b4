#include "console/qt/settings_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "console/core/operator_table.h"
#include "console/qt/console_text.h"
#include "console/qt/console_widgets.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"

namespace tarvolink::console {

SettingsTab::SettingsTab(const ConsolePrompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts)
{
    setObjectName("tabSettings");

    auto* sim = new QGroupBox("SIMcard setup", this);
    sim->setObjectName("gboxSIM");
    edtUSSD = editBox(sim, "edtUSSD");
    edtUSSDinterval = editBox(sim, "edtUSSDinterval");
    edtUSSDinterval->setText("24");
    btnNetworkWizard = button(sim, "btnNetworkWizard", "Network Wizard");
    connect(btnNetworkWizard, &QPushButton::clicked, this, [this] {
        if (wizard_ != nullptr)
            wizard_->exec();
    });
    btnSmsContent = button(sim, "btnSmsContent", "SMS Content...");
    btnSmsContent->setToolTip("Choose the values an SMS from the unit carries");
    connect(btnSmsContent, &QPushButton::clicked, this, [this] {
        if (composer_ != nullptr)
            composer_->exec();
    });
    edtAPN = editBox(sim, "edtAPN");
    edtAPN_username = editBox(sim, "edtAPN_username");
    edtAPN_password = editBox(sim, "edtAPN_password");
    edtAPN_password->setEchoMode(QLineEdit::Password);
    auto* wizardRow = new QHBoxLayout;
    wizardRow->addWidget(btnNetworkWizard);
    wizardRow->addWidget(btnSmsContent);
    wizardRow->addStretch(1);
    auto* simForm = new QFormLayout(sim);
    simForm->addRow("Airtime USSD String", edtUSSD);
    simForm->addRow("Query Interval (hours)", edtUSSDinterval);
    simForm->addRow("GPRS APN (usually internet)", edtAPN);
    simForm->addRow("Username (usually blank)", edtAPN_username);
    simForm->addRow("Password (usually blank)", edtAPN_password);
    simForm->addRow(QString(), wizardRow);

    gboxMisc = new QGroupBox("Misc. Settings", this);
    gboxMisc->setObjectName("gboxMisc");
    cbox_trip_stop_time = new QComboBox(gboxMisc);
    cbox_trip_stop_time->setObjectName("cbox_trip_stop_time");
    cbox_trip_stop_time->setEditable(true);
    cbox_trip_stop_time->setInsertPolicy(QComboBox::NoInsert);
    cbox_trip_stop_time->addItems({"5", "2", "3", "4", "5", "10", "15", "20", "30", "45", "60"});
    cbox_trip_stop_time->setCurrentText("5");
    // Wide enough for a day in minutes, "1440", whatever the list holds.
    cbox_trip_stop_time->setMinimumContentsLength(5);
    cbox_trip_stop_time->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chkLowPower = new QCheckBox("Enable Low power mode (switch off GSM if no movement detected)", gboxMisc);
    chkLowPower->setObjectName("chkLowPower");
    cboxIgnitionDetect = new QComboBox(gboxMisc);
    cboxIgnitionDetect->setObjectName("cboxIgnitionDetect");
    cboxIgnitionDetect->addItems({"Disabled", "Smart detection", "Voltage on Input1"});
    cboxIgnitionDetect->setCurrentIndex(0);
    cboxIgnitionDetect->setVisible(false);
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(new QLabel("Time stationary before ending trip", gboxMisc));
    stopRow->addWidget(cbox_trip_stop_time);
    stopRow->addWidget(new QLabel("minutes", gboxMisc));
    stopRow->addStretch(1);
    auto* miscLayout = new QVBoxLayout(gboxMisc);
    miscLayout->addLayout(stopRow);
    miscLayout->addWidget(chkLowPower);
    miscLayout->addWidget(cboxIgnitionDetect);

    btnSaveSettings = button(this, "btnSaveSettings", "Save");
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] {
        if (saveRequested)
            saveRequested();
    });
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btnSaveSettings);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sim);
    layout->addWidget(gboxMisc);
    layout->addStretch(1);
    layout->addLayout(saveRow);
}

void SettingsTab::setNetworkWizard(TfrmNetworkWizard* wizard)
{
    wizard_ = wizard;
    if (wizard_ == nullptr)
        return;
    wizard_->applyPreset = [this](const OperatorPreset& preset) {
        edtAPN->setText(gridText(preset.apn));
        edtAPN_username->setText(gridText(preset.user));
        edtAPN_password->setText(gridText(preset.password));
        edtUSSD->setText(gridText(preset.ussd));
        edtUSSDinterval->setText(gridText(preset.intervalHours));
    };
}

void SettingsTab::takeTrackReply(std::string_view line)
{
    const std::optional<TrackValues> values = parseTrackReply(line);
    if (!values)
        return;
    trackValues_ = *values;
    if (!holds(SettingKind::StationaryTime))
        cbox_trip_stop_time->setCurrentText(gridText(stopTimeMinutesText((*values)[2])));
}

void SettingsTab::takeLowPowerReply(std::string_view line)
{
    if (holds(SettingKind::LowPower))
        return;
    if (const std::optional<bool> on = parseLowPowerReply(line))
        chkLowPower->setChecked(*on);
}

void SettingsTab::takeUssdReply(const UssdReply& reply)
{
    if (holds(SettingKind::Airtime))
        return;
    edtUSSDinterval->setText(QString::number(reply.intervalHours));
    edtUSSD->setText(gridText(reply.ussd));
}

void SettingsTab::takeGprsReply(std::string_view line)
{
    if (holds(SettingKind::Gprs))
        return;
    const GprsReply reply = parseGprsReply(line);
    edtAPN->setText(gridText(reply.apn));
    edtAPN_username->setText(gridText(reply.user));
    edtAPN_password->setText(gridText(reply.password));
}

void SettingsTab::takeIgnitionReply(std::string_view line)
{
    if (holds(SettingKind::Ignition))
        return;
    if (const std::optional<int> index = parseIgnitionReply(line))
        cboxIgnitionDetect->setCurrentIndex(*index >= 0 && *index < cboxIgnitionDetect->count() ? *index : -1);
}

void SettingsTab::clear()
{
    for (QLineEdit* box : {edtAPN, edtAPN_username, edtAPN_password, edtUSSD, edtUSSDinterval})
        box->clear();
    cbox_trip_stop_time->setCurrentText(QString());
}

void SettingsTab::setUnitEnabled(bool enabled)
{
    unitEnabled_ = enabled;
    for (QWidget* w : std::initializer_list<QWidget*>{btnSaveSettings, btnNetworkWizard, gboxMisc})
        w->setEnabled(enabled);
}

void SettingsTab::setSaving(bool saving)
{
    // The unit may have gone during Save's wait.
    btnSaveSettings->setEnabled(!saving && unitEnabled_);
    btnNetworkWizard->setEnabled(!saving && unitEnabled_);
}

bool SettingsTab::saveCommands(std::vector<std::string>& commands)
{
    SettingsForm form;
    form.track = trackValues_;
    form.stopTimeMinutes = userText(cbox_trip_stop_time->currentText());
    form.lowPower = chkLowPower->isChecked();
    form.ussd = userText(edtUSSD->text());
    form.ussdInterval = userText(edtUSSDinterval->text());
    form.apn = userText(edtAPN->text());
    form.apnUser = userText(edtAPN_username->text());
    form.apnPassword = userText(edtAPN_password->text());
    form.ignitionIndex = cboxIgnitionDetect->currentIndex();

    SettingsError error;
    if (buildSaveCommands(form, commands, error))
        return true;
    prompts_.showMessage(window(), "Save", QString::fromStdString(error.message));
    return false;
}

void SettingsTab::hold(SettingKind kind)
{
    if (!holds(kind))
        held_.push_back(kind);
}

bool SettingsTab::holds(SettingKind kind) const
{
    return std::find(held_.begin(), held_.end(), kind) != held_.end();
}

bool SettingsTab::shows(SettingKind kind) const
{
    return kind != SettingKind::Ignition || !cboxIgnitionDetect->isHidden();
}

}  // namespace tarvolink::console

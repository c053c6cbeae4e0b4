// TfrmMain: the unit's replies (identity, status report, settings) and Save.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "console/core/console_lines.h"
#include "console/core/status_report.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_main.h"
#include "console/qt/status_chart.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::console {

namespace {

void showText(QLineEdit* box, const std::optional<std::string>& text)
{
    if (text)
        box->setText(gridText(*text));
}

}  // namespace

void TfrmMain::handleLine(std::string_view line)
{
    const ConsoleLine kind = classifyConsoleLine(line);
    if (kind == ConsoleLine::Rejected)
        return;
    pollSoon_ = false;  // the quiet time ends with this line
    switch (kind) {
    case ConsoleLine::Info:
        showIdentity(line);
        break;
    case ConsoleLine::Stats:
        showStatsReport(line);
        break;
    case ConsoleLine::Track:
        takeTrackReply(line);
        break;
    case ConsoleLine::LowPower:
        takeLowPowerReply(line);
        break;
    case ConsoleLine::Ussd:
        takeUssdReply(line);
        break;
    case ConsoleLine::Gprs:
        takeGprsReply(line);
        break;
    case ConsoleLine::Trips:
        takeTripRecord(line);
        break;
    case ConsoleLine::Ignition:
        takeIgnitionReply(line);
        break;
    case ConsoleLine::Rejected:
    case ConsoleLine::Tilde:
    case ConsoleLine::Io:
    case ConsoleLine::Ip:
    case ConsoleLine::Other:
        break;
    }
}

void TfrmMain::showIdentity(std::string_view line)
{
    const InfoReply info = parseInfo(line);
    if (info.kind == InfoKind::Version) {
        unitVersion_ = std::string(info.text);
        edtVersion->setText(gridText(info.text));
    } else if (info.kind == InfoKind::Id) {
        edtSerial->setText(gridText(info.text));
    }
}

void TfrmMain::showStatsReport(std::string_view line)
{
    StatusRecord record;
    if (!parseStatusLine(line, record))
        return;
    const StatusTexts texts = statusTexts(record);
    showText(edt_volt_battery, texts.battery);
    showText(edt_volt_external, texts.supply);
    showText(edt_GSM_signal, texts.gsmSignal);
    showText(edt_GSM_status, texts.gsmStatus);
    showText(edt_GPS_signal, texts.gpsSignal);
    showText(edt_movement, texts.movement);
    showText(edt_next_gsm_update, texts.nextGsmUpdate);
    showText(edt_coordinates, texts.coordinates);
    showText(edtTripStatus, texts.tripStatus);
    showText(edtSpeed, texts.speed);
    showText(edtTime, texts.time);
    chartStatus->addSample(QDateTime::currentMSecsSinceEpoch(), statusSample(record));
}

void TfrmMain::takeTrackReply(std::string_view line)
{
    const std::optional<TrackValues> values = parseTrackReply(line);
    if (!values)
        return;
    trackValues_ = *values;
    if (!holds(SettingKind::StationaryTime))
        cbox_trip_stop_time->setCurrentText(gridText(stopTimeMinutesText((*values)[2])));
}

void TfrmMain::takeLowPowerReply(std::string_view line)
{
    if (holds(SettingKind::LowPower))
        return;
    if (const std::optional<bool> on = parseLowPowerReply(line))
        chkLowPower->setChecked(*on);
}

void TfrmMain::takeUssdReply(std::string_view line)
{
    const std::optional<UssdReply> reply = parseUssdReply(line);
    if (!reply)
        return;
    lblUSSDRx->setText(gridText(reply->caption));
    edtUSSDRx->setText(gridText(reply->received));
    if (holds(SettingKind::Airtime))
        return;
    edtUSSDinterval->setText(QString::number(reply->intervalHours));
    edtUSSD->setText(gridText(reply->ussd));
}

void TfrmMain::takeGprsReply(std::string_view line)
{
    if (holds(SettingKind::Gprs))
        return;
    const GprsReply reply = parseGprsReply(line);
    edtAPN->setText(gridText(reply.apn));
    edtAPN_username->setText(gridText(reply.user));
    edtAPN_password->setText(gridText(reply.password));
}

void TfrmMain::takeIgnitionReply(std::string_view line)
{
    if (holds(SettingKind::Ignition))
        return;
    if (const std::optional<int> index = parseIgnitionReply(line))
        cboxIgnitionDetect->setCurrentIndex(*index >= 0 && *index < cboxIgnitionDetect->count() ? *index : -1);
}

void TfrmMain::btnSaveSettingsClick()
{
    (void)saveSettings();
}

bool TfrmMain::saveSettings()
{
    btnSaveSettings->setEnabled(false);
    btnNetworkWizard->setEnabled(false);
    const auto enableAgain = [this] {
        // Only while a unit is connected: it may have gone during the wait.
        const bool connected = connectionState_ == true;
        btnSaveSettings->setEnabled(connected);
        btnNetworkWizard->setEnabled(connected);
    };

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

    std::vector<std::string> commands;
    SettingsError error;
    if (!buildSaveCommands(form, commands, error)) {
        prompts_.showMessage(this, "Save", QString::fromStdString(error.message));
        enableAgain();
        return false;
    }
    // The settings, then their re-query. A setting the unit refuses keeps
    // its box as typed (the re-query does not overwrite it) and is told.
    forgetLostAnswers();
    held_.clear();
    refused_.clear();
    collectRefusals([&] {
        for (const std::string& command : commands)
            sendCommand(command);
        // The re-query's answers refill the tab; done once the unit has been
        // quiet for a quarter of a second.
        link::pumpWait(1000);
        while (link_.quietMs() < 250)
            link::pumpWait(250);
    });
    enableAgain();
    tellRefusals("Save", true);
    return true;
}

void TfrmMain::takeAcknowledgement(std::string_view line)
{
    const std::optional<AnsweredCommand> answered = pending_.take(line);
    if (!answered || !answered->refused)
        return;
    const std::optional<SettingKind> kind = settingWrittenBy(answered->command);
    // The ignition box is not shown: a refusal would name what the user
    // cannot see or change.
    if (!kind || (*kind == SettingKind::Ignition && cboxIgnitionDetect->isHidden()))
        return;
    if (!holds(*kind))
        held_.push_back(*kind);
    if (std::find(refused_.begin(), refused_.end(), *kind) == refused_.end())
        refused_.push_back(*kind);
    // An answer after Save had finished waiting.
    if (!collectingRefusals_)
        tellRefusals("Save", true);
}

void TfrmMain::collectRefusals(const std::function<void()>& exchange)
{
    // No status poll in between: its answers would stand in the queue of
    // acknowledgements for nothing.
    const bool polling = tmrRefresh->isActive();
    tmrRefresh->stop();
    collectingRefusals_ = true;
    exchange();
    collectingRefusals_ = false;
    if (polling)
        tmrRefresh->start();
}

bool TfrmMain::holds(SettingKind kind) const
{
    return std::find(held_.begin(), held_.end(), kind) != held_.end();
}

void TfrmMain::tellRefusals(const QString& title, bool typed)
{
    if (refused_.empty())
        return;
    const std::string message = refusedSettingsMessage(refused_, typed);
    refused_.clear();
    prompts_.showMessage(this, title, gridText(message));
}

void TfrmMain::forgetLostAnswers()
{
    // A slow unit's answers still come in order; only one this late is lost.
    // Never while Save collects its answers.
    if (sendClock_.isValid() && !collectingRefusals_)
        pending_.dropSentBefore(sendClock_.elapsed() - kAnswerLostAfterMs);
}

}  // namespace tarvolink::console

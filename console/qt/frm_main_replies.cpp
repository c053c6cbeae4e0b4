// TfrmMain: the unit's replies handed to the tabs, Save, and the refusals
// of settings.

#include <QDateTime>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

#include "console/core/console_lines.h"
#include "console/core/quiet_exchange.h"
#include "console/core/status_report.h"
#include "console/core/unit_settings.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_main.h"
#include "console/qt/map_tab.h"
#include "console/qt/settings_tab.h"
#include "console/qt/status_tab.h"
#include "console/qt/trips_tab.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::console {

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
        if (StatusRecord record; parseStatusLine(line, record)) {
            const int64_t now = QDateTime::currentMSecsSinceEpoch();
            tabStatus->showStatus(now, record);
            tabMap->takeStatus(now, record);
        }
        break;
    case ConsoleLine::Track:
        tabSettings->takeTrackReply(line);
        break;
    case ConsoleLine::LowPower:
        tabSettings->takeLowPowerReply(line);
        break;
    case ConsoleLine::Ussd:
        if (const std::optional<UssdReply> reply = parseUssdReply(line)) {
            tabStatus->showUssdReceived(*reply);
            tabSettings->takeUssdReply(*reply);
        }
        break;
    case ConsoleLine::Gprs:
        tabSettings->takeGprsReply(line);
        break;
    case ConsoleLine::Trips:
        TabSheet1->takeTripRecord(line);
        break;
    case ConsoleLine::Ignition:
        tabSettings->takeIgnitionReply(line);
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

bool TfrmMain::saveSettings()
{
    tabSettings->setSaving(true);
    std::vector<std::string> commands;
    if (!tabSettings->saveCommands(commands)) {
        tabSettings->setSaving(false);
        return false;
    }
    // The settings, then their re-query. A setting the unit refuses keeps
    // its box as typed (the re-query does not overwrite it) and is told.
    forgetLostAnswers();
    tabSettings->releaseHeld();
    refused_.clear();
    // The re-query's answers refill the tab; done once the unit has been
    // quiet for a quarter of a second.
    class WindowLink : public QuietLink {
    public:
        explicit WindowLink(TfrmMain& window) : window_(window) {}
        void send(std::string_view line) override { window_.sendCommand(line); }
        int quietMs() const override { return window_.link_.quietMs(); }
        void wait(int ms) override { link::pumpWait(ms); }

    private:
        TfrmMain& window_;
    } unit(*this);
    collectRefusals([&] { (void)sendThenAwaitQuiet(unit, commands); });
    tabSettings->setSaving(false);
    tellRefusals("Save", true);
    return true;
}

void TfrmMain::takeAcknowledgement(std::string_view line)
{
    const std::optional<AnsweredCommand> answered = pending_.take(line);
    if (!answered || !answered->refused)
        return;
    const std::optional<SettingKind> kind = settingWrittenBy(answered->command);
    // A box not shown (ignition): a refusal would name what the user cannot
    // see or change.
    if (!kind || !tabSettings->shows(*kind))
        return;
    tabSettings->hold(*kind);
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

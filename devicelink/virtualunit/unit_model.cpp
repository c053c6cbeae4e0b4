/*
 * Simulates the unit's command handling and drives the installed program through UnitProgram.
 * handle first matches a whole line against kCommands. Otherwise it offers the line to transfers,
 * trips, outputs and settings in turn, and answers ERROR if none claims it. advance replays
 * scenario events up to the current scene time, running due program timers before each event, then
 * runs timers up to the requested uptime. Sensor readings come from the scenario at scene time, or
 * from the built-in drive when there is none. Lines the program says are buffered in said_ and
 * flushed into replies by takeSaid.
 */
#include "devicelink/virtualunit/unit_model.h"

#include <algorithm>

#include "devicelink/virtualunit/unit_drive.h"
#include "devicelink/virtualunit/unit_text.h"
#include "engine/system_variables.h"

namespace tarvolink::link {

using namespace unittext;

UnitModel::UnitModel(std::string firmwareVersion, std::string deviceId, int64_t secondOfDayAtStart)
    : firmwareVersion_(std::move(firmwareVersion)),
      deviceId_(std::move(deviceId)),
      secondOfDayAtStart_(((secondOfDayAtStart % 86400) + 86400) % 86400),
      trips_(sampleTrips()),
      script_(std::make_unique<UnitProgram>(deviceId_, [this](engine::VariableStore& vars, int64_t ms) {
          fillSensors(vars, snapshot(std::chrono::milliseconds(ms)));
      }))
{
    script_->setDebugSink([this](std::string_view line) {
        // Lines past kMaxSaidLines are dropped until takeSaid empties the buffer.
        if (said_.size() < kMaxSaidLines)
            said_.emplace_back(line);
    });
    // Only the text after the first 10 characters is handed to the program. A shorter string
    // leaves the variable as it is.
    if (settings_.ussdReceived.size() > 10)
        script_->variables().setString(engine::INCOMING_USSD, std::string_view(settings_.ussdReceived).substr(10));
    // The program starts at uptime 0 from whatever image transfers_ holds.
    startProgram(0);
}

UnitModel::~UnitModel() = default;

void UnitModel::restart()
{
    debug_ = false;
    script_->setDebug(false);
    transfers_.drop();
    outputs_ = {};
    // Pending lines are discarded, and debug is already off, so the new STARTUP run says nothing.
    said_.clear();
    startProgram(0);
}

void UnitModel::powerUp(std::chrono::milliseconds sceneTime)
{
    // Set before restart so that uptime 0 maps onto sceneTime through sceneMs().
    bootSceneMs_ = sceneTime.count();
    restart();
}

void UnitModel::setScenario(std::shared_ptr<const Scenario> scenario)
{
    scenario_ = std::move(scenario);
    // Resets the replay mark so the next advance considers the new scenario's events from the
    // start.
    doneSceneMs_ = -1;
}

void UnitModel::startProgram(int64_t uptimeMs)
{
    script_->start(transfers_.programImage(), uptimeMs);
}

void UnitModel::takeSaid(std::vector<std::string>& out)
{
    for (std::string& line : said_)
        out.push_back(std::move(line));
    said_.clear();
}

void UnitModel::apply(const ScenarioEntry& e, int64_t uptimeMs, std::vector<std::string>& out)
{
    switch (e.action) {
    case ScenarioAction::Status:
        break;
    case ScenarioAction::Trip: {
        UnitTrip trip;
        trip.raw = e.text;
        trips_.push_back(std::move(trip));
        break;
    }
    case ScenarioAction::TripsClear:
        trips_.clear();
        break;
    case ScenarioAction::TripsSample:
        trips_ = sampleTrips();
        break;
    case ScenarioAction::TripsMade:
        // The first value is taken as a trip count.
        trips_ = madeUpTrips(static_cast<int>(e.values[0]));
        break;
    case ScenarioAction::Setting: {
        // Applied as if the line were a command, with the reply thrown away.
        std::vector<std::string> ignored;
        (void)answerSetting(e.text, settings_, ignored);
        break;
    }
    case ScenarioAction::UssdReceived:
        settings_.ussdReceived = e.text;
        if (e.text.size() > 10)
            script_->variables().setString(engine::INCOMING_USSD, std::string_view(e.text).substr(10));
        break;
    case ScenarioAction::Sms:
        script_->incomingSms(e.text, e.text2, uptimeMs);
        break;
    case ScenarioAction::Call:
        script_->incomingCall(e.text, uptimeMs);
        break;
    case ScenarioAction::Ussd:
        script_->incomingUssd(e.text, uptimeMs);
        break;
    case ScenarioAction::Gprs:
        script_->incomingGprs(e.text, uptimeMs);
        break;
    case ScenarioAction::Shake:
        script_->movement(e.values[0], uptimeMs);
        break;
    case ScenarioAction::Say:
        // Pending program lines are flushed first, so the scenario's line follows them in order.
        takeSaid(out);
        out.push_back(e.text);
        break;
    }
}

void UnitModel::advance(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    const int64_t ms = std::max<int64_t>(uptime.count(), 0);
    if (scenario_) {
        const int64_t now = bootSceneMs_ + ms;
        // forEachEvent returns the scene time reached, which becomes the mark for the next call.
        // At most kMaxEventsPerStep events are applied per step.
        doneSceneMs_ =
            scenario_->forEachEvent(doneSceneMs_, now, kMaxEventsPerStep, [&](const ScenarioEntry& e, int64_t when) {
                // Events from before this boot run at uptime 0: boot at scene 5000 and an event at
                // 3000 give 0. Timers are run up to the event first, so the program sees things in
                // time order.
                const int64_t at = std::max<int64_t>(when - bootSceneMs_, 0);
                script_->runUntil(at);
                apply(e, at, out);
            });
    }
    // After the events, any timers left due up to the requested uptime run.
    script_->runUntil(ms);
    takeSaid(out);
}

std::optional<std::chrono::milliseconds> UnitModel::nextWake() const
{
    // Scenario event times are turned into uptime and clamped at 0. With boot at 10000 and an
    // event at 12500, the wake is at 2500 unless a timer is due sooner.
    int64_t next = script_->nextTimerMs();
    if (scenario_) {
        if (const auto event = scenario_->nextEventAfter(doneSceneMs_))
            next = std::min(next, std::max<int64_t>(*event - bootSceneMs_, 0));
    }
    return std::chrono::milliseconds(next);
}

UnitSnapshot UnitModel::snapshot(std::chrono::milliseconds uptime) const
{
    UnitSnapshot s;
    s.uptimeSeconds = std::max<int64_t>(uptime.count(), 0) / 1000;
    // Uses scene time, so the clock keeps running across restarts: start 28800 plus 90 scene
    // seconds gives 28890.
    const int64_t clockSeconds = (secondOfDayAtStart_ + sceneMs(uptime) / 1000) % 86400;
    if (scenario_) {
        const ScenarioStatus st = scenario_->stateAt(sceneMs(uptime));
        // Copies the sensed part of the scenario state over the snapshot's base part.
        static_cast<SensedState&>(s) = st;
        s.gpsFix = st.gpsPower && st.fixType >= 2;
        s.secondOfDay = st.secondOfDay ? *st.secondOfDay : clockSeconds;
        return s;
    }
    // The built-in drive follows the uptime, so a restart puts the unit back at the start of the
    // loop.
    senseDrive(uptime.count(), s);
    s.secondOfDay = clockSeconds;
    return s;
}

std::string UnitModel::statsLine(std::chrono::milliseconds uptime) const
{
    return link::statsLine(snapshot(uptime));
}

std::string UnitModel::debugLine(std::chrono::milliseconds uptime) const
{
    return link::debugLine(snapshot(uptime));
}

const UnitModel::Command UnitModel::kCommands[] = {
    {"AT", &UnitModel::answerAttention},     {"ATI", &UnitModel::answerIdentity},
    {"AT+STATS", &UnitModel::answerStats},   {"?", &UnitModel::answerReadout},
    {"AT+RESET", &UnitModel::answerReset},   {"AT+FACTORY", &UnitModel::answerFactory},
    {"~DEBUG=1", &UnitModel::answerDebugOn}, {"~DEBUG=0", &UnitModel::answerDebugOff},
};

bool UnitModel::handle(std::string_view line, std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    if (line.empty())
        return false;
    const auto own =
        std::find_if(std::begin(kCommands), std::end(kCommands), [line](const Command& c) { return c.line == line; });
    // A Restarted reply returns true at once, without flushing said_.
    if (own != std::end(kCommands)) {
        // A restart leaves what the program says on starting again for later.
        if ((this->*own->answer)(uptime, out) == Reply::Restarted)
            return true;
    } else if (answerTransfer(line, uptime, out) == Handled::No && answerTrips(line, trips_, out) == Handled::No &&
               answerOutput(line, outputs_, out) == Handled::No && answerSetting(line, settings_, out) == Handled::No) {
        out.emplace_back(kError);  // no command the unit knows
    }
    takeSaid(out);  // what a program just started said
    return false;
}

UnitModel::Reply UnitModel::answerAttention(std::chrono::milliseconds, std::vector<std::string>& out)
{
    out.emplace_back(kOk);
    return Reply::Answered;
}

UnitModel::Reply UnitModel::answerIdentity(std::chrono::milliseconds, std::vector<std::string>& out)
{
    out.push_back(cat({"+INFO:Version:", firmwareVersion_}));
    out.push_back(cat({"+INFO:ID:", deviceId_}));
    out.emplace_back(kOk);
    return Reply::Answered;
}

UnitModel::Reply UnitModel::answerStats(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    out.push_back(statsLine(uptime));
    out.emplace_back(kOk);
    return Reply::Answered;
}

UnitModel::Reply UnitModel::answerReadout(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    // variablesAt refreshes the sensor variables for this uptime before they are read.
    appendReadout(script_->variablesAt(std::max<int64_t>(uptime.count(), 0)), protocolVersion_, out);
    out.emplace_back(kOk);
    return Reply::Answered;
}

UnitModel::Reply UnitModel::answerReset(std::chrono::milliseconds uptime, std::vector<std::string>& out)
{
    // OK is queued before the restart.
    out.emplace_back(kOk);
    // The boot moves to the present scene time, so the uptime starts again from 0 now.
    bootSceneMs_ = sceneMs(uptime);
    restart();
    ++resets_;
    return Reply::Restarted;
}

UnitModel::Reply UnitModel::answerFactory(std::chrono::milliseconds, std::vector<std::string>& out)
{
    // Trips, images and the installed program are left untouched, and no restart follows.
    settings_ = {};
    outputs_ = {};
    ++factoryResets_;
    out.emplace_back(kOk);
    return Reply::Answered;
}

UnitModel::Reply UnitModel::answerDebugOn(std::chrono::milliseconds, std::vector<std::string>& out)
{
    return answerDebug(true, out);
}

UnitModel::Reply UnitModel::answerDebugOff(std::chrono::milliseconds, std::vector<std::string>& out)
{
    return answerDebug(false, out);
}

UnitModel::Reply UnitModel::answerDebug(bool on, std::vector<std::string>& out)
{
    debug_ = on;
    script_->setDebug(debug_);
    out.emplace_back(kOk);
    return Reply::Answered;
}

Handled UnitModel::answerTransfer(std::string_view line, std::chrono::milliseconds uptime,
                                  std::vector<std::string>& out)
{
    switch (transfers_.answer(line, protocolVersion_, out)) {
    case UnitTransfers::Step::NotMine:
        return Handled::No;
    case UnitTransfers::Step::Answered:
        break;
    case UnitTransfers::Step::ProgramInstalled:
        // The new program starts at once; what its STARTUP says comes ahead of the OK.
        startProgram(std::max<int64_t>(uptime.count(), 0));
        takeSaid(out);
        out.emplace_back(kOk);
        break;
    case UnitTransfers::Step::FirmwareInstalled:
        // The version changes only when the transfer named one.
        if (auto version = transfers_.namedFirmwareVersion())
            firmwareVersion_ = std::move(*version);
        out.emplace_back(kOk);
        // The new firmware boots: the uptime starts again.
        bootSceneMs_ = sceneMs(uptime);
        restart();
        break;
    }
    return Handled::Yes;
}

}  // namespace tarvolink::link

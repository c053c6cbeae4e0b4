/*
 * Turns the workbench's simulated events into section runs of a ScriptSession. simulate() writes
 * the incoming strings into the variable store, logs a debug line and sets the section's bit in
 * pending_. runPending() later runs the set bits in a fixed order and then any shake that had to
 * wait. intervalTick() adds the TIMER section once the millisecond counter reaches TIMER_INTERVAL.
 * Every run's outcome passes through finished(), so a failed or stopped run empties both queues;
 * setClockVariables() and triggerForChoice() touch no Simulation state.
 */
#include "workbench/core/simulation.h"

#include <algorithm>
#include <array>
#include <string>

namespace tarvolink::workbench {

namespace {

// Longest text stored into a system string; it applies to both the number and the message.
constexpr size_t kCopiedTextLimit = 160;

std::string_view cut(std::string_view text)
{
    // Keeps at most 160 elements of the view, so shorter texts pass unchanged and longer ones lose
    // their tail.
    return text.substr(0, std::min(text.size(), kCopiedTextLimit));
}

}  // namespace

std::optional<Trigger> triggerForChoice(std::string_view choice)
{
    static constexpr std::array<std::pair<std::string_view, Trigger>, 4> kWords{{
        {"Call", Trigger::IncomingCall},
        {"SMS", Trigger::IncomingSms},
        {"USSD", Trigger::IncomingUssd},
        {"GPRS", Trigger::IncomingGprs},
    }};
    // Words are tried in array order, not by their place in the text: "SMS or Call" gives
    // IncomingCall because "Call" is checked first. The search is case-sensitive, so "sms" matches
    // nothing.
    for (const auto& [word, trigger] : kWords)
        if (choice.find(word) != std::string_view::npos)
            return trigger;
    return std::nullopt;
}

int sectionFor(Trigger trigger)
{
    switch (trigger) {
    case Trigger::IncomingCall:
        return engine::CALL;
    case Trigger::IncomingSms:
        return engine::SMS;
    case Trigger::IncomingUssd:
        return engine::USSD;
    case Trigger::IncomingGprs:
        return engine::GPRS;
    }
    // Reached only for a Trigger value outside the four enumerators, which falls back to CALL.
    return engine::CALL;
}

void setClockVariables(engine::VariableStore& store, const std::tm& t)
{
    store.setNumber(engine::RTC_SECOND, static_cast<float>(std::clamp(t.tm_sec, 0, 59)));
    store.setNumber(engine::RTC_MINUTE, static_cast<float>(t.tm_min));
    store.setNumber(engine::RTC_HOUR, static_cast<float>(t.tm_hour));
    store.setNumber(engine::RTC_DAY, static_cast<float>(t.tm_mday));
    // struct tm counts months from 0, so January (0) is stored as 1.
    store.setNumber(engine::RTC_MONTH, static_cast<float>(t.tm_mon + 1));
    const long long year = 1900LL + t.tm_year;
    // The double modulo keeps the result in 0..99 even for a negative year: tm_year 108 gives 2008
    // and then 8, and a year of -1 gives -1 % 100 = -1, then 99.
    store.setNumber(engine::RTC_YEAR, static_cast<float>(((year % 100) + 100) % 100));
    store.setNumber(engine::RTC_DAY_OF_WEEK, static_cast<float>(t.tm_wday));
}

void Simulation::simulate(Trigger trigger, std::string_view from, std::string_view message)
{
    engine::VariableStore& vars = session_.variables();
    engine::EngineHost& host = session_.host();
    // Only the stored strings are cut; the debug line below is built from the full from and
    // message texts.
    const std::string_view number = cut(from);
    const std::string_view text = cut(message);
    std::string line;
    switch (trigger) {
    case Trigger::IncomingCall:
        vars.setString(engine::INCOMING_NUMBER, number);
        line = "Simulate incoming call from: ";
        line.append(from);
        break;
    case Trigger::IncomingSms:
        vars.setString(engine::SMS_NUMBER, number);
        vars.setString(engine::SMS_MESSAGE, text);
        line = "Simulate incoming SMS from: ";
        line.append(from).append(" with message: \"").append(message).append("\"");
        break;
    case Trigger::IncomingUssd:
        vars.setString(engine::INCOMING_USSD, text);
        line = "Simulate incoming USSD: ";
        line.append(message);
        break;
    case Trigger::IncomingGprs:
        vars.setString(engine::INCOMING_GPRS, text);
        line = "Simulate incoming GPRS: ";
        line.append(message);
        break;
    }
    host.appendDebugLine(line);
    // Setting the bit twice before runPending() runs the section once, with whatever strings the
    // latest simulate() stored.
    pending_ |= 1u << sectionFor(trigger);
}

RunOutcome Simulation::runPending()
{
    if (session_.sectionRunning())
        return RunOutcome::Busy;
    for (const int section : {engine::CALL, engine::SMS, engine::USSD, engine::GPRS}) {
        const uint32_t bit = 1u << section;
        if ((pending_ & bit) == 0)
            continue;
        // Clearing the bit before the run means the next call does not run a failed section again.
        pending_ &= ~bit;
        const RunOutcome outcome = finished(session_.runSection(section));
        // Any outcome other than Succeeded ends the pass, including Busy from the run itself. Bits
        // of later sections stay set unless finished() has dropped them.
        if (outcome != RunOutcome::Succeeded)
            return outcome;
    }
    if (pendingShake_) {
        const int position = *pendingShake_;
        // The shake is reset before shake() runs, so that if a run is busy again, shake() can
        // queue the position anew instead of losing it.
        pendingShake_.reset();
        return shake(position).outcome;
    }
    return RunOutcome::Succeeded;
}

RunOutcome Simulation::finished(RunOutcome outcome)
{
    if (outcome == RunOutcome::Failed || outcome == RunOutcome::Stopped)
        stopDebugging();
    return outcome;
}

RunOutcome Simulation::intervalTick()
{
    const RunOutcome pending = runPending();
    if (pending != RunOutcome::Succeeded)
        return pending;
    const float interval = session_.variables().number(engine::TIMER_INTERVAL);
    // Both sides are widened to double so the int64 counter is not rounded to float. A NaN
    // interval compares false, and TIMER then never runs.
    if (static_cast<double>(milliseconds_) >= static_cast<double>(interval)) {
        milliseconds_ = 0;
        return finished(session_.runSection(engine::TIMER));
    }
    return RunOutcome::Succeeded;
}

ShakeResult Simulation::shake(int position)
{
    // Example: position 5 gives (10 - 5) * 0.2 + 0.02 = 1.02. Positions below 0 or above 10 are
    // treated as 0 or 10.
    position = std::clamp(position, 0, 10);
    const auto strength = static_cast<float>((10 - position) * 2 * 0.1 + 0.02);
    if (session_.sectionRunning()) {
        pendingShake_ = position;
        return {RunOutcome::Busy, strength, false};
    }

    engine::Engine& engine = session_.engine();
    // With non-negative draws, a lies in 0..29 and e in 0..29-a, so the third share 30 - a - e is
    // at least 1 and the shares sum to 30. For example, a = 12 and e = 6 split 1.02 into 0.408,
    // 0.204 and 0.408.
    const int a = engine.nextRandom() % 30;
    const int e = engine.nextRandom() % (30 - a);
    engine::VariableStore& vars = session_.variables();
    const double m = strength;
    vars.setNumber(engine::ACC_X, static_cast<float>(m * a / 30));
    vars.setNumber(engine::ACC_Y, static_cast<float>(m * e / 30));
    vars.setNumber(engine::ACC_Z, static_cast<float>(m * (30 - a - e) / 30));

    // Written as !(>) so that a NaN threshold counts as not above and MOVEMENT does not run; the
    // axes have been updated either way.
    if (!(strength > vars.number(engine::ACC_THRESHOLD)))
        return {RunOutcome::Succeeded, strength, false};
    return {finished(session_.runSection(engine::MOVEMENT)), strength, true};
}

}  // namespace tarvolink::workbench

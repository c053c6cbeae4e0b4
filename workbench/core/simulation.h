#pragma once
// The simulated unit's events around a ScriptSession: incoming call, SMS,
// USSD reply and GPRS data (queued as pending sections and run by the
// interval tick), the movement shake, the TIMER period and the clock
// variables. A window drives it from its timers; the command-line runner
// calls the same operations directly.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "engine/variable_store.h"
#include "workbench/core/script_session.h"

namespace tarvolink::workbench {

enum class Trigger { IncomingCall, IncomingSms, IncomingUssd, IncomingGprs };

// The trigger a choice text names: the first of "Call", "SMS", "USSD",
// "GPRS" it contains ("Incoming SMS" -> IncomingSms); none for other texts
// such as "Start Trip".
std::optional<Trigger> triggerForChoice(std::string_view choice);

// Section a trigger runs: CALL, SMS, USSD or GPRS.
int sectionFor(Trigger trigger);

// Writes local date and time into RTC_SECOND .. RTC_DAY_OF_WEEK: second
// 0..59 (a leap second counts as 59), minute, hour, day 1..31, month 1..12,
// the year's last two digits (2008 -> 8), day of week 0 = Sunday.
void setClockVariables(engine::VariableStore& store, const std::tm& localTime);

struct ShakeResult {
    RunOutcome outcome;  // Busy: a section run is in progress; the shake is queued (see runPending)
    float strength;      // (10 - position) * 0.2 + 0.02
    bool movementRan;    // strength was above ACC_THRESHOLD and MOVEMENT ran
};

class Simulation {
public:
    explicit Simulation(ScriptSession& session) : session_(session) {}

    // What the Simulate button does for a trigger: sets the system strings
    // (From as INCOMING_NUMBER$ or SMS_NUMBER$, Message as SMS_MESSAGE$,
    // INCOMING_USSD$ or INCOMING_GPRS$, each cut to 160 characters), appends
    // the log line to the debug output and marks the section pending. The
    // section runs at the next runPending() / intervalTick().
    void simulate(Trigger trigger, std::string_view from, std::string_view message);

    // Bit k set: section k is pending.
    uint32_t pendingBits() const { return pending_; }

    // The slider position of a shake asked for while a section ran; none
    // when no shake waits.
    std::optional<int> pendingShake() const { return pendingShake_; }

    // What stopping debugging does to the simulation: pending triggers and a
    // pending shake are dropped, so none fires a stale run at the next start.
    // The window's stop operation calls it; a failed run below (whose report
    // has stopped debugging) calls it itself.
    void stopDebugging()
    {
        pending_ = 0;
        pendingShake_.reset();
    }

    // Runs the pending sections in the order CALL, SMS, USSD, GPRS, clearing
    // each bit just before its run, then the pending shake. Stops at the
    // first failed run, which stops debugging and so drops the rest. Busy
    // while a section run is in progress: nothing runs, the bits stay.
    RunOutcome runPending();

    // The 50 ms tick: the millisecond counter counts whether or not a run
    // is active; only a TIMER run resets it.
    void addMilliseconds(int ms) { milliseconds_ += ms; }
    int64_t milliseconds() const { return milliseconds_; }
    void resetMilliseconds() { milliseconds_ = 0; }

    // The 10 ms tick of a running simulation: runPending(), then, when the
    // millisecond counter has reached TIMER_INTERVAL, counter := 0 and TIMER
    // runs. Busy (nothing done) while a section run is in progress. The
    // window does not call it while a unit is connected. A failed run stops
    // debugging (see stopDebugging).
    RunOutcome intervalTick();

    // Shake with the Movement slider at `position` (0 top = 2.02 G .. 10
    // bottom = 0.02 G; clamped to 0..10): two draws from the engine's
    // generator split the strength into ACC_X, ACC_Y and ACC_Z, which add up
    // to it; MOVEMENT runs when the strength is above ACC_THRESHOLD. A failed
    // run stops debugging (see stopDebugging). While a section run is in
    // progress nothing changes yet: the shake waits for runPending() (a later
    // one replaces it) and the outcome is Busy.
    ShakeResult shake(int position);

private:
    // Passes a run's outcome on, stopping debugging after a failure.
    RunOutcome finished(RunOutcome outcome);

    ScriptSession& session_;
    uint32_t pending_ = 0;
    std::optional<int> pendingShake_;
    int64_t milliseconds_ = 0;
};

}  // namespace tarvolink::workbench

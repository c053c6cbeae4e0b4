#pragma once
// The workbench's debugging run as the window shows it: Idle or Running
// (the interval ticks run TIMER and the simulated events, Simulate and
// Shake are on, the button reads "Stop"), what a click on Debug does, and
// the Simulate trigger choices.

#include <array>
#include <cstdint>
#include <string_view>

#include "workbench/core/simulation.h"

namespace tarvolink::workbench {

enum class DebugRunState { Idle, Running };

// What a click on Debug does (after its auto-save and storing the editor's text).
enum class DebugClick {
    Stopped,        // the run has ended
    Started,        // a new run begins: the program starts
    SectionWaiting  // refused: the last run's section still waits inside WAIT
};

class DebugRun {
public:
    DebugRunState state() const { return state_; }
    bool isRunning() const { return state_ == DebugRunState::Running; }

    // A click on Debug: Running stops; Idle starts unless a section still runs.
    [[nodiscard]] DebugClick click(bool sectionRunning);
    void stop() { state_ = DebugRunState::Idle; }

    // The Debug button's caption.
    std::string_view caption() const { return isRunning() ? "Stop" : "Debug"; }

private:
    DebugRunState state_ = DebugRunState::Idle;
};

// The step commands a run's state allows: idle, Continue and Step start a
// run; running, Pause and Stop; paused, all but Pause.
struct StepCommands {
    bool continueRun = false;
    bool step = false;
    bool runToCursor = false;
    bool pause = false;
    bool stop = false;
};

constexpr StepCommands stepCommandsFor(bool running, bool paused)
{
    return {paused || !running, paused || !running, paused, running && !paused, running || paused};
}

// Whether the LED picture changes when the unit's LED state becomes `state`
// while `shown` is shown: 0 off, 1 green, 2 red; other values leave it.
inline bool ledPictureChanges(int shown, int32_t state)
{
    return state >= 0 && state <= 2 && state != shown;
}

// The Simulate list, top to bottom: what each entry fires and which fields
// of the trigger box it shows.
enum class SimulateAction { Fire, StartTrip, StopTrip };

struct SimulateChoice {
    std::string_view caption;
    SimulateAction action;
    Trigger trigger;                // for Fire
    bool showsFrom;                 // the From field
    std::string_view messageLabel;  // the message box's label; empty: no message box
};

inline constexpr std::array<SimulateChoice, 6> kSimulateChoices{{
    {"Incoming Call", SimulateAction::Fire, Trigger::IncomingCall, true, ""},
    {"Incoming SMS", SimulateAction::Fire, Trigger::IncomingSms, true, "SMS Message:"},
    {"Incoming USSD", SimulateAction::Fire, Trigger::IncomingUssd, false, "USSD String:"},
    {"Incoming GPRS", SimulateAction::Fire, Trigger::IncomingGprs, false, "GPRS Data:"},
    {"Start Trip", SimulateAction::StartTrip, Trigger::IncomingCall, false, ""},
    {"Stop Trip", SimulateAction::StopTrip, Trigger::IncomingCall, false, ""},
}};

// The choice at a list index; nullptr outside the list (no entry chosen).
const SimulateChoice* simulateChoiceAt(int index);

}  // namespace tarvolink::workbench

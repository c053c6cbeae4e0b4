/*
 * Checks the debug-run rules that need no window: what a Debug click does given whether a run and
 * a section are active, the button caption, when the LED picture is redrawn, and the Simulate
 * choices looked up by index. Each case builds its own DebugRun or calls a free function, and
 * streams its inputs so a failing row names itself.
 */
#include "workbench/core/debug_run.h"

#include <gtest/gtest.h>

namespace tarvolink::workbench {
namespace {

// A running case first clicks with no section active, which must itself report Started; then the
// tested click runs. While running, any click stops; while idle, a running section makes the click
// report SectionWaiting and stay Idle.
TEST(DebugRun, ClicksOnDebug)
{
    struct Case {
        bool running;
        bool sectionRunning;
        DebugClick click;
        DebugRunState after;
    };
    const Case cases[] = {
        {false, false, DebugClick::Started, DebugRunState::Running},
        {false, true, DebugClick::SectionWaiting, DebugRunState::Idle},
        {true, false, DebugClick::Stopped, DebugRunState::Idle},
        {true, true, DebugClick::Stopped, DebugRunState::Idle},
    };
    for (const Case& c : cases) {
        DebugRun run;
        if (c.running) {
            ASSERT_EQ(run.click(false), DebugClick::Started);
        }
        EXPECT_EQ(run.click(c.sectionRunning), c.click) << c.running << c.sectionRunning;
        EXPECT_EQ(run.state(), c.after) << c.running << c.sectionRunning;
    }
}

TEST(DebugRun, CaptionFollowsTheState)
{
    DebugRun run;
    EXPECT_EQ(run.caption(), "Debug");
    ASSERT_EQ(run.click(false), DebugClick::Started);
    EXPECT_EQ(run.caption(), "Stop");
    run.stop();
    EXPECT_EQ(run.caption(), "Debug");
    EXPECT_FALSE(run.isRunning());
}

// Only states 0, 1 and 2 change the picture, and only when they differ from the one shown: 1 over
// 1 stays, and 3 and -1 are ignored.
TEST(DebugRun, LedPictureFollowsOnlyItsThreeStates)
{
    struct Case {
        int shown;
        int32_t state;
        bool changes;
    };
    const Case cases[] = {
        {0, 1, true}, {0, 2, true}, {2, 0, true}, {1, 1, false}, {0, 3, false}, {1, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledPictureChanges(c.shown, c.state), c.changes) << c.shown << " " << c.state;
}

// Indices 0 to 5 are the choices, and -1 or 6 give null; the first four fire a trigger that their
// caption maps back to, and the last two start and stop a trip.
TEST(DebugRun, SimulateChoicesByIndex)
{
    struct Case {
        int index;
        SimulateAction action;
        std::optional<Trigger> trigger;
        bool from;
        bool message;
    };
    const Case cases[] = {
        {0, SimulateAction::Fire, Trigger::IncomingCall, true, false},
        {1, SimulateAction::Fire, Trigger::IncomingSms, true, true},
        {2, SimulateAction::Fire, Trigger::IncomingUssd, false, true},
        {3, SimulateAction::Fire, Trigger::IncomingGprs, false, true},
        {4, SimulateAction::StartTrip, std::nullopt, false, false},
        {5, SimulateAction::StopTrip, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const SimulateChoice* choice = simulateChoiceAt(c.index);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->action, c.action) << c.index;
        if (c.trigger) {
            EXPECT_EQ(choice->trigger, *c.trigger) << c.index;
            // The caption names the trigger it fires.
            EXPECT_EQ(triggerForChoice(choice->caption), c.trigger) << c.index;
        }
        EXPECT_EQ(choice->showsFrom, c.from) << c.index;
        EXPECT_EQ(!choice->messageLabel.empty(), c.message) << c.index;
    }
    EXPECT_EQ(simulateChoiceAt(-1), nullptr);
    EXPECT_EQ(simulateChoiceAt(6), nullptr);
}

}  // namespace
}  // namespace tarvolink::workbench

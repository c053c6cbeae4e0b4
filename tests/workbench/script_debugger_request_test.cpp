// A pause request withdrawn before any statement reached it.

#include <gtest/gtest.h>

#include "workbench/core/script_debugger.h"
#include "workbench/core/script_session.h"

namespace tarvolink::workbench {
namespace {

// Counts pauses and always resumes with Continue, so every run goes on to its end.
class CountingHandler : public PauseHandler {
public:
    Resume paused(const PausePlace&) override
    {
        ++pauses;
        return {ResumeKind::Continue};
    }
    int pauses = 0;
};

TEST(ScriptDebuggerPauseRequest, AWithdrawnRequestPausesNothing)
{
    SessionHost host;
    ScriptSession session(host);
    CountingHandler handler;
    ScriptDebugger debugger(session, handler);
    // Seven section texts, of which only STARTUP and TIMER hold code.
    session.setSections({"A = 1", "B = 2", "", "", "", "", ""});
    ASSERT_TRUE(session.startProgram());

    debugger.requestPause();
    // The withdrawn request leaves this TIMER run without any pause.
    debugger.cancelPauseRequest();
    EXPECT_EQ(session.runSection(engine::TIMER), RunOutcome::Succeeded);
    EXPECT_EQ(handler.pauses, 0);

    debugger.requestPause();  // not withdrawn: the next run pauses once
    EXPECT_EQ(session.runSection(engine::TIMER), RunOutcome::Succeeded);
    // The request was used up by the previous run's pause, so this run does not pause.
    EXPECT_EQ(session.runSection(engine::TIMER), RunOutcome::Succeeded);
    EXPECT_EQ(handler.pauses, 1);
}

}  // namespace
}  // namespace tarvolink::workbench

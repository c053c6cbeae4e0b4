// Stepping through a section run: where breakpoints, steps, run-to-line,
// pause requests and watches stop, on the user's own lines.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/system_variables.h"
#include "workbench/core/script_debugger.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulation.h"

namespace tarvolink::workbench {
namespace {

// One pause reduced to its section, line and reason, comparable so whole stop lists can be checked
// with EXPECT_EQ.
struct Stop {
    int section;
    int line;  // 0-based source line
    StopReason reason;
    bool operator==(const Stop&) const = default;
};

// Prints a Stop so assertion failures show which pause differed.
std::ostream& operator<<(std::ostream& out, const Stop& s)
{
    return out << '(' << s.section << ", line " << s.line << ", reason " << static_cast<int>(s.reason) << ')';
}

// Records every pause and answers with the queued resumes, then the default.
class Recorder : public SessionHost, public PauseHandler {
public:
    // Debug output is kept so tests can check that no error text appeared.
    void appendDebugLine(std::string_view line) override { output.emplace_back(line); }
    void waitMs(uint32_t ms) override { output.push_back("WAIT " + std::to_string(ms)); }
    // Records the stop and the full place, appends the pause report to the output, runs the
    // onPause hook (which may edit variables while paused), then answers with the next queued
    // Resume or, once the queue is empty, with then.
    Resume paused(const PausePlace& place) override
    {
        stops.push_back({place.section, place.sourceLine, place.reason});
        places.push_back(place);
        for (const std::string& line : pauseReport(place))
            output.push_back(line);
        if (onPause)
            onPause(place);
        if (answers.empty())
            return {then};
        Resume r = answers.front();
        answers.pop_front();
        return r;
    }

    std::vector<Stop> stops;
    std::vector<PausePlace> places;
    std::vector<std::string> output;
    std::deque<Resume> answers;
    ResumeKind then = ResumeKind::Continue;
    std::function<void(const PausePlace&)> onPause;
};

// One Recorder serves as both session host and pause handler; members are declared host, session,
// debugger so each is constructed before the next one uses it.
struct Bench {
    Recorder host;
    ScriptSession session{host};
    ScriptDebugger debugger{session, host};

    explicit Bench(std::string startup, std::string timer = {})
    {
        session.setSectionText(engine::STARTUP, std::move(startup));
        session.setSectionText(engine::TIMER, std::move(timer));
    }
    // Looks the slot up in the session's name table, which is filled when the program is minimised
    // at startProgram.
    float number(std::string_view name) const { return session.variables().number(session.names().findNumeric(name)); }
};

constexpr auto kBp = StopReason::Breakpoint;
constexpr auto kStep = StopReason::Step;

// The trailing comments give each line's 0-based number, as used in the expected stops.
const char* const kElseIfChain = "X = 2\r\n"               // 0
                                 "IF X = 1 THEN\r\n"       // 1
                                 "  Y = 1\r\n"             // 2
                                 "ELSE IF X = 2 THEN\r\n"  // 3
                                 "  Y = 2\r\n"             // 4
                                 "ELSE\r\n"                // 5
                                 "  Y = 3\r\n"             // 6
                                 "Z = Y";                  // 7

const char* const kNestedBraces = "A = 1\r\n"                  // 0
                                  "IF A = 1 THEN BEGIN\r\n"    // 1
                                  "  IF A > 0 THEN BEGIN\r\n"  // 2
                                  "    B = 1\r\n"              // 3
                                  "  END\r\n"                  // 4
                                  "  C = 2\r\n"                // 5
                                  "END ELSE BEGIN\r\n"         // 6
                                  "  C = 3\r\n"                // 7
                                  "END\r\n"                    // 8
                                  "D = 3";                     // 9

const char* const kCommentsAndBlanks = "// first\r\n"        // 0
                                       "\r\n"                // 1
                                       "A = 1\r\n"           // 2
                                       "   // indented\r\n"  // 3
                                       "B = 2 // tail\r\n"   // 4
                                       "\r\n"                // 5
                                       "C = 3";              // 6

TEST(ScriptDebugger, BreakpointsPauseOnTheUsersLinesInRunOrder)
{
    struct Case {
        const char* name;
        const char* source;
        std::vector<int> breakpoints;
        std::vector<int> pausedLines;
    };
    for (const Case& c : {
             Case{"else-if chain: taken link's condition and branch",
                  kElseIfChain,
                  {0, 1, 2, 3, 4, 5, 6, 7},
                  {0, 1, 3, 4, 7}},
             Case{"nested braces: skipped ELSE block never pauses", kNestedBraces, {1, 3, 4, 6, 7, 8, 9}, {1, 3, 9}},
             Case{"RETURN ends the section", "A = 1\r\nRETURN\r\nB = 2", {1, 2}, {1}},
             Case{"WAIT line and the one after", "WAIT(5)\r\nA = 1", {0, 1}, {0, 1}},
             Case{"comments and blank lines dropped by the minimiser", kCommentsAndBlanks, {0, 1, 3, 4, 5, 6}, {4, 6}},
             Case{"two statements on one line pause once", "A = 1; B = 2\r\nC = 3", {0}, {0}},
             Case{"single-line IF with its statement", "IF 1 THEN A = 1 ELSE A = 2\r\nB = 2", {0, 1}, {0, 1}},
         }) {
        SCOPED_TRACE(c.name);
        Bench b(c.source);
        b.debugger.setBreakpoints(engine::STARTUP, c.breakpoints);
        ASSERT_TRUE(b.session.startProgram());
        std::vector<int> lines;
        for (const Stop& s : b.host.stops) {
            EXPECT_EQ(s.section, engine::STARTUP);
            EXPECT_EQ(s.reason, kBp);
            lines.push_back(s.line);
        }
        EXPECT_EQ(lines, c.pausedLines);
        // Pausing on breakpoints must not raise a program error.
        EXPECT_EQ(b.session.variables().number(engine::PROGRAM_ERRORS), 0.0f);
    }
}

TEST(ScriptDebugger, StepsVisitEveryStatementAsItRuns)
{
    struct Case {
        const char* name;
        const char* source;
        std::vector<int> lines;
    };
    for (const Case& c : {
             Case{"else-if chain", kElseIfChain, {0, 1, 3, 4, 7}},
             Case{"nested braces", kNestedBraces, {0, 1, 2, 3, 5, 9}},
             Case{"statements sharing a line", "A = 1; B = 2\r\nC = 3", {0, 0, 1}},
             Case{"RETURN inside a block", "IF 1 THEN BEGIN\r\n  RETURN\r\nEND\r\nA = 1", {0, 1}},
         }) {
        SCOPED_TRACE(c.name);
        Bench b(c.source);
        b.debugger.setStopOnEntry(true);
        b.host.then = ResumeKind::Step;
        ASSERT_TRUE(b.session.startProgram());
        std::vector<int> lines;
        for (const Stop& s : b.host.stops)
            lines.push_back(s.line);
        EXPECT_EQ(lines, c.lines);
        ASSERT_FALSE(b.host.stops.empty());
        EXPECT_EQ(b.host.stops.front().reason, StopReason::Entry);
        for (size_t i = 1; i < b.host.stops.size(); ++i)
            EXPECT_EQ(b.host.stops[i].reason, kStep);
    }
}

TEST(ScriptDebugger, BreakpointInTimerPausesOnEveryRunAndStepCrossesIntoTheNextRun)
{
    Bench b("A = 0", "A++\r\nB = A");
    b.debugger.setBreakpoints(engine::TIMER, {1});
    ASSERT_TRUE(b.session.startProgram());
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(b.session.runSection(engine::TIMER), RunOutcome::Succeeded);
    EXPECT_EQ(b.host.stops.size(), 3u);
    EXPECT_EQ(b.number("B"), 3.0f);

    // A step from the section's last statement pauses at the next run's first one.
    b.host.answers = {{ResumeKind::Step}};
    ASSERT_EQ(b.session.runSection(engine::TIMER), RunOutcome::Succeeded);
    ASSERT_EQ(b.session.runSection(engine::TIMER), RunOutcome::Succeeded);
    ASSERT_EQ(b.host.stops.size(), 6u);
    EXPECT_EQ(b.host.stops[4], (Stop{engine::TIMER, 0, kStep}));
    EXPECT_EQ(b.host.stops[5], (Stop{engine::TIMER, 1, kBp}));
}

TEST(ScriptDebugger, StopEndsTheRunQuietlyAndLaterRunsGoOn)
{
    Bench b("A = 1\r\nIF A = 1 THEN BEGIN\r\n  B = 2\r\n  C = 3\r\nEND\r\nD = 4");
    b.debugger.setBreakpoints(engine::STARTUP, {2});
    // Stopping at B = 2 ends STARTUP at once: later statements never run and no error is reported.
    b.host.answers = {{ResumeKind::Stop}};
    EXPECT_FALSE(b.session.startProgram());  // STARTUP did not run to its end
    EXPECT_EQ(b.number("A"), 1.0f);
    EXPECT_EQ(b.number("B"), 0.0f);
    EXPECT_EQ(b.number("D"), 0.0f);
    EXPECT_EQ(b.session.variables().number(engine::PROGRAM_ERRORS), 0.0f);
    for (const std::string& line : b.host.output)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_FALSE(b.debugger.isPaused());

    // With no breakpoints, running STARTUP again reaches D = 4.
    b.debugger.clearBreakpoints();
    EXPECT_EQ(b.session.runSection(engine::STARTUP), RunOutcome::Succeeded);
    EXPECT_EQ(b.number("D"), 4.0f);
}

TEST(ScriptDebugger, StoppedRunDropsPendingTriggers)
{
    Bench b("A = 1");
    b.session.setSectionText(engine::CALL, "C = 1");
    b.session.setSectionText(engine::SMS, "S = 1");
    ASSERT_TRUE(b.session.startProgram());
    Simulation simulation(b.session);
    // Queues a call and an SMS; the Stop during the CALL run clears every pending trigger, so the
    // SMS section never sets S.
    simulation.simulate(Trigger::IncomingCall, "1", {});
    simulation.simulate(Trigger::IncomingSms, "1", "x");
    b.debugger.setBreakpoints(engine::CALL, {0});
    b.host.answers = {{ResumeKind::Stop}};
    EXPECT_EQ(simulation.runPending(), RunOutcome::Stopped);
    EXPECT_EQ(simulation.pendingBits(), 0u);
    EXPECT_EQ(b.number("S"), 0.0f);
}

TEST(ScriptDebugger, RunToCursorAndPauseRequests)
{
    Bench b(kNestedBraces);
    b.debugger.setBreakpoints(engine::STARTUP, {0});
    b.host.answers = {{ResumeKind::RunToCursor, engine::STARTUP, 5}};
    ASSERT_TRUE(b.session.startProgram());
    ASSERT_EQ(b.host.stops.size(), 2u);
    EXPECT_EQ(b.host.stops[1], (Stop{engine::STARTUP, 5, kBp}));

    // Run to a line of another section pauses there when that section runs.
    b.debugger.clearBreakpoints();
    b.session.setSectionText(engine::TIMER, "T = 1\r\nU = 2");
    b.host.stops.clear();
    b.debugger.setStopOnEntry(true);
    b.host.answers = {{ResumeKind::RunToCursor, engine::TIMER, 1}};
    ASSERT_TRUE(b.session.startProgram());
    ASSERT_EQ(b.session.runSection(engine::TIMER), RunOutcome::Succeeded);
    ASSERT_EQ(b.host.stops.size(), 2u);
    EXPECT_EQ(b.host.stops[1], (Stop{engine::TIMER, 1, kBp}));

    // A pause asked for from inside a host call (a WAIT) stops at the next statement.
    struct PausingHost : Recorder {
        ScriptDebugger* debugger = nullptr;
        void waitMs(uint32_t) override { debugger->requestPause(); }
    };
    PausingHost host;
    ScriptSession session(host);
    ScriptDebugger debugger(session, host);
    host.debugger = &debugger;
    session.setSectionText(engine::STARTUP, "A = 1\r\nWAIT(100)\r\nB = 2\r\nC = 3");
    ASSERT_TRUE(session.startProgram());
    ASSERT_EQ(host.stops.size(), 1u);
    EXPECT_EQ(host.stops[0], (Stop{engine::STARTUP, 2, StopReason::Pause}));
}

TEST(ScriptDebugger, WatchesPauseAfterTheChangeWithOldAndNewValues)
{
    Bench b("N = 1\r\nS$ = \"a\"\r\nS$ = S$ + \"b\"\r\nM = 2\r\nN = N + 1");
    b.session.setSectionText(engine::TIMER, "");
    // This first run only makes the names known so the watches can be added.
    ASSERT_TRUE(b.session.startProgram());  // names known
    // Watch names match regardless of case, so "S$" is already watched and an unknown name is
    // refused.
    ASSERT_EQ(b.debugger.addWatch("s$"), WatchOutcome::Added);
    ASSERT_EQ(b.debugger.addWatch("S$"), WatchOutcome::AlreadyWatched);
    ASSERT_EQ(b.debugger.addWatch("NOPE"), WatchOutcome::NoSuchName);
    ASSERT_EQ(b.debugger.addWatch("N"), WatchOutcome::Added);
    b.host.output.clear();
    ASSERT_TRUE(b.session.startProgram());

    ASSERT_EQ(b.host.places.size(), 4u);
    // N = 1 changed N (0 after the program start's reset) before line 1 runs.
    EXPECT_EQ(b.host.stops[0], (Stop{engine::STARTUP, 1, StopReason::DataBreakpoint}));
    EXPECT_EQ(b.host.stops[1], (Stop{engine::STARTUP, 2, StopReason::DataBreakpoint}));
    EXPECT_EQ(b.host.stops[2], (Stop{engine::STARTUP, 3, StopReason::DataBreakpoint}));
    ASSERT_EQ(b.host.places[2].changes.size(), 1u);
    EXPECT_EQ(b.host.places[2].changes[0].name, "S$");
    EXPECT_EQ(b.host.places[2].changes[0].before, "\"a\"");
    EXPECT_EQ(b.host.places[2].changes[0].after, "\"ab\"");
    // The last statement's change pauses at the section's end, on its line.
    EXPECT_EQ(b.host.stops[3], (Stop{engine::STARTUP, 4, StopReason::DataBreakpoint}));
    EXPECT_TRUE(b.host.places[3].atSectionEnd);
    const std::vector<std::string> report = pauseReport(b.host.places[3]);
    EXPECT_EQ(report,
              (std::vector<std::string>{"Paused at STARTUP line 5, end of section (watch)", "N changed from 1 to 2"}));

    // An edit made while paused is not reported as the script's change.
    b.host.stops.clear();
    b.host.places.clear();
    ASSERT_TRUE(b.debugger.removeWatch("s$"));
    // On the first pause, after N = 1, the hook sets N to 40; that edit is not reported, and N = N
    // + 1 then reports 40 to 41.
    b.host.onPause = [&](const PausePlace&) {
        if (b.host.places.size() == 1)
            b.session.variables().setNumber(b.session.names().findNumeric("N"), 40.0f);
    };
    ASSERT_EQ(b.session.runSection(engine::STARTUP), RunOutcome::Succeeded);
    ASSERT_EQ(b.host.places.size(), 2u);
    EXPECT_EQ(b.number("N"), 41.0f);  // the edit took effect before N = N + 1
    EXPECT_EQ(b.host.places[1].changes[0].before, "40");
}

TEST(ScriptDebugger, BreakpointsOnLinesWithoutAStatementNeverPause)
{
    struct Case {
        const char* source;
        std::vector<int> code;
    };
    // codeLines lists the 0-based lines that hold a statement: blank and comment lines, END lines
    // and the lone ELSE are left out, and empty source gives none.
    for (const Case& c : {
             Case{kCommentsAndBlanks, {2, 4, 6}},
             Case{kElseIfChain, {0, 1, 2, 3, 4, 6, 7}},
             Case{kNestedBraces, {0, 1, 2, 3, 5, 7, 9}},
             Case{"IF A THEN\r\n\r\n  B = 1\r\n", {0, 2}},
             Case{"", {}},
         }) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(codeLines(c.source), c.code);
    }
}

TEST(ScriptDebugger, PauseReportNamesTheSectionAndTheEditorsLine)
{
    PausePlace place;
    place.section = engine::TIMER;
    place.sourceLine = 11;
    place.reason = StopReason::Breakpoint;
    EXPECT_EQ(pauseReport(place), std::vector<std::string>{"Paused at TIMER line 12 (breakpoint)"});
    place.reason = StopReason::Step;
    place.section = engine::GPRS;
    place.sourceLine = 0;
    EXPECT_EQ(pauseReport(place), std::vector<std::string>{"Paused at GPRS line 1 (step)"});
}

}  // namespace
}  // namespace tarvolink::workbench

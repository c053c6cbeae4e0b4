/*
 * Drives a ScriptSession, and the Simulation on top of it, through a RecordingHost that logs every
 * host call. Simulation::simulate stores a trigger's strings and sets a pending bit for its
 * section. runPending and intervalTick run pending sections in section order, and a failure or
 * stopDebugging drops everything still pending. Script WAIT calls reach the host's waitMs, the
 * only place a test can act mid-section. Every start or run tried there returns Busy, while a
 * shake tried there is held for later.
 */
#include "workbench/core/simulation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "workbench/core/script_session.h"

namespace tarvolink::workbench {
namespace {

using ::testing::ElementsAre;

// Records each host call in one vector, with "<before>" and "<clear>" markers among the debug
// lines so their order can be checked. Stops are counted separately.
class RecordingHost : public SessionHost {
public:
    void appendDebugLine(std::string_view line) override { lines.emplace_back(line); }
    void clearDebugOutput() override { lines.emplace_back("<clear>"); }
    void beforeProgramStart() override { lines.emplace_back("<before>"); }
    void stopDebugging() override { ++stops; }
    // Nothing sleeps here: a script's WAIT returns at once unless a test has set onWait to act
    // during it.
    void waitMs(uint32_t ms) override
    {
        if (onWait)
            onWait(ms);
    }

    std::vector<std::string> lines;
    int stops = 0;
    std::function<void(uint32_t)> onWait;
};

// Members are built in declaration order, so the host exists before the session that refers to it,
// and the session before the Simulation.
class SimulationTest : public ::testing::Test {
protected:
    // Starts a program whose sections are given, then forgets its log.
    bool start(SectionTexts sections)
    {
        session.setSections(std::move(sections));
        const bool ok = session.startProgram();
        host.lines.clear();
        return ok;
    }

    float num(int slot) const { return session.variables().number(slot); }
    std::string str(int slot) const { return std::string(session.variables().string(slot)); }

    RecordingHost host;
    ScriptSession session{host};
    Simulation sim{session};
};

// A start first tells the host, then clears the output, then logs the minimiser header and the
// minimised line. In that line the keyword is upper-cased, the comment is dropped and the space
// before it is kept. A blank line comes before the startup section's own SMS log line. The
// defaults are a 1000 ms timer and a 0.02 movement threshold, and no user variable, so slot 60 has
// no name.
TEST_F(SimulationTest, StartProgramClearsLogsTheMinimiserThenRunsStartup)
{
    session.setSections({"sendsms(\"1\", \"up\") // hello", "", "", "", "", "", ""});
    EXPECT_TRUE(session.startProgram());
    ASSERT_GE(host.lines.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(host.lines.begin(), host.lines.begin() + 4),
                ElementsAre("<before>", "<clear>", "---------- Minimising STARTUP code ----------",
                            "SENDSMS(\"1\", \"up\") "));
    EXPECT_EQ(host.lines.back(), "SMS to: 1, up");
    EXPECT_EQ(host.lines[host.lines.size() - 2], "");
    EXPECT_EQ(num(engine::TIMER_INTERVAL), 1000.0f);
    EXPECT_EQ(num(engine::ACC_THRESHOLD), 0.02f);
    EXPECT_EQ(session.names().numericName(60), "");
}

TEST_F(SimulationTest, StartupErrorMakesStartFail)
{
    session.setSections({"5 = 3", "", "", "", "", "", ""});
    EXPECT_FALSE(session.startProgram());
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(num(engine::PROGRAM_ERRORS), 1.0f);
    EXPECT_EQ(host.lines.back(), "Error on line 0 when processing 'number' --> 5 = 3");
}

// SAVED is the first user variable, slot 60; it holds 1, so RTC_YEAR read 0 while startup ran.
// setClockVariables then limits tm_sec 60 to 59 and turns the zero-based month 2 into 3. tm_year
// 108 gives 8 and 100 gives 0. Setting the clock does not run startup again, so slot 60 stays 1.
TEST_F(SimulationTest, StartupSeesTheClockAsZeroAndTheClockIsSetAfter)
{
    ASSERT_TRUE(start({"SAVED = RTC_YEAR + 1", "", "", "", "", "", ""}));
    std::tm t{};
    t.tm_sec = 60;  // leap second
    t.tm_min = 5;
    t.tm_hour = 23;
    t.tm_mday = 9;
    t.tm_mon = 2;
    t.tm_year = 108;
    t.tm_wday = 0;
    setClockVariables(session.variables(), t);
    EXPECT_EQ(num(60), 1.0f);
    EXPECT_EQ(num(engine::RTC_SECOND), 59.0f);
    EXPECT_EQ(num(engine::RTC_MINUTE), 5.0f);
    EXPECT_EQ(num(engine::RTC_HOUR), 23.0f);
    EXPECT_EQ(num(engine::RTC_DAY), 9.0f);
    EXPECT_EQ(num(engine::RTC_MONTH), 3.0f);
    EXPECT_EQ(num(engine::RTC_YEAR), 8.0f);
    EXPECT_EQ(num(engine::RTC_DAY_OF_WEEK), 0.0f);
    t.tm_year = 100;
    setClockVariables(session.variables(), t);
    EXPECT_EQ(num(engine::RTC_YEAR), 0.0f);
}

// simulate logs one line with the message quoted exactly, CR LF included, and sets the SMS strings
// at once. It only marks the SMS section as pending, and the next intervalTick runs it and clears
// the bit.
TEST_F(SimulationTest, SimulatedSmsSetsStringsLogsAndRunsOnTheNextTick)
{
    ASSERT_TRUE(start({"", "", "", "sendsms(sms_number$, sms_message$)", "", "", ""}));
    sim.simulate(Trigger::IncomingSms, "0820000000", "Hello\r\nthere");
    EXPECT_THAT(host.lines, ElementsAre("Simulate incoming SMS from: 0820000000 with message: \"Hello\r\nthere\""));
    EXPECT_EQ(str(engine::SMS_NUMBER), "0820000000");
    EXPECT_EQ(str(engine::SMS_MESSAGE), "Hello\r\nthere");
    EXPECT_EQ(sim.pendingBits(), 1u << engine::SMS);
    EXPECT_EQ(sim.intervalTick(), RunOutcome::Succeeded);
    EXPECT_EQ(sim.pendingBits(), 0u);
    EXPECT_EQ(host.lines.back(), "SMS to: 0820000000, Hello\r\nthere");
}

// A call reads the From argument, while USSD and GPRS read the message argument; the other one is
// ignored. The stored call number and GPRS data are cut to 160 characters, but the log line shows
// all 200. No program is started here, so simulate works on its own.
TEST_F(SimulationTest, EachTriggerSetsItsStringAndLogLine)
{
    const std::string longText(200, 'x');
    struct Case {
        Trigger trigger;
        int stringSlot;
        std::string expectedString;
        std::string expectedLine;
    };
    const Case cases[] = {
        {Trigger::IncomingCall, engine::INCOMING_NUMBER, std::string(160, 'x'),
         "Simulate incoming call from: " + longText},
        {Trigger::IncomingUssd, engine::INCOMING_USSD, "Balance R5", "Simulate incoming USSD: Balance R5"},
        {Trigger::IncomingGprs, engine::INCOMING_GPRS, std::string(160, 'x'), "Simulate incoming GPRS: " + longText},
    };
    for (const Case& c : cases) {
        host.lines.clear();
        const bool fromField = c.trigger == Trigger::IncomingCall;
        const std::string text = c.trigger == Trigger::IncomingUssd ? "Balance R5" : longText;
        sim.simulate(c.trigger, fromField ? text : "ignored", fromField ? "ignored" : text);
        EXPECT_EQ(str(c.stringSlot), c.expectedString);
        EXPECT_THAT(host.lines, ElementsAre(c.expectedLine));
        EXPECT_NE(sim.pendingBits() & (1u << sectionFor(c.trigger)), 0u);
    }
}

// GPRS is simulated before the call, yet the call's section (2) runs before the GPRS section (6).
// In the second round the SMS section (3) fails, so the GPRS section after it never runs, the host
// is stopped once, and nothing pending survives into the next program.
TEST_F(SimulationTest, PendingSectionsRunInTheirOrderAndAFailureDropsTheRest)
{
    ASSERT_TRUE(start({"", "", "makecall(incoming_number$)", "5 = 3", "", "", "connectweb(incoming_gprs$)"}));
    sim.simulate(Trigger::IncomingGprs, "", "data");
    sim.simulate(Trigger::IncomingCall, "0821", "");
    host.lines.clear();
    EXPECT_EQ(sim.runPending(), RunOutcome::Succeeded);
    EXPECT_THAT(host.lines, ElementsAre("Calling: 0821", "Connect to web: data"));

    sim.simulate(Trigger::IncomingSms, "1", "m");
    sim.simulate(Trigger::IncomingGprs, "", "later");
    EXPECT_EQ(sim.runPending(), RunOutcome::Failed);
    EXPECT_EQ(host.stops, 1);
    // Debugging stopped: the GPRS trigger does not fire at the next start.
    EXPECT_EQ(sim.pendingBits(), 0u);
    host.lines.clear();
    ASSERT_TRUE(start({"", "", "", "", "", "", "connectweb(incoming_gprs$)"}));
    EXPECT_EQ(sim.runPending(), RunOutcome::Succeeded);
    EXPECT_TRUE(host.lines.empty());
}

// Both paths drop the pending call and USSD: a shake at position 0 runs the failing movement
// section (4), and an explicit stop does the same.
TEST_F(SimulationTest, AFailedMovementRunOrAStopDropsThePendingTriggers)
{
    const std::vector<std::function<RunOutcome()>> stops{
        [&] { return sim.shake(0).outcome; },
        [&] {
            sim.stopDebugging();
            return RunOutcome::Failed;
        },
    };
    for (const auto& stop : stops) {
        ASSERT_TRUE(start({"", "", "", "", "5 = 3", "", ""}));
        sim.simulate(Trigger::IncomingCall, "0821", "");
        sim.simulate(Trigger::IncomingUssd, "", "balance");
        EXPECT_EQ(stop(), RunOutcome::Failed);
        EXPECT_EQ(sim.pendingBits(), 0u);
    }
}

// 19 ticks of 50 ms reach 950, short of the 1000 ms interval; the 20th reaches 1000 and runs the
// timer section (slot 17, PULSES_IO1). The counter then restarts at 0 rather than keeping any
// excess. With 1020, 1000 is still short and 1050 runs it. With an interval of 0, each
// intervalTick runs the section, so two ticks take the count from 2 to 4.
TEST_F(SimulationTest, TimerRunsWhenTheCounterReachesTheInterval)
{
    ASSERT_TRUE(start({"", "pulses_io1++", "", "", "", "", ""}));
    sim.resetMilliseconds();
    for (int i = 0; i < 19; ++i)
        sim.addMilliseconds(50);
    EXPECT_EQ(sim.intervalTick(), RunOutcome::Succeeded);
    EXPECT_EQ(num(17), 0.0f);
    sim.addMilliseconds(50);
    EXPECT_EQ(sim.intervalTick(), RunOutcome::Succeeded);
    EXPECT_EQ(num(17), 1.0f);
    EXPECT_EQ(sim.milliseconds(), 0);

    // 1020 ms comes round after 1050.
    session.variables().setNumber(engine::TIMER_INTERVAL, 1020);
    for (int i = 0; i < 20; ++i)
        sim.addMilliseconds(50);
    sim.intervalTick();
    EXPECT_EQ(num(17), 1.0f);
    sim.addMilliseconds(50);
    sim.intervalTick();
    EXPECT_EQ(num(17), 2.0f);

    // Zero or less: every tick.
    session.variables().setNumber(engine::TIMER_INTERVAL, 0);
    sim.intervalTick();
    sim.intervalTick();
    EXPECT_EQ(num(17), 4.0f);
}

// Position 10 gives 0.02, equal to the threshold. The movement section runs only when the
// threshold is exceeded, yet the three axes still get the split strength.
TEST_F(SimulationTest, ShakeAtTheBottomEqualsTheThresholdAndDoesNotRunMovement)
{
    ASSERT_TRUE(start({"", "", "", "", "accelcalibrate", "", ""}));
    const ShakeResult r = sim.shake(10);
    EXPECT_EQ(r.outcome, RunOutcome::Succeeded);
    EXPECT_EQ(r.strength, 0.02f);
    EXPECT_FALSE(r.movementRan);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_NEAR(num(engine::ACC_X) + num(engine::ACC_Y) + num(engine::ACC_Z), 0.02f, 1e-6);
}

// A shake at position 0 splits 2.02 into 30 whole parts over X, Y and Z: X takes at most 29, Z at
// least 1, and the three add up to 30. Fifty rounds exercise the random split. Positions below 0
// or above the range are treated as the nearest end.
TEST_F(SimulationTest, ShakeSplitsTheStrengthAndRunsMovement)
{
    ASSERT_TRUE(start({"", "", "", "", "accelcalibrate", "", ""}));
    for (int round = 0; round < 50; ++round) {
        const ShakeResult r = sim.shake(0);
        EXPECT_EQ(r.strength, 2.02f);
        EXPECT_TRUE(r.movementRan);
        const double a = num(engine::ACC_X) * 30 / 2.02;
        const double e = num(engine::ACC_Y) * 30 / 2.02;
        const double z = num(engine::ACC_Z) * 30 / 2.02;
        EXPECT_NEAR(a, std::round(a), 1e-4);
        EXPECT_NEAR(e, std::round(e), 1e-4);
        EXPECT_LE(std::round(a), 29);
        EXPECT_GE(std::round(z), 1);  // e < 30 - a
        EXPECT_NEAR(a + e + z, 30, 1e-4);
    }
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Calibrating accelerometer..."), 50);
    EXPECT_EQ(sim.shake(-5).strength, 2.02f);
    EXPECT_EQ(sim.shake(99).strength, 0.02f);
}

// The split draws from the engine's random generator, so two sessions seeded alike give the same
// axes for the same positions, even without a started program.
TEST_F(SimulationTest, ShakeIsRepeatableWithTheSameSeed)
{
    RecordingHost otherHost;
    ScriptSession other(otherHost);
    Simulation otherSim(other);
    session.engine().seedRandom(42);
    other.engine().seedRandom(42);
    for (int position : {0, 3, 7}) {
        sim.shake(position);
        otherSim.shake(position);
        EXPECT_EQ(num(engine::ACC_X), other.variables().number(engine::ACC_X));
        EXPECT_EQ(num(engine::ACC_Y), other.variables().number(engine::ACC_Y));
    }
}

// Every attempt inside startup's WAIT is refused as Busy: a second start, a section run, a tick,
// pending runs and a shake. The pending call and the axes are left alone, and the shake is queued
// at position 0. Once startup returns, no section counts as running.
TEST_F(SimulationTest, NothingStartsWhileASectionIsWaiting)
{
    std::vector<RunOutcome> seen;
    bool restarted = true;
    float accX = -1;
    host.onWait = [&](uint32_t) {
        restarted = session.startProgram();
        seen.push_back(session.runSection(engine::TIMER));
        seen.push_back(sim.intervalTick());
        seen.push_back(sim.runPending());
        const ShakeResult shake = sim.shake(0);
        seen.push_back(shake.outcome);
        accX = num(engine::ACC_X);
    };
    session.setSections({"wait(1)", "", "", "", "", "", ""});
    sim.simulate(Trigger::IncomingCall, "1", "");
    EXPECT_TRUE(session.startProgram());
    EXPECT_FALSE(restarted);
    EXPECT_THAT(seen, ElementsAre(RunOutcome::Busy, RunOutcome::Busy, RunOutcome::Busy, RunOutcome::Busy));
    EXPECT_EQ(accX, 0.0f);
    EXPECT_EQ(sim.pendingBits(), 1u << engine::CALL);
    EXPECT_EQ(sim.pendingShake(), 0);  // queued, not refused
    EXPECT_FALSE(session.sectionRunning());
}

// During the timer's WAIT a call is queued and two shakes are refused; the later position, 0,
// replaces 5. The axes stay at 0 until runPending, which runs the call section before the movement
// section for the held shake. The held shake is then cleared, and a stop clears one the same way.
TEST_F(SimulationTest, AShakeDuringARunWaitsAndRunsAfterThePendingTriggers)
{
    ASSERT_TRUE(start({"", "wait(1)", "makecall(incoming_number$)", "", "sendsms(\"1\", \"moved\")", "", ""}));
    host.onWait = [&](uint32_t) {
        sim.simulate(Trigger::IncomingCall, "0821", "");
        EXPECT_EQ(sim.shake(5).outcome, RunOutcome::Busy);
        EXPECT_EQ(sim.shake(0).outcome, RunOutcome::Busy);  // the later position counts
    };
    EXPECT_EQ(session.runSection(engine::TIMER), RunOutcome::Succeeded);
    host.onWait = nullptr;
    EXPECT_EQ(num(engine::ACC_X) + num(engine::ACC_Y) + num(engine::ACC_Z), 0.0f);
    host.lines.clear();
    EXPECT_EQ(sim.runPending(), RunOutcome::Succeeded);
    EXPECT_THAT(host.lines, ElementsAre("Calling: 0821", "SMS to: 1, moved"));
    EXPECT_NEAR(num(engine::ACC_X) + num(engine::ACC_Y) + num(engine::ACC_Z), 2.02f, 1e-5f);
    EXPECT_EQ(sim.pendingShake(), std::nullopt);

    // A stop drops a waiting shake as it drops the triggers.
    host.onWait = [&](uint32_t) { (void)sim.shake(0); };
    EXPECT_EQ(session.runSection(engine::TIMER), RunOutcome::Succeeded);
    sim.stopDebugging();
    EXPECT_EQ(sim.pendingShake(), std::nullopt);
}

// Maps the panel's choice text to a trigger. "Call SMS" still maps to IncomingCall, while "Start
// Trip" gives no trigger, since trips are handled by tripRequested instead.
TEST(Simulation, TriggerForChoice)
{
    EXPECT_EQ(triggerForChoice("Incoming Call"), Trigger::IncomingCall);
    EXPECT_EQ(triggerForChoice("Incoming SMS"), Trigger::IncomingSms);
    EXPECT_EQ(triggerForChoice("Incoming USSD"), Trigger::IncomingUssd);
    EXPECT_EQ(triggerForChoice("Incoming GPRS"), Trigger::IncomingGprs);
    EXPECT_EQ(triggerForChoice("Call SMS"), Trigger::IncomingCall);
    EXPECT_EQ(triggerForChoice("Start Trip"), std::nullopt);
}

}  // namespace
}  // namespace tarvolink::workbench

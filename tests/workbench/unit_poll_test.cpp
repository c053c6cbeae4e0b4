/*
 * Checks UnitPoll, which sends "?" to its attached port on each poll tick and owes at most one
 * answer at a time. It also gives a transfer the gate and lets it wait for the owed answer first.
 * The fixture runs the poll on the ScriptedPort's fake clock. Its wait advances that clock 10 ms
 * at a time until the condition holds or the time is up, so the tests measure waits by reading
 * port.nowMs.
 */
#include "workbench/core/unit_poll.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/devicelink/core/scripted_port.h"

namespace tarvolink::workbench {
namespace {

using link::testing::ScriptedPort;

// A UnitPoll on the scripted unit's fake clock; its wait steps 10 ms at a
// time and ends as soon as its condition holds.
struct Fixture {
    // The port is declared before the poll, because the poll's callbacks read the port and the
    // constructor attaches it.
    ScriptedPort port;
    UnitPoll poll{[this] { return port.nowMs; },
                  [this](int ms, const std::function<bool()>& done) {
                      // The condition is checked before each 10 ms step, so a wait that is already
                      // done does not move the clock.
                      for (int waited = 0; waited < ms && !done(); waited += 10)
                          port.pumpWait(10);
                  }};
    Fixture() { poll.attach(port); }
    long questions() const { return std::count(port.sent.begin(), port.sent.end(), "?"); }
};

// The answer comes 2.5 s after a "?", so polls at 0.8 s and 1.6 s find it still owed. At 2.6 s the
// answer is in, and the next poll clears the answered flags and asks again. Then a silent unit:
// the "?" sent at 5.6 s stays owed until kPollAnswerCapMs has passed, and is counted as lost at
// exactly the cap.
TEST(UnitPoll, OneQuestionOwedAtATime)
{
    Fixture f;
    f.port.answerDelayMs = 2500;
    EXPECT_EQ(f.poll.poll(false), PollTick::Sent);
    f.port.pumpWait(800);
    EXPECT_EQ(f.poll.poll(false), PollTick::Owed) << "the unit is late: no second \"?\"";
    f.port.pumpWait(800);
    EXPECT_EQ(f.poll.poll(false), PollTick::Owed);
    f.port.pumpWait(1000);  // the answer came at 2.5 s
    EXPECT_EQ(f.poll.poll(false), PollTick::Sent);
    EXPECT_FALSE(f.port.answered()) << "flags cleared before the next \"?\"";
    EXPECT_EQ(f.questions(), 2);

    // A "?" never answered counts as lost after the cap.
    f.port.answer = [](std::string_view) { return ScriptedPort::Answer::Silent; };
    f.port.pumpWait(3000);  // the second "?"'s answer arrives
    EXPECT_EQ(f.poll.poll(false), PollTick::Sent);
    f.port.pumpWait(kPollAnswerCapMs - 1);
    EXPECT_EQ(f.poll.poll(false), PollTick::Owed);
    f.port.pumpWait(1);
    EXPECT_EQ(f.poll.poll(false), PollTick::Sent);
}

// Polls rest while the terminal is shown or a transfer holds the gate, and nothing is sent. A poll
// with no port attached also rests.
TEST(UnitPoll, NothingSentWhileTheTerminalIsShownOrATransferRuns)
{
    Fixture f;
    EXPECT_EQ(f.poll.poll(true), PollTick::Resting);
    ASSERT_EQ(f.poll.beginTransfer(false), TransferStart::Started);
    EXPECT_EQ(f.poll.poll(false), PollTick::Resting);
    EXPECT_EQ(f.poll.beginTransfer(false), TransferStart::TransferRunning);
    EXPECT_EQ(f.poll.endTransfer(), TransferEnd::Continue);
    EXPECT_TRUE(f.port.sent.empty());
    EXPECT_EQ(f.poll.poll(false), PollTick::Sent);

    UnitPoll detached{[] { return int64_t{0}; }, [](int, const std::function<bool()>&) {}};
    EXPECT_EQ(detached.poll(false), PollTick::Resting) << "no port attached";
}

// The transfer begins at 1000 ms. If the "?" was sent at 0 and answered at 1500, the transfer
// waits 500 ms; if answered at 200, it waits 0. With no answer it waits out the cap from the send
// time, kPollAnswerCapMs - 1000. A "?" sent at -5000 is already older than the cap, so it costs
// nothing. A second await returns at once.
TEST(UnitPoll, TransferFirstAwaitsTheOwedAnswer)
{
    struct Case {
        const char* what;
        int answerDelayMs;  // -1: never answered
        int sentAtMs;       // when the "?" went out, before the transfer at 1000 ms
        int64_t waitedMs;   // how long the transfer waits
    };
    const Case cases[] = {
        {"answered while the transfer waits", 1500, 0, 500},
        {"answered before the transfer", 200, 0, 0},
        {"never answered: waits out the cap", -1, 0, kPollAnswerCapMs - 1000},
        {"older than the cap: counts as lost", -1, -5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.port.nowMs = c.sentAtMs;
        if (c.answerDelayMs < 0)
            f.port.answer = [](std::string_view) { return ScriptedPort::Answer::Silent; };
        f.port.answerDelayMs = std::max(c.answerDelayMs, 0);
        ASSERT_EQ(f.poll.poll(false), PollTick::Sent);
        f.port.pumpWait(1000 - c.sentAtMs);
        ASSERT_EQ(f.poll.beginTransfer(false), TransferStart::Started);
        f.poll.awaitOwedAnswer();
        EXPECT_EQ(f.port.nowMs - 1000, c.waitedMs);
        const int64_t after = f.port.nowMs;
        f.poll.awaitOwedAnswer();
        EXPECT_EQ(f.port.nowMs, after) << "nothing owed after the wait";
        EXPECT_EQ(f.poll.endTransfer(), TransferEnd::Continue);
    }
}

// closeAfterTransfer makes the next endTransfer report CloseNow and release the gate. It applies
// only once, so the following transfer ends with Continue.
TEST(UnitPoll, GateRefusesInsideAWaitAndReportsAWaitingClose)
{
    Fixture f;
    EXPECT_EQ(f.poll.beginTransfer(true), TransferStart::SectionWaiting);
    EXPECT_FALSE(f.poll.transferRunning());
    ASSERT_EQ(f.poll.beginTransfer(false), TransferStart::Started);
    EXPECT_TRUE(f.poll.transferRunning());
    f.poll.closeAfterTransfer();
    EXPECT_EQ(f.poll.endTransfer(), TransferEnd::CloseNow);
    EXPECT_FALSE(f.poll.transferRunning());
    ASSERT_EQ(f.poll.beginTransfer(false), TransferStart::Started);
    EXPECT_EQ(f.poll.endTransfer(), TransferEnd::Continue) << "the close was taken once";
}

}  // namespace
}  // namespace tarvolink::workbench

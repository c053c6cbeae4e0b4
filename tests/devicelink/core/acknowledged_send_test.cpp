// The one acknowledged send: how each ending reads, what counts as taken, and
// which lines are handed on to the programs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelink/core/line_dispatch.h"
#include "devicelink/core/link_port.h"
#include "tests/devicelink/core/scripted_port.h"

namespace tarvolink::link {
namespace {

using testing::ScriptedPort;

// One ending: the scripted answer, whether the unit is unplugged or the wait cancelled at the
// first line, and the expected wait result and its text.
struct SendCase {
    const char* name;
    ScriptedPort::Answer answer;
    bool unplug;
    bool cancel;
    AckWait wait;
    const char* told;
};

TEST(AcknowledgedSend, EachEndingReadsAsTheCallersTellIt)
{
    const SendCase cases[] = {
        {"accepted", ScriptedPort::Answer::Ok, false, false, AckWait::Answered, "OK"},
        {"refused", ScriptedPort::Answer::Error, false, false, AckWait::Answered, "ERROR"},
        {"silent", ScriptedPort::Answer::Silent, false, false, AckWait::TimedOut, "no answer"},
        {"cancelled", ScriptedPort::Answer::Silent, false, true, AckWait::Cancelled, "cancelled"},
        {"unit gone", ScriptedPort::Answer::Ok, true, false, AckWait::Disconnected, "disconnected"},
    };
    for (const SendCase& c : cases) {
        ScriptedPort port;
        port.answer = [&](std::string_view) { return c.answer; };
        port.answerDelayMs = 25;
        // 1 triggers the unplug or cancel at the first line sent; 0 turns it off.
        port.unplugAtLine = c.unplug ? 1 : 0;
        port.cancelAtLine = c.cancel ? 1 : 0;
        const AckWait wait = sendAcknowledged(port, "AT+Q", 10, 10);
        EXPECT_EQ(wait, c.wait) << c.name;
        EXPECT_EQ(std::string(toString(wait, port)), c.told) << c.name;
        // Only the "OK" ending counts as taken.
        EXPECT_EQ(acceptedAfter(wait, port), std::string(c.told) == "OK") << c.name;
        // Whatever the ending, exactly one line is sent and it is never resent.
        EXPECT_EQ(port.sent, std::vector<std::string>{"AT+Q"}) << c.name;
    }
}

TEST(AcknowledgedSend, WaitsAtMostOneStepFewerThanItsAttempts)
{
    ScriptedPort port;
    port.answer = [](std::string_view) { return ScriptedPort::Answer::Silent; };
    // With 100 attempts and 10 ms steps, a silent unit costs (100 − 1) × 10 = 990 ms of waiting.
    EXPECT_EQ(sendAcknowledged(port, "AT", 100, 10), AckWait::TimedOut);
    EXPECT_EQ(port.nowMs, 990);
}

TEST(AcknowledgedSend, OnlyPrintableLinesAreHandedOn)
{
    EXPECT_TRUE(handedOn("+STATS,1"));
    EXPECT_TRUE(handedOn("~debug"));
    // A line starting with a space is printable, so it is handed on.
    EXPECT_TRUE(handedOn(" x"));
    EXPECT_FALSE(handedOn(""));
    // An empty line, or one starting with any of these three non-printable bytes, is kept back.
    EXPECT_FALSE(handedOn("\x1f+STATS"));
    EXPECT_FALSE(handedOn("\x85+STATS"));
    EXPECT_FALSE(handedOn("\xff"));
}

}  // namespace
}  // namespace tarvolink::link

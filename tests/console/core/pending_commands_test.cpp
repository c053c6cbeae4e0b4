// Which command an "OK" or "ERROR" answers: the oldest one still pending.

#include <gtest/gtest.h>

#include "console/core/pending_commands.h"

namespace tarvolink::console {
namespace {

// The cases expect any line starting with OK or ERROR to count, "OK\r" included. A line with
// anything before those letters, a reply line or an empty line answers nothing.
TEST(PendingCommands, AcknowledgementLines)
{
    const struct {
        const char* line;
        Acknowledgement ack;
    } cases[] = {
        {"OK", Acknowledgement::Ok},
        {"OK\r", Acknowledgement::Ok},
        {"ERROR", Acknowledgement::Refused},
        {"ERROR CHARGE BATTERY", Acknowledgement::Refused},
        // Whatever raises the reader's OK or ERROR flag answers a command.
        {"OKAY", Acknowledgement::Ok},
        {"ERRORS", Acknowledgement::Refused},
        {"ERROR:3", Acknowledgement::Refused},
        {"+TRACK,21600,30,180,10000,20", Acknowledgement::None},
        {"~ERROR", Acknowledgement::None},
        {"", Acknowledgement::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acknowledgementOf(c.line), c.ack) << c.line;
}

TEST(PendingCommands, AnswersGoToTheCommandsInTheOrderSent)
{
    PendingCommands pending;
    // take gives nothing when no command is waiting.
    EXPECT_FALSE(pending.take("OK"));  // nothing sent
    pending.sent("AT+TRACK=1,2,3,4,5", 0);
    pending.sent("AT+LOWPOWER=1", 1);
    pending.sent("AT+TRACK?", 2);
    // A reply line leaves all three commands pending.
    EXPECT_FALSE(pending.take("+TRACK,1,2,3,4,5"));  // a reply line is no answer
    EXPECT_EQ(pending.size(), 3U);

    // ERROR answers the oldest pending command, the first AT+TRACK, and marks it refused. The next
    // OK then goes to the second command sent.
    auto answered = pending.take("ERROR");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->command, "AT+TRACK=1,2,3,4,5");
    EXPECT_TRUE(answered->refused);
    answered = pending.take("OK");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->command, "AT+LOWPOWER=1");
    EXPECT_FALSE(answered->refused);
    EXPECT_EQ(pending.size(), 1U);
}

TEST(PendingCommands, LostAnswersAreDroppedByAge)
{
    PendingCommands pending;
    pending.sent("AT+STATS", 100);  // never answered
    pending.sent("AT+STATS", 700);
    pending.sent("AT+GPRS=a,b,c", 900);
    // Only commands sent before 700 are dropped. The one sent at 100 goes, and the one sent at
    // exactly 700 stays and takes the next OK.
    pending.dropSentBefore(700);
    const auto answered = pending.take("OK");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->command, "AT+STATS");
    EXPECT_EQ(pending.take("ERROR")->command, "AT+GPRS=a,b,c");
    pending.sent("ATI", 1000);
    // clear drops every pending command, so a later OK answers nothing.
    pending.clear();
    EXPECT_FALSE(pending.take("OK"));
}

}  // namespace
}  // namespace tarvolink::console

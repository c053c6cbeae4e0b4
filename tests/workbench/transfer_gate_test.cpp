#include "workbench/core/transfer_gate.h"

#include <gtest/gtest.h>

namespace tarvolink::workbench {
namespace {

TEST(TransferGate, OneTransferAtATimeAndNoneInsideAWait)
{
    TransferGate gate;
    EXPECT_EQ(gate.begin(true), TransferStart::SectionWaiting);
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(gate.begin(false), TransferStart::Started);
    EXPECT_TRUE(gate.busy());
    EXPECT_EQ(gate.begin(false), TransferStart::TransferRunning);
    EXPECT_EQ(gate.begin(true), TransferStart::TransferRunning);
    EXPECT_TRUE(gate.busy()) << "a refusal leaves the running transfer's hold";
    gate.end();
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(gate.begin(false), TransferStart::Started);
}

TEST(TransferGate, RefusalNotes)
{
    struct Case {
        Transfer transfer;
        TransferStart refusal;
        const char* note;
    };
    const Case cases[] = {
        {Transfer::SendCode, TransferStart::SectionWaiting,
         "Code not sent: a section is still waiting (WAIT); send again when it has ended"},
        {Transfer::DeleteCode, TransferStart::SectionWaiting,
         "Code not deleted: a section is still waiting (WAIT); try again when it has ended"},
        {Transfer::UpgradeFirmware, TransferStart::TransferRunning,
         "Firmware not upgraded: another transfer to the unit is running; try again when it has finished"},
        {Transfer::SendCode, TransferStart::Started, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferRefusedNote(c.transfer, c.refusal), c.note);
}

TEST(PollAnswer, OneOwedAnswerAtATimeUntilTheCap)
{
    EXPECT_EQ(kPollAnswerCapMs, 4000) << "a line's wait of about 1 s plus the 3 s grace";
    // Events at increasing times: a "?" goes out when maySend allows it, an
    // answer is seen, a transfer asks how long to wait.
    enum class Event { Tick, Answer, Transfer };
    struct Step {
        int64_t atMs;
        Event event;
        int64_t expected;  // Tick: 1 when a "?" goes out; Transfer: its wait in ms
    };
    const Step steps[] = {
        {0, Event::Transfer, 0},  // nothing owed
        {0, Event::Tick, 1},      // first "?"
        {800, Event::Tick, 0},    // the unit is late: no second "?"
        {1600, Event::Tick, 0},
        {1700, Event::Transfer, 2300},  // waits for the owed answer, up to 4 s after the "?"
        {2000, Event::Answer, 0},
        {2000, Event::Transfer, 0},
        {2400, Event::Tick, 1},  // answered: the next "?" goes out
        {3200, Event::Tick, 0},
        {6300, Event::Transfer, 100},
        {6400, Event::Transfer, 0},  // unanswered past the cap: lost
        {6400, Event::Tick, 1},      // and the poll goes on
        {6401, Event::Transfer, 3999},
    };
    PollAnswer poll;
    for (const Step& s : steps) {
        switch (s.event) {
        case Event::Tick:
            EXPECT_EQ(poll.maySend(s.atMs), s.expected == 1) << "tick at " << s.atMs;
            if (poll.maySend(s.atMs))
                poll.sent(s.atMs);
            break;
        case Event::Answer:
            poll.answered();
            break;
        case Event::Transfer:
            EXPECT_EQ(poll.waitMs(s.atMs), s.expected) << "transfer at " << s.atMs;
            break;
        }
    }
}

}  // namespace
}  // namespace tarvolink::workbench

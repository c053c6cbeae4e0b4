/*
 * Checks TransferGate, which lets one transfer to the unit run at a time and refuses to start one
 * while a script section is waiting. It also checks the note shown for each kind of refusal.
 */
#include "workbench/core/transfer_gate.h"

#include <gtest/gtest.h>

namespace tarvolink::workbench {
namespace {

// begin(true) refuses without taking the hold. Once a transfer runs, every begin is refused as
// TransferRunning, even with a section waiting, and only end() lets the next one start.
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

// Each note names the transfer and the reason it was refused, and a transfer that started gets an
// empty note.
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

}  // namespace
}  // namespace tarvolink::workbench

/*
 * Holds a single flag for the unit transfer in progress and turns a refused start into status-bar
 * text.
 */
#include "workbench/core/transfer_gate.h"

namespace tarvolink::workbench {

TransferStart TransferGate::begin(bool sectionRunning)
{
    // The running-transfer check comes first, so when both conditions hold the refusal is
    // TransferRunning.
    if (running_)
        return TransferStart::TransferRunning;
    if (sectionRunning)
        return TransferStart::SectionWaiting;
    running_ = true;
    return TransferStart::Started;
}

std::string transferRefusedNote(Transfer transfer, TransferStart refusal)
{
    std::string note;
    switch (transfer) {
    case Transfer::SendCode:
        note = "Code not sent";
        break;
    case Transfer::DeleteCode:
        note = "Code not deleted";
        break;
    case Transfer::UpgradeFirmware:
        note = "Firmware not upgraded";
        break;
    }
    switch (refusal) {
    case TransferStart::Started:
        return {};
    case TransferStart::SectionWaiting:
        note += ": a section is still waiting (WAIT); ";
        break;
    case TransferStart::TransferRunning:
        note += ": another transfer to the unit is running; ";
        break;
    }
    // Example: SendCode refused with SectionWaiting gives "Code not sent: a section is still
    // waiting (WAIT); send again when it has ended".
    note += transfer == Transfer::SendCode ? "send again" : "try again";
    note += refusal == TransferStart::SectionWaiting ? " when it has ended" : " when it has finished";
    return note;
}

}  // namespace tarvolink::workbench

#pragma once
// One unit transfer at a time. Send Code, Delete All Code and Upgrade
// Firmware each run a nested event loop (the dialog, the waits for the
// unit's answers), and so does a section's WAIT; a transfer started from
// inside another, or inside a WAIT, would interleave its lines with the
// other's and take its answers. The gate refuses it, and says why.

#include <string>

namespace tarvolink::workbench {

enum class Transfer { SendCode, DeleteCode, UpgradeFirmware };

enum class TransferStart {
    Started,
    SectionWaiting,   // a section of the script still runs (inside WAIT)
    TransferRunning,  // another transfer has not ended
};

class TransferGate {
public:
    // Started, and the gate is held until end(); else refused, nothing held.
    [[nodiscard]] TransferStart begin(bool sectionRunning);
    void end() { running_ = false; }
    bool busy() const { return running_; }

private:
    bool running_ = false;
};

// The status bar note for a refused start ("" for Started).
std::string transferRefusedNote(Transfer transfer, TransferStart refusal);

}  // namespace tarvolink::workbench

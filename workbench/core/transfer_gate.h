#pragma once
// One unit transfer at a time. Send Code, Delete All Code and Upgrade
// Firmware each run a nested event loop (the dialog, the waits for the
// unit's answers), and so does a section's WAIT; a transfer started from
// inside another, or inside a WAIT, would interleave its lines with the
// other's and take its answers. The gate refuses it, and says why.

#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/core/link_port.h"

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

// How long a "?" may stay unanswered before it counts as lost: a line's wait
// for its answer plus the late-answer grace of the device link.
inline constexpr int64_t kPollAnswerCapMs =
    int64_t{link::kChunkAckAttempts} * link::kChunkAckStepMs + link::kLateAnswerGraceMs;

// The answer owed to the "?" poll. Its OK or ERROR raises the same flags as a
// transfer line's answer, and the flags cannot tell which line they answer.
// So at most one "?" is owed: no new one goes out while the last is
// unanswered and younger than kPollAnswerCapMs, and a transfer first waits
// for the owed answer. A "?" older than the cap counts as lost; an answer
// later than that is taken for the next line's, as in the link's own waits.
class PollAnswer {
public:
    // Whether a "?" may go out at `nowMs` (milliseconds of a steady clock).
    [[nodiscard]] bool maySend(int64_t nowMs) const;
    void sent(int64_t nowMs) { sentAt_ = nowMs; }
    // The OK or ERROR flag was seen raised since the "?" went out.
    void answered() { sentAt_.reset(); }
    // How long a transfer starting at `nowMs` waits at most for the owed
    // answer: 0 when none is owed or the owed one counts as lost.
    [[nodiscard]] int64_t waitMs(int64_t nowMs) const;

private:
    std::optional<int64_t> sentAt_;  // the unanswered "?"
};

}  // namespace tarvolink::workbench

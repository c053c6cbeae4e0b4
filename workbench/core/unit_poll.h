#pragma once
// UnitPoll: the workbench's "?" readout poll and its transfer gate over the
// link's port. At most one "?" is owed an answer (PollAnswer); none goes out
// while the debug terminal is shown or a transfer holds the gate; a transfer
// first waits for the owed answer, so its first line does not take the
// "?"'s "OK" for its own.

#include <cstdint>
#include <functional>

#include "devicelink/core/link_port.h"
#include "workbench/core/transfer_gate.h"

namespace tarvolink::workbench {

enum class PollTick {
    Sent,
    Resting,  // no port, the terminal shown or a transfer running
    Owed,     // the last "?" is still owed its answer
    NotSent,  // the write failed
};

enum class TransferEnd { Continue, CloseNow };

class UnitPoll {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<int64_t()>;
    // Waits up to `ms` milliseconds, returning early once `done` holds.
    using Wait = std::function<void(int ms, const std::function<bool()>& done)>;

    UnitPoll(Clock clock, Wait wait) : clock_(std::move(clock)), wait_(std::move(wait)) {}

    // Before this, polls rest and transfers wait for nothing.
    void attach(link::LinkPort& port) { port_ = &port; }

    // One tick of the poll: sends "?", its flags cleared first so that they
    // tell this poll's own answer, unless it rests or the last is owed.
    [[nodiscard]] PollTick poll(bool terminalShown);
    // A new connection owes no answer.
    void forgetOwed() { owed_.answered(); }

    // Started holds the gate until endTransfer(); a refusal holds nothing.
    [[nodiscard]] TransferStart beginTransfer(bool sectionRunning) { return gate_.begin(sectionRunning); }
    // Waits for the answer owed to the last "?" (up to kPollAnswerCapMs after
    // it went out, less when the unit goes); afterwards nothing is owed.
    void awaitOwedAnswer();
    // A close asked for while a transfer runs waits for its end.
    void closeAfterTransfer() { closeAfterTransfer_ = true; }
    // Releases the gate; CloseNow when a close waited for it.
    [[nodiscard]] TransferEnd endTransfer();
    bool transferRunning() const { return gate_.busy(); }

private:
    Clock clock_;
    Wait wait_;
    link::LinkPort* port_ = nullptr;
    PollAnswer owed_;
    TransferGate gate_;
    bool closeAfterTransfer_ = false;
};

}  // namespace tarvolink::workbench

#include "workbench/core/unit_poll.h"

#include "workbench/core/live_readout.h"

namespace tarvolink::workbench {

PollTick UnitPoll::poll(bool terminalShown)
{
    if (!port_ || terminalShown || gate_.busy())
        return PollTick::Resting;
    const int64_t now = clock_();
    if (port_->answered())
        owed_.answered();
    // A late unit gets no second "?" until it has answered the first.
    if (!owed_.maySend(now))
        return PollTick::Owed;
    port_->clearFlags();
    if (!port_->sendLine(kPollCommand))
        return PollTick::NotSent;
    owed_.sent(now);
    return PollTick::Sent;
}

void UnitPoll::awaitOwedAnswer()
{
    if (!port_)
        return;
    const int64_t left = owed_.waitMs(clock_());
    if (left > 0 && !port_->answered())
        wait_(static_cast<int>(left), [this] { return port_->answered() || !port_->isConnected(); });
    // Answered, lost or the unit gone: nothing is owed any more.
    owed_.answered();
}

TransferEnd UnitPoll::endTransfer()
{
    gate_.end();
    if (!closeAfterTransfer_)
        return TransferEnd::Continue;
    closeAfterTransfer_ = false;
    return TransferEnd::CloseNow;
}

}  // namespace tarvolink::workbench

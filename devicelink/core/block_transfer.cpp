/*
 * Sends an image over the link as numbered chunk lines, reading each block through the callbacks,
 * retrying it up to the plan's attempts, then sending the final command that carries the last
 * block's number. `missed_` is shared by every deliverChunkLine call, and its count carries from
 * one run to the next.
 */
#include "devicelink/core/block_transfer.h"

#include <string>

namespace tarvolink::link {

BlockTransferEnd BlockTransfer::run(LinkPort& port, const BlockTransferPlan& plan, int64_t imageBytes,
                                    const BlockTransferCallbacks& callbacks)
{
    constexpr auto kBlockBytes = static_cast<int64_t>(kChunkDataBytes);
    int64_t remaining = imageBytes;
    int64_t done = 0;
    uint32_t number = plan.firstNumber;
    while (remaining != 0 && !port.cancelRequested()) {
        // Example: 600 bytes go as blocks of 256, 256 and 88 bytes. A negative remainder always
        // takes a full block.
        const int64_t n = remaining >= 1 && remaining <= kBlockBytes ? remaining : kBlockBytes;
        if (callbacks.progress)
            callbacks.progress(done + n, imageBytes);
        uint8_t block[kChunkDataBytes]{};
        if (!callbacks.readBlock || !callbacks.readBlock(done, n, block))
            return BlockTransferEnd::ReadFailed;
        done += n;
        const std::string line = makeChunkLine(number, block);
        bool delivered = false;
        for (int attempt = 0; attempt < plan.attempts && !delivered; ++attempt)
            delivered = deliverChunkLine(port, line, missed_);
        if (!delivered)
            return BlockTransferEnd::BlockFailed;
        remaining -= n;
        ++number;
    }
    if (port.cancelRequested())
        return BlockTransferEnd::Stopped;

    if (plan.beforeFinalMs > 0)
        port.pumpWait(plan.beforeFinalMs);
    // `number` has already moved past the last block. With no blocks sent, the value is
    // firstNumber - 1, so it is -1 when firstNumber is 0, because of the widening before the
    // subtraction.
    const std::string last = std::to_string(static_cast<int64_t>(number) - 1);
    switch (sendFinalCommand(port, std::string(plan.finalCommand) + last, missed_ > 0, plan.finalFirstWaitMs,
                             plan.finalWaits, plan.finalStepMs)) {
    case FinalAnswer::Ok:
        return BlockTransferEnd::Answered;
    case FinalAnswer::Refused:
        return BlockTransferEnd::Refused;
    // An answer that is silent, lost or never sent all end as Unanswered.
    case FinalAnswer::Silent:
    case FinalAnswer::Lost:
    case FinalAnswer::NotSent:
        break;
    }
    return BlockTransferEnd::Unanswered;
}

}  // namespace tarvolink::link

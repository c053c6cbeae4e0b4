#pragma once
// The part the code download and the firmware upgrade share: an image sent
// as numbered 256-byte blocks, each a chunk line acknowledged before the next
// (deliverChunkLine, a few attempts per block), progress before each block,
// Cancel honoured between blocks, then the final command naming the last
// block number (sendFinalCommand). What the blocks are, the checks before
// the transfer and the words shown to the user stay with each procedure.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "devicelink/core/chunk_line.h"
#include "devicelink/core/link_port.h"

namespace tarvolink::link {

enum class BlockTransferEnd {
    Answered,     // every block delivered, the final command answered OK
    Refused,      // "ERROR" to the final command
    Unanswered,   // the final command did not go out, or got no answer
    BlockFailed,  // a block was not delivered in its attempts; no final command
    ReadFailed,   // a block could not be read; no final command
    Stopped,      // Cancel before the final command
};

// What a procedure's transfer is made of, apart from the image.
struct BlockTransferPlan {
    uint32_t firstNumber = 0;  // the first block's number
    int attempts = 1;          // deliveries tried per block
    // The final command: `finalCommand` followed by the last block's number,
    // after `beforeFinalMs`; its waits as sendFinalCommand takes them.
    std::string_view finalCommand;
    int beforeFinalMs = 0;
    int finalFirstWaitMs = 0;
    int finalWaits = 0;
    int finalStepMs = 0;
};

struct BlockTransferCallbacks {
    // Fills the block at `offset` of the image, `bytes` of it (the last block
    // may be shorter); the block arrives zeroed. False when it cannot be read.
    std::function<bool(int64_t offset, int64_t bytes, std::span<uint8_t, kChunkDataBytes> block)> readBlock;
    // Image bytes counted so far, the block about to be read included.
    std::function<void(int64_t done, int64_t total)> progress;
};

class BlockTransfer {
public:
    // Sends an image of `imageBytes` bytes and the final command. Blocks go
    // while bytes remain; a negative size never runs out, so its first block
    // is read and must fail. Does not clear the Cancel request: the procedure
    // clears it where its own steps begin.
    [[nodiscard]] BlockTransferEnd run(LinkPort& port, const BlockTransferPlan& plan, int64_t imageBytes,
                                       const BlockTransferCallbacks& callbacks);

    // Chunk lines in a row that got no answer, not even a late one. Kept
    // from one transfer to the next (keep one per program); only an answered,
    // cancelled or lost chunk line resets it.
    int32_t missedAcknowledgements() const { return missed_; }

private:
    int32_t missed_ = 0;
};

}  // namespace tarvolink::link

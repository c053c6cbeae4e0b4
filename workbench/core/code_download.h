#pragma once
// Code download: writes the program image into the unit's program memory.
// An announcement naming the script protocol version, then the image in
// 256-byte blocks numbered from 576 as chunk lines, each acknowledged before
// the next, and "AT+SOURCE=" with the last block number. Deleting the unit's
// code is the same transfer with an all-zero image.
//
// Window-free: it talks to the unit through a LinkPort and reports through
// callbacks, so the "Update" dialog, tarvolink-link and the tests share it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devicelink/core/block_transfer.h"
#include "devicelink/core/link_port.h"
#include "engine/program_image.h"

namespace tarvolink::workbench {

// The only script protocol version this program talks to.
inline constexpr int kScriptProtocolVersion = 6;
inline constexpr uint32_t kFirstSourceBlock = 576;  // 0x240, the block at offset 0

inline constexpr std::string_view kDownloadVersionMessage =
    "Cannot download code - please download latest Firmware and Software!";
inline constexpr std::string_view kDownloadErrorMessage = "Error updating source code!";
inline constexpr std::string_view kDownloadStoppedMessage = "Update stopped!";

enum class DownloadOutcome {
    Sent,            // every block out, "AT+SOURCE=" answered OK
    VersionRefused,  // the unit's protocol version is not ours; nothing sent
    NoAnswer,        // the announcement got no reply; nothing else sent
    BlockFailed,     // a block failed twice; no end-of-transfer command
    Stopped,         // Cancel before the end-of-transfer command
    EndRefused,      // "ERROR" to "AT+SOURCE="
    EndUnanswered,   // "AT+SOURCE=" not sent, or no answer to it: nothing seen installed
};

// The text the user is shown for an outcome; empty for Sent.
std::string_view downloadMessage(DownloadOutcome outcome);

// "^FW,BASIC_SOURCE_06" for version 6.
std::string announcementLine(int protocolVersion);

// Bytes from the image's start up to and including the seventh NUL; the
// whole image when it holds fewer than seven.
size_t transferLength(const engine::ProgramImage& image);

struct DownloadCallbacks {
    // Shows a message and returns once the user has seen it. Every message
    // is also the outcome's downloadMessage().
    std::function<void(std::string_view)> showMessage;
    // Bytes about to be sent, out of the transfer length; called with 0 at
    // the start, then once per block before it is sent.
    std::function<void(size_t done, size_t total)> progress;
};

class CodeDownload {
public:
    // Chunk lines wait link::kChunkAckAttempts looks at the flags, 10 ms apart.
    static constexpr int kAnnouncementAttempts = 250;
    static constexpr int kStepMs = 10;
    static constexpr int kSettleMs = 250;  // before the announcement
    // Blocks from kFirstSourceBlock, two tries each, then "AT+SOURCE=" and
    // the last block's number: 50 ms, then up to ten steps of 200 ms for its
    // answer. The unit answers every line; without its OK nothing says the
    // code is in.
    static constexpr link::BlockTransferPlan kBlocks{.firstNumber = kFirstSourceBlock,
                                                     .attempts = 2,
                                                     .finalCommand = "AT+SOURCE=",
                                                     .finalFirstWaitMs = 50,
                                                     .finalWaits = 10,
                                                     .finalStepMs = 200};

    // Sends `image` when the unit reports our script protocol version
    // (`protocolVersion`, as last read by the live readout); else shows the
    // version message and sends nothing.
    [[nodiscard]] DownloadOutcome sendProgram(link::LinkPort& port, const engine::ProgramImage& image,
                                              int protocolVersion, const DownloadCallbacks& callbacks);
    // "Delete All Code": the transfer of an all-zero image, no version check.
    [[nodiscard]] DownloadOutcome deleteCode(link::LinkPort& port, const DownloadCallbacks& callbacks);
    // The transfer alone.
    [[nodiscard]] DownloadOutcome transfer(link::LinkPort& port, const engine::ProgramImage& image,
                                           const DownloadCallbacks& callbacks);

    // Chunk lines in a row that got no answer, not even a late one. Kept
    // from one transfer to the next (keep one CodeDownload per program); only
    // an answer, a Cancel or a lost unit resets it.
    int32_t missedAcknowledgements() const { return blocks_.missedAcknowledgements(); }

private:
    link::BlockTransfer blocks_;
};

}  // namespace tarvolink::workbench

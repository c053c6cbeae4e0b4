/*
 * Sends a program image to the unit over a LinkPort. sendProgram checks the protocol version,
 * while deleteCode passes a value-initialised image. Both end in transfer, which works out the
 * length and lets the port settle. It then sends the announcement, hands the blocks to the
 * BlockTransfer member and maps how that ended to a DownloadOutcome. Every outcome except Sent
 * goes through finish, which shows its downloadMessage before returning it.
 */
#include "workbench/core/code_download.h"

#include <cstdio>
#include <cstring>
#include <span>

namespace tarvolink::workbench {

namespace {

using link::AckWait;
using link::kChunkDataBytes;

void show(const DownloadCallbacks& callbacks, DownloadOutcome outcome)
{
    const std::string_view text = downloadMessage(outcome);
    // Nothing is shown for an empty message (Sent) or when no showMessage callback is set.
    if (!text.empty() && callbacks.showMessage)
        callbacks.showMessage(text);
}

DownloadOutcome finish(const DownloadCallbacks& callbacks, DownloadOutcome outcome)
{
    show(callbacks, outcome);
    return outcome;
}

}  // namespace

std::string_view downloadMessage(DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::Sent:
        return {};
    case DownloadOutcome::VersionRefused:
        return kDownloadVersionMessage;
    case DownloadOutcome::NoAnswer:
    case DownloadOutcome::BlockFailed:
    case DownloadOutcome::EndRefused:
    case DownloadOutcome::EndUnanswered:
        return kDownloadErrorMessage;
    case DownloadOutcome::Stopped:
        return kDownloadStoppedMessage;
    }
    // Reached only for a value outside the enumerators.
    return kDownloadErrorMessage;
}

std::string announcementLine(int protocolVersion)
{
    char text[32];
    // Only the low byte is printed, as two upper-case hex digits: 6 gives "^FW,BASIC_SOURCE_06"
    // and 0x1AB gives "^FW,BASIC_SOURCE_AB".
    std::snprintf(text, sizeof text, "^FW,BASIC_SOURCE_%02X", static_cast<unsigned>(protocolVersion) & 0xFFU);
    return text;
}

size_t transferLength(const engine::ProgramImage& image)
{
    int nuls = 0;
    for (size_t i = 0; i < image.bytes.size(); ++i) {
        // The seventh NUL ends the transfer and is included in it; if that NUL is at index 99, the
        // length is 100.
        if (image.bytes[i] == '\0' && ++nuls == engine::kSectionCount)
            return i + 1;
    }
    return image.bytes.size();
}

DownloadOutcome CodeDownload::sendProgram(link::LinkPort& port, const engine::ProgramImage& image, int protocolVersion,
                                          const DownloadCallbacks& callbacks)
{
    if (protocolVersion != kScriptProtocolVersion)
        return finish(callbacks, DownloadOutcome::VersionRefused);
    return transfer(port, image, callbacks);
}

DownloadOutcome CodeDownload::deleteCode(link::LinkPort& port, const DownloadCallbacks& callbacks)
{
    const engine::ProgramImage zeros{};
    return transfer(port, zeros, callbacks);
}

DownloadOutcome CodeDownload::transfer(link::LinkPort& port, const engine::ProgramImage& image,
                                       const DownloadCallbacks& callbacks)
{
    const size_t length = transferLength(image);
    if (callbacks.progress)
        callbacks.progress(0, length);
    // Clears any earlier Cancel so it cannot stop this transfer, then waits kSettleMs through
    // pumpWait before anything is sent.
    port.clearCancel();
    port.pumpWait(kSettleMs);

    port.clearFlags();
    // Any reply lets the transfer go on, "ERROR" included.
    if (!port.sendLine(announcementLine(kScriptProtocolVersion)) ||
        link::waitForAcknowledgement(port, kAnnouncementAttempts, kStepMs) == AckWait::TimedOut)
        return finish(callbacks, DownloadOutcome::NoAnswer);

    link::BlockTransferCallbacks blockCallbacks;
    // The last block goes whole, with the zeros after the image's end.
    blockCallbacks.readBlock = [&image](int64_t offset, int64_t, std::span<uint8_t, kChunkDataBytes> block) {
        // Always copies a full kChunkDataBytes from offset and ignores the size argument, so the
        // image's bytes must reach a whole block past the last block's offset.
        std::memcpy(block.data(), image.bytes.data() + offset, kChunkDataBytes);
        return true;
    };
    if (callbacks.progress)
        blockCallbacks.progress = [&callbacks](int64_t done, int64_t total) {
            callbacks.progress(static_cast<size_t>(done), static_cast<size_t>(total));
        };
    // Answered is the only success and shows no message. Unanswered leaves the switch and becomes
    // EndUnanswered below; ReadFailed is reported as BlockFailed.
    switch (blocks_.run(port, kBlocks, static_cast<int64_t>(length), blockCallbacks)) {
    case link::BlockTransferEnd::Answered:
        return DownloadOutcome::Sent;
    case link::BlockTransferEnd::Refused:
        return finish(callbacks, DownloadOutcome::EndRefused);
    case link::BlockTransferEnd::Unanswered:
        break;
    case link::BlockTransferEnd::BlockFailed:
    case link::BlockTransferEnd::ReadFailed:
        return finish(callbacks, DownloadOutcome::BlockFailed);
    case link::BlockTransferEnd::Stopped:
        return finish(callbacks, DownloadOutcome::Stopped);
    }
    return finish(callbacks, DownloadOutcome::EndUnanswered);
}

}  // namespace tarvolink::workbench

#include "workbench/core/code_download.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "devicelink/core/chunk_line.h"

namespace tarvolink::workbench {

namespace {

using link::AckWait;
using link::kChunkDataBytes;

void show(const DownloadCallbacks& callbacks, DownloadOutcome outcome)
{
    const std::string_view text = downloadMessage(outcome);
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
    return kDownloadErrorMessage;
}

std::string announcementLine(int protocolVersion)
{
    char text[32];
    std::snprintf(text, sizeof text, "^FW,BASIC_SOURCE_%02X", static_cast<unsigned>(protocolVersion) & 0xFFU);
    return text;
}

size_t transferLength(const engine::ProgramImage& image)
{
    int nuls = 0;
    for (size_t i = 0; i < image.bytes.size(); ++i) {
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
    port.clearCancel();
    port.pumpWait(kSettleMs);

    port.clearFlags();
    // Any reply lets the transfer go on, "ERROR" included.
    if (!port.sendLine(announcementLine(kScriptProtocolVersion)) ||
        link::waitForAcknowledgement(port, kAnnouncementAttempts, kStepMs) == AckWait::TimedOut)
        return finish(callbacks, DownloadOutcome::NoAnswer);

    uint32_t number = kFirstSourceBlock;
    for (size_t offset = 0; offset < length && !port.cancelRequested(); offset += kChunkDataBytes) {
        if (callbacks.progress)
            callbacks.progress(std::min(offset + kChunkDataBytes, length), length);
        if (!sendBlock(port, image, offset, number) && !sendBlock(port, image, offset, number))
            return finish(callbacks, DownloadOutcome::BlockFailed);
        ++number;
    }
    if (port.cancelRequested())
        return finish(callbacks, DownloadOutcome::Stopped);

    // The unit answers every line; without its OK nothing says the code is in.
    switch (link::sendFinalCommand(port, "AT+SOURCE=" + std::to_string(number - 1), missed_ > 0, kEndFirstWaitMs,
                                   kEndWaits, kEndWaitMs)) {
    case link::FinalAnswer::Ok:
        return DownloadOutcome::Sent;
    case link::FinalAnswer::Refused:
        return finish(callbacks, DownloadOutcome::EndRefused);
    case link::FinalAnswer::Silent:
    case link::FinalAnswer::Lost:
    case link::FinalAnswer::NotSent:
        break;
    }
    return finish(callbacks, DownloadOutcome::EndUnanswered);
}

bool CodeDownload::sendBlock(link::LinkPort& port, const engine::ProgramImage& image, size_t offset, uint32_t number)
{
    // The last block goes whole, with the zeros after the image's end.
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.bytes.data()) + offset;
    const std::span<const uint8_t, kChunkDataBytes> block(bytes, kChunkDataBytes);
    return link::deliverChunkLine(port, link::makeChunkLine(number, block), missed_);
}

}  // namespace tarvolink::workbench

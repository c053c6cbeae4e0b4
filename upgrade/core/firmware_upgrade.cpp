#include "upgrade/core/firmware_upgrade.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace tarvolink::upgrade {

namespace {

using link::kChunkDataBytes;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's size, found by seeking to its end and back; -1 on failure.
int64_t fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

}  // namespace

std::string_view upgradeMessage(UpgradeOutcome outcome)
{
    switch (outcome) {
    case UpgradeOutcome::Upgraded:
    case UpgradeOutcome::Declined:
        return {};
    case UpgradeOutcome::FileMissing:
        return kFileMissingMessage;
    case UpgradeOutcome::OpenFailed:
        return kOpenFailedMessage;
    case UpgradeOutcome::SizeFailed:
        return kSizeFailedMessage;
    case UpgradeOutcome::InvalidFile:
        return kInvalidFileMessage;
    case UpgradeOutcome::ReadFailed:
        return kReadFailedMessage;
    case UpgradeOutcome::SendFailed:
        return kSendFailedMessage;
    case UpgradeOutcome::Stopped:
        return kStoppedMessage;
    case UpgradeOutcome::NotSupported:
        return kNotSupportedMessage;
    }
    return {};
}

std::string confirmationText(const UpgradeHeader& header)
{
    return "This will upgrade the unit to " + header.product + " version: " + header.version + ". Proceed?";
}

UpgradeOutcome FirmwareUpgrade::runUpgrade(link::LinkPort& port, const std::filesystem::path& path,
                                           std::string_view unitVersion, const UpgradeCallbacks& callbacks)
{
    const auto finish = [&callbacks](UpgradeOutcome outcome) {
        const std::string_view message = upgradeMessage(outcome);
        if (!message.empty() && callbacks.showMessage)
            callbacks.showMessage(message);
        return outcome;
    };
    port.clearCancel();

    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return finish(UpgradeOutcome::FileMissing);
    // A directory opens for reading on some systems, and opening a FIFO or a
    // device can block for good; none of them is an upgrade file.
    if (!std::filesystem::is_regular_file(path, ec))
        return finish(UpgradeOutcome::OpenFailed);
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return finish(UpgradeOutcome::OpenFailed);
    if (callbacks.fileOpened) {
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        callbacks.fileOpened((ec ? path : full).string());
    }

    const int64_t size = fileSize(file.get());
    if (size < 0)
        return finish(UpgradeOutcome::SizeFailed);
    uint8_t headerBytes[kHeaderBytes]{};
    const size_t headerRead = std::fread(headerBytes, 1, kHeaderBytes, file.get());
    const UpgradeHeader header = readUpgradeHeader({headerBytes, headerRead});
    // A file of exactly one header carries no image: sending nothing and then
    // "AT+FWUPGRADE=-1" would tell the unit to install nothing and report
    // success. Shorter files pass on to fail at their first block.
    const int64_t imageSize = size - static_cast<int64_t>(kHeaderBytes);
    if (!acceptUpgrade(program_, header, unitVersion) || imageSize == 0)
        return finish(UpgradeOutcome::InvalidFile);
    if (!callbacks.confirm || !callbacks.confirm(confirmationText(header), header))
        return UpgradeOutcome::Declined;

    if (callbacks.progress)
        callbacks.progress(0, imageSize);
    int64_t remaining = imageSize;
    int64_t done = 0;
    uint32_t number = 0;
    while (remaining != 0 && !port.cancelRequested()) {
        // A file shorter than its header leaves a negative remainder: a whole
        // block is asked for, and the read fails.
        const int64_t n = remaining >= 1 && remaining <= static_cast<int64_t>(kChunkDataBytes)
                              ? remaining
                              : static_cast<int64_t>(kChunkDataBytes);
        done += n;
        if (callbacks.progress)
            callbacks.progress(done, imageSize);
        uint8_t block[kChunkDataBytes]{};
        if (std::fread(block, 1, static_cast<size_t>(n), file.get()) != static_cast<size_t>(n))
            return finish(UpgradeOutcome::ReadFailed);
        bool delivered = false;
        for (int attempt = 0; attempt < kChunkAttempts && !delivered; ++attempt)
            delivered = sendChunk(port, block, number);
        if (!delivered)
            return finish(UpgradeOutcome::SendFailed);
        remaining -= n;
        ++number;
    }
    if (port.cancelRequested())
        return finish(UpgradeOutcome::Stopped);

    port.pumpWait(kBeforeFinalMs);
    // The unit answers every line and restarts after its OK. Silence, or a
    // unit gone without a word, says nothing was installed.
    switch (link::sendFinalCommand(port, "AT+FWUPGRADE=" + std::to_string(static_cast<int64_t>(number) - 1),
                                   missed_ > 0, kAfterFinalMs, kFinalWaits, kFinalWaitMs)) {
    case link::FinalAnswer::Ok:
        return UpgradeOutcome::Upgraded;
    case link::FinalAnswer::Refused:
        return finish(UpgradeOutcome::NotSupported);
    case link::FinalAnswer::Silent:
    case link::FinalAnswer::Lost:
    case link::FinalAnswer::NotSent:
        break;
    }
    return finish(UpgradeOutcome::SendFailed);
}

bool FirmwareUpgrade::sendChunk(link::LinkPort& port, std::span<const uint8_t, kChunkDataBytes> block, uint32_t number)
{
    return link::deliverChunkLine(port, link::makeChunkLine(number, block), missed_);
}

}  // namespace tarvolink::upgrade

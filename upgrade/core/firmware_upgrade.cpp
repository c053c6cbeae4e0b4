#include "upgrade/core/firmware_upgrade.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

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

constexpr std::pair<UpgradeOutcome, std::string_view> kMessages[] = {
    {UpgradeOutcome::FileMissing, kFileMissingMessage}, {UpgradeOutcome::OpenFailed, kOpenFailedMessage},
    {UpgradeOutcome::SizeFailed, kSizeFailedMessage},   {UpgradeOutcome::InvalidFile, kInvalidFileMessage},
    {UpgradeOutcome::ReadFailed, kReadFailedMessage},   {UpgradeOutcome::SendFailed, kSendFailedMessage},
    {UpgradeOutcome::Stopped, kStoppedMessage},         {UpgradeOutcome::NotSupported, kNotSupportedMessage},
};

}  // namespace

std::string_view upgradeMessage(UpgradeOutcome outcome)
{
    for (const auto& [listed, message] : kMessages)
        if (listed == outcome)
            return message;
    return {};  // Upgraded, Declined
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
    link::BlockTransferCallbacks blockCallbacks;
    // The file is read in order, block after block.
    blockCallbacks.readBlock = [&file](int64_t, int64_t bytes, std::span<uint8_t, kChunkDataBytes> block) {
        const auto n = static_cast<size_t>(bytes);
        return std::fread(block.data(), 1, n, file.get()) == n;
    };
    blockCallbacks.progress = callbacks.progress;
    switch (blocks_.run(port, kBlocks, imageSize, blockCallbacks)) {
    case link::BlockTransferEnd::Answered:
        return UpgradeOutcome::Upgraded;
    case link::BlockTransferEnd::Refused:
        return finish(UpgradeOutcome::NotSupported);
    case link::BlockTransferEnd::Unanswered:
    case link::BlockTransferEnd::BlockFailed:
        break;
    case link::BlockTransferEnd::ReadFailed:
        return finish(UpgradeOutcome::ReadFailed);
    case link::BlockTransferEnd::Stopped:
        return finish(UpgradeOutcome::Stopped);
    }
    return finish(UpgradeOutcome::SendFailed);
}

}  // namespace tarvolink::upgrade

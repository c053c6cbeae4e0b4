#pragma once
// Firmware upgrade: checks an upgrade file's header, sends its image to the
// unit in 256-byte blocks numbered from 0 (each a chunk line, acknowledged
// before the next, up to three attempts), then "AT+FWUPGRADE=" with the last
// block number, which tells the unit to install it.
//
// Window-free: it talks to the unit through a LinkPort and to the user through
// callbacks, so both programs' "Upgrade" window, tarvolink-link and the tests
// run the same code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "devicelink/core/block_transfer.h"
#include "devicelink/core/link_port.h"
#include "upgrade/core/upgrade_header.h"

namespace tarvolink::upgrade {

inline constexpr std::string_view kFileMissingMessage = "File doesn't exist!";
inline constexpr std::string_view kOpenFailedMessage = "Error opening File!";
inline constexpr std::string_view kSizeFailedMessage = "Error reading File!";  // the file's size
inline constexpr std::string_view kInvalidFileMessage = "Invalid upgrade file!";
inline constexpr std::string_view kReadFailedMessage = "Error reading file!";  // a block
inline constexpr std::string_view kSendFailedMessage = "Error sending upgrade file!";
inline constexpr std::string_view kStoppedMessage = "Firmware upgrade stopped!";
inline constexpr std::string_view kNotSupportedMessage = "Firmware upgrade not supported!";

enum class UpgradeOutcome {
    Upgraded,      // every block delivered; "AT+FWUPGRADE=" answered OK
    FileMissing,   // "File doesn't exist!"
    OpenFailed,    // "Error opening File!"; also anything but a regular file
    SizeFailed,    // "Error reading File!"
    InvalidFile,   // "Invalid upgrade file!": wrong product or version, or no image
    Declined,      // the user answered No to the confirmation; nothing sent
    ReadFailed,    // "Error reading file!": a block could not be read
    SendFailed,    // "Error sending upgrade file!": a block failed three times, or the
                   // final command did not go out or got no answer
    Stopped,       // "Firmware upgrade stopped!": Cancel
    NotSupported,  // "Firmware upgrade not supported!": the final command was refused
};

// The message shown for an outcome; empty for Upgraded and Declined.
std::string_view upgradeMessage(UpgradeOutcome outcome);

// "This will upgrade the unit to <product> version: <version>. Proceed?"
std::string confirmationText(const UpgradeHeader& header);

struct UpgradeCallbacks {
    // Shows a message and returns once the user has seen it.
    std::function<void(std::string_view)> showMessage;
    // The "Warning" Yes/No question about the file's header; true for Yes.
    // Missing: No.
    std::function<bool(std::string_view question, const UpgradeHeader& header)> confirm;
    // The file was opened; the window shows its full path as caption.
    std::function<void(const std::string&)> fileOpened;
    // Image bytes read so far (counted before each block is sent) of the
    // image size; called with 0 once the user has confirmed.
    std::function<void(int64_t done, int64_t total)> progress;
};

class FirmwareUpgrade {
public:
    // Blocks from 0, three tries each, then after 250 ms "AT+FWUPGRADE="
    // and the last block's number: 1 s, then up to ten steps of 200 ms for
    // its answer. The unit answers every line and restarts after its OK.
    // Silence, or a unit gone without a word, says nothing was installed.
    static constexpr link::BlockTransferPlan kBlocks{.firstNumber = 0,
                                                     .attempts = 3,
                                                     .finalCommand = "AT+FWUPGRADE=",
                                                     .beforeFinalMs = 250,
                                                     .finalFirstWaitMs = 1000,
                                                     .finalWaits = 10,
                                                     .finalStepMs = 200};

    explicit FirmwareUpgrade(UpgradeProgram program) : program_(program) {}

    // The whole procedure for a chosen file. `unitVersion` is the unit's
    // reported version (read by the console's check only). Every message is
    // shown through `callbacks` before it returns.
    [[nodiscard]] UpgradeOutcome runUpgrade(link::LinkPort& port, const std::filesystem::path& file,
                                            std::string_view unitVersion, const UpgradeCallbacks& callbacks);

    // Chunk lines in a row that got no answer, not even a late one. Not reset
    // by a new upgrade (keep one FirmwareUpgrade per program); only an
    // answered (or cancelled, or disconnected) chunk line resets it.
    int32_t missedAcknowledgements() const { return blocks_.missedAcknowledgements(); }
    UpgradeProgram program() const { return program_; }

private:
    UpgradeProgram program_;
    link::BlockTransfer blocks_;
};

}  // namespace tarvolink::upgrade

#pragma once
// The code and firmware transfers: the announcement, the chunk lines, the
// closing command, and the images they install.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link {

enum class TransferMode { None, Source, Firmware };

// The lines a transfer is made of, by their beginnings.
inline constexpr std::string_view kAnnouncementPrefix = "^FW,";
inline constexpr std::string_view kChunkPrefix = "^^";
inline constexpr std::string_view kSourceEndPrefix = "AT+SOURCE=";
inline constexpr std::string_view kFirmwareEndPrefix = "AT+FWUPGRADE=";

class UnitTransfers {
public:
    static constexpr size_t kImageBytes = 16384;
    static constexpr uint32_t kFirstSourceBlock = 0x240;
    static constexpr uint32_t kSourceBlocks = kImageBytes / 256;
    static constexpr uint32_t kMaxFirmwareBlocks = 16384;  // 4 MiB

    enum class Step {
        NotMine,            // no transfer line
        Answered,           // "OK" or "ERROR" appended
        ProgramInstalled,   // AT+SOURCE= installed the image; nothing appended
        FirmwareInstalled,  // AT+FWUPGRADE= installed the image; nothing appended
    };

    UnitTransfers();

    // "^FW,BASIC_SOURCE_<vv>" (accepted for `protocolVersion` only), "^^..."
    // chunk lines, "AT+SOURCE=<last>" and "AT+FWUPGRADE=<last>".
    [[nodiscard]] Step answer(std::string_view line, int protocolVersion, std::vector<std::string>& out);
    // A restart drops a transfer in progress.
    void drop() { mode_ = TransferMode::None; }

    TransferMode mode() const { return mode_; }
    const std::vector<uint8_t>& programImage() const { return program_; }
    int programInstalls() const { return programInstalls_; }
    const std::vector<uint8_t>& firmwareImage() const { return firmware_; }
    int firmwareInstalls() const { return firmwareInstalls_; }
    // The version an installed image's upgrade header ("<product>,<version>")
    // names; nullopt when it names none.
    std::optional<std::string> namedFirmwareVersion() const;

private:
    void announce(std::string_view line, int protocolVersion, std::vector<std::string>& out);
    void takeChunk(std::string_view line, std::vector<std::string>& out);
    [[nodiscard]] bool installSource(std::string_view arg);
    [[nodiscard]] bool installFirmware(std::string_view arg);

    TransferMode mode_ = TransferMode::None;
    std::vector<uint8_t> sourceStaging_;
    std::array<bool, kSourceBlocks> sourceReceived_{};
    std::vector<uint8_t> firmwareStaging_;  // blocks 0 .. n-1, whole
    std::vector<uint8_t> program_;
    std::vector<uint8_t> firmware_;
    int programInstalls_ = 0;
    int firmwareInstalls_ = 0;
};

}  // namespace tarvolink::link

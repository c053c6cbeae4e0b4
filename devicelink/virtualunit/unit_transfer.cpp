/*
 * Runs the unit's two upload paths over text lines. A "^FW,BASIC_SOURCE_<vv>" announcement
 * switches to Source mode and clears the program staging; "^^" chunk lines then fill either that
 * staging or a growing firmware buffer, started by block 0. "AT+SOURCE=" or "AT+FWUPGRADE=" ends
 * the matching mode and copies the staging into the installed image only when every block up to
 * the named last one is held. mode_ ties the steps together and is reset by a failed announcement,
 * by either closing command in its own mode, or by drop().
 */
#include "devicelink/virtualunit/unit_transfer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "devicelink/core/chunk_line.h"
#include "devicelink/virtualunit/unit_text.h"

namespace tarvolink::link {

using namespace unittext;

namespace {

// Product words a firmware image may name itself with.
constexpr std::string_view kProductWords[] = {"Tarvolink", "KipuII"};

// One field of a header text: up to the next comma, CR, LF or NUL, without
// surrounding double quotes.
std::string_view headerField(std::string_view& text)
{
    // Stops at a NUL as well, since the header is read from raw image bytes that may be
    // zero-padded.
    size_t end = 0;
    while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n' && text[end] != '\0')
        ++end;
    std::string_view field = text.substr(0, end);
    // Consumes the field and its comma; without a following comma the rest is dropped, so a second
    // call returns an empty field.
    text = end < text.size() && text[end] == ',' ? text.substr(end + 1) : std::string_view{};
    // Only a pair of quotes at both ends is removed.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return field;
}

}  // namespace

UnitTransfers::UnitTransfers() : program_(kImageBytes, 0) {}

UnitTransfers::Step UnitTransfers::answer(std::string_view line, int protocolVersion, std::vector<std::string>& out)
{
    // Chunks are checked first because "^^" and "^FW," share the leading '^' but differ in the
    // second character.
    if (line.starts_with(kChunkPrefix)) {
        takeChunk(line, out);
    } else if (line.starts_with(kAnnouncementPrefix)) {
        announce(line, protocolVersion, out);
    } else if (line.starts_with(kSourceEndPrefix)) {
        if (installSource(line.substr(kSourceEndPrefix.size())))
            return Step::ProgramInstalled;
        // A failed closing command answers ERROR, whereas a successful one appends nothing and
        // lets the caller reply.
        out.emplace_back(kError);
    } else if (line.starts_with(kFirmwareEndPrefix)) {
        if (installFirmware(line.substr(kFirmwareEndPrefix.size())))
            return Step::FirmwareInstalled;
        out.emplace_back(kError);
    } else {
        return Step::NotMine;
    }
    return Step::Answered;
}

void UnitTransfers::announce(std::string_view line, int protocolVersion, std::vector<std::string>& out)
{
    constexpr std::string_view kPrefix = "^FW,BASIC_SOURCE_";
    int version = -1;
    if (line.starts_with(kPrefix)) {
        const std::string_view digits = line.substr(kPrefix.size());
        // Version digits are hexadecimal: "^FW,BASIC_SOURCE_1A" gives 26.
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version, 16);
        // One or two hex digits, nothing after them; anything else leaves version at -1.
        if (digits.empty() || digits.size() > 2 || ec != std::errc() || ptr != digits.data() + digits.size())
            version = -1;
    }
    // Any refused announcement, including other "^FW," lines, also ends a transfer in progress.
    if (version < 0 || version != protocolVersion) {
        mode_ = TransferMode::None;
        out.emplace_back(kError);
        return;
    }
    mode_ = TransferMode::Source;
    // A fresh announcement discards blocks from an earlier, unfinished source transfer.
    sourceStaging_.assign(kImageBytes, 0);
    sourceReceived_.fill(false);
    out.emplace_back(kOk);
}

void UnitTransfers::takeChunk(std::string_view line, std::vector<std::string>& out)
{
    ChunkLine chunk;
    // A malformed chunk or a bad CRC answers ERROR and changes no state.
    if (!parseChunkLine(line, chunk) || !chunk.crcMatches) {
        out.emplace_back(kError);
        return;
    }
    // Source blocks are numbered from 0x240, one per 256-byte slice of the image; outside Source
    // mode, or outside that range, the chunk goes on to the firmware path below.
    if (mode_ == TransferMode::Source && chunk.block >= kFirstSourceBlock &&
        chunk.block < kFirstSourceBlock + kSourceBlocks) {
        const size_t index = chunk.block - kFirstSourceBlock;
        std::memcpy(sourceStaging_.data() + index * kChunkDataBytes, chunk.data, kChunkDataBytes);
        sourceReceived_[index] = true;
        out.emplace_back(kOk);
        return;
    }
    // Anything else is a firmware block: block 0 starts a new image, later
    // blocks extend it in order; a block already held may be sent again.
    if (chunk.block == 0) {
        // Block 0 switches to Firmware mode even during a source transfer, which abandons that
        // transfer.
        mode_ = TransferMode::Firmware;
        firmwareStaging_.clear();
    }
    const size_t held = firmwareStaging_.size() / kChunkDataBytes;
    // A gap is refused: with three blocks held, block 3 is accepted and block 4 is not.
    if (mode_ != TransferMode::Firmware || chunk.block > held || chunk.block >= kMaxFirmwareBlocks) {
        out.emplace_back(kError);
        return;
    }
    if (chunk.block == held)
        firmwareStaging_.resize(firmwareStaging_.size() + kChunkDataBytes);
    std::memcpy(firmwareStaging_.data() + chunk.block * kChunkDataBytes, chunk.data, kChunkDataBytes);
    out.emplace_back(kOk);
}

bool UnitTransfers::installSource(std::string_view arg)
{
    int64_t last = 0;
    bool ok = mode_ == TransferMode::Source && parseInt(arg, last) && last >= kFirstSourceBlock &&
              last < kFirstSourceBlock + kSourceBlocks;
    // Blocks from the first one up to `last` must all have arrived; last = 0x241 needs the first
    // two slices.
    const size_t count = ok ? static_cast<size_t>(last - kFirstSourceBlock + 1) : 0;
    for (size_t i = 0; ok && i < count; ++i)
        ok = sourceReceived_[i];
    // The mode is left alone if a firmware transfer is active, so a stray AT+SOURCE= does not end
    // it.
    if (mode_ == TransferMode::Source)
        mode_ = TransferMode::None;
    if (!ok)
        return false;
    // Only the announced blocks are installed; the rest of the image is zero.
    program_.assign(kImageBytes, 0);
    // Slices after `last` stay zero even if they were received.
    std::memcpy(program_.data(), sourceStaging_.data(), count * kChunkDataBytes);
    ++programInstalls_;
    return true;
}

bool UnitTransfers::installFirmware(std::string_view arg)
{
    int64_t last = 0;
    const size_t held = firmwareStaging_.size() / kChunkDataBytes;
    const bool ok =
        mode_ == TransferMode::Firmware && parseInt(arg, last) && last >= 0 && static_cast<size_t>(last) + 1 == held;
    if (mode_ == TransferMode::Firmware)
        mode_ = TransferMode::None;
    if (!ok)
        return false;
    // Copied, so the staging buffer stays as it was after the install.
    firmware_ = firmwareStaging_;
    ++firmwareInstalls_;
    return true;
}

std::optional<std::string> UnitTransfers::namedFirmwareVersion() const
{
    // Only the first chunk of the image is searched for the header.
    const size_t n = std::min<size_t>(firmware_.size(), kChunkDataBytes);
    std::string_view text(reinterpret_cast<const char*>(firmware_.data()), n);
    const std::string_view product = headerField(text);
    const std::string_view version = headerField(text);
    // The product must equal one of the product words exactly, after quote removal.
    const bool known =
        std::find(std::begin(kProductWords), std::end(kProductWords), product) != std::end(kProductWords);
    // The version must be non-empty printable ASCII; a control or high byte means no version is
    // named.
    const bool printable = std::all_of(version.begin(), version.end(), [](char c) { return c >= 32 && c < 127; });
    if (known && !version.empty() && printable)
        return std::string(version);
    return std::nullopt;
}

}  // namespace tarvolink::link

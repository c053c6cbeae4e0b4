/*
 * Turns the first bytes of an upgrade file into its product and version fields, and decides
 * whether a program accepts them. readUpgradeHeader feeds acceptUpgrade.
 */
#include "upgrade/core/upgrade_header.h"

#include <algorithm>
#include <cstring>

#include "devicelink/core/reply_fields.h"

namespace tarvolink::upgrade {

UpgradeHeader readUpgradeHeader(std::span<const uint8_t> bytes)
{
    // Zero-filled so that a short read still ends at a NUL: if 10 bytes are read, the rest stay
    // zero and strnlen stops at 10.
    char area[kHeaderBytes]{};
    const size_t count = std::min(bytes.size(), kHeaderBytes);
    if (count > 0)
        std::memcpy(area, bytes.data(), count);
    // Up to the first NUL, or all 256 bytes.
    const std::string_view text(area, strnlen(area, kHeaderBytes));
    return {std::string(link::replyField(text, 0)), std::string(link::replyField(text, 1))};
}

bool acceptUpgrade(UpgradeProgram program, const UpgradeHeader& header, std::string_view unitVersion)
{
    if (program == UpgradeProgram::Workbench)
        return header.product == "Tarvolink";
    if (header.product != "KipuII" && header.product != "Tarvolink")
        return false;
    // Only the first characters are compared. A file of "3.1" passes on a unit reporting "3.7",
    // and "2.0" is refused.
    return !header.version.empty() && !unitVersion.empty() && header.version.front() == unitVersion.front();
}

}  // namespace tarvolink::upgrade

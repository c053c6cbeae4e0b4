/*
 * Takes the firmware version from the unit's info reply by cutting the version prefix off the
 * line.
 */
#include "devicelink/core/command_words.h"

namespace tarvolink::link {

std::optional<std::string_view> unitVersionFromReply(std::string_view line) noexcept
{
    if (!line.starts_with(kVersionReplyPrefix))
        return std::nullopt;
    return line.substr(kVersionReplyPrefix.size());
}

}  // namespace tarvolink::link

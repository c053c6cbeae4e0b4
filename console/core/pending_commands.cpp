#include "console/core/pending_commands.h"

#include "devicelink/core/line_dispatch.h"

namespace tarvolink::console {

Acknowledgement acknowledgementOf(std::string_view line) noexcept
{
    // The same rule as the flags', or an answer could raise a flag and take
    // no command off the list, and every later answer would go one astray.
    switch (link::classifyReply(line)) {
    case link::ReplyKind::Ok:
        return Acknowledgement::Ok;
    case link::ReplyKind::Error:
    case link::ReplyKind::ErrorChargeBattery:
        return Acknowledgement::Refused;
    case link::ReplyKind::Other:
        break;
    }
    return Acknowledgement::None;
}

void PendingCommands::sent(std::string_view command, int64_t timeMs)
{
    pending_.push_back({std::string(command), timeMs});
}

std::optional<AnsweredCommand> PendingCommands::take(std::string_view line)
{
    const Acknowledgement ack = acknowledgementOf(line);
    if (ack == Acknowledgement::None || pending_.empty())
        return std::nullopt;
    AnsweredCommand answered{std::move(pending_.front().command), ack == Acknowledgement::Refused};
    pending_.pop_front();
    return answered;
}

void PendingCommands::dropSentBefore(int64_t timeMs)
{
    while (!pending_.empty() && pending_.front().timeMs < timeMs)
        pending_.pop_front();
}

}  // namespace tarvolink::console

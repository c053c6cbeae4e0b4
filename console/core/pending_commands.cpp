#include "console/core/pending_commands.h"

namespace tarvolink::console {

Acknowledgement acknowledgementOf(std::string_view line) noexcept
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line == "OK")
        return Acknowledgement::Ok;
    if (line == "ERROR" || line.starts_with("ERROR "))
        return Acknowledgement::Refused;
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

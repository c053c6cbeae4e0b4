#pragma once
// The commands sent to the unit and not answered yet. The unit ends every
// command's reply with one acknowledgement, "OK" or "ERROR...", in the order
// the commands came, so the oldest pending command is the one answered.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "devicelink/core/link_port.h"

namespace tarvolink::console {

// A command whose answer has not come this long after it became the oldest
// waiting is taken as unanswered: a line's wait and the late-answer grace,
// the rule of the transfers.
inline constexpr int kAnswerLostAfterMs = 1000 + link::kLateAnswerGraceMs;

enum class Acknowledgement { None, Ok, Refused };
// A line the reader's dispatch takes as an acknowledgement (it begins "OK"
// or "ERROR"): Ok or Refused; anything else -> None.
Acknowledgement acknowledgementOf(std::string_view line) noexcept;

struct AnsweredCommand {
    std::string command;
    bool refused = false;
};

class PendingCommands {
public:
    // `timeMs`: any clock that only moves forward.
    void sent(std::string_view command, int64_t timeMs);
    // For an acknowledgement line: the oldest pending command, now answered.
    // Empty for any other line and when nothing is pending.
    std::optional<AnsweredCommand> take(std::string_view line);
    // Forgets commands sent before `timeMs`: their answer was lost.
    void dropSentBefore(int64_t timeMs);
    void clear() { pending_.clear(); }
    size_t size() const { return pending_.size(); }

private:
    struct Entry {
        std::string command;
        int64_t timeMs;
    };
    std::deque<Entry> pending_;
};

}  // namespace tarvolink::console

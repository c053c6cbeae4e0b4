#pragma once
// "Send these commands, then wait until the unit is quiet": the commands go
// out one after another, then a fixed settling wait, then waits in steps
// until the unit has said nothing for a while. Qt-free: the link and the
// clock come in through QuietLink.

#include <span>
#include <string>
#include <string_view>

namespace tarvolink::console {

// What the exchange needs from the link.
class QuietLink {
public:
    virtual ~QuietLink() = default;
    virtual void send(std::string_view line) = 0;
    // Milliseconds since the unit's last line.
    [[nodiscard]] virtual int quietMs() const = 0;
    // Lets `ms` pass while the unit's lines are taken (no spinning).
    virtual void wait(int ms) = 0;
};

struct QuietRule {
    int settleMs = 1000;  // waited once after the last command
    int quietMs = 250;    // this long without a line ends the exchange
    int stepMs = 250;     // each further wait
    int maxWaitMs = -1;   // gives up after this much waiting; -1: never
};

enum class QuietOutcome { Quiet, GaveUp };

[[nodiscard]] QuietOutcome sendThenAwaitQuiet(QuietLink& link, std::span<const std::string> commands,
                                              const QuietRule& rule = {});

}  // namespace tarvolink::console

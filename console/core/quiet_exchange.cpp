/*
 * Sends every command in turn, waits settleMs once, then waits stepMs at a time until the unit has
 * been silent quietMs or the waiting reaches maxWaitMs.
 */
#include "console/core/quiet_exchange.h"

namespace tarvolink::console {

QuietOutcome sendThenAwaitQuiet(QuietLink& link, std::span<const std::string> commands, const QuietRule& rule)
{
    for (const std::string& command : commands)
        link.send(command);
    link.wait(rule.settleMs);
    int waited = rule.settleMs;
    while (link.quietMs() < rule.quietMs) {
        if (rule.maxWaitMs >= 0 && waited >= rule.maxWaitMs)
            return QuietOutcome::GaveUp;
        link.wait(rule.stepMs);
        waited += rule.stepMs;
    }
    return QuietOutcome::Quiet;
}

}  // namespace tarvolink::console

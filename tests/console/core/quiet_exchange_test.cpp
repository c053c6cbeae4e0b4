// Sending commands and waiting for the unit to fall quiet, on a fake clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/quiet_exchange.h"

namespace tarvolink::console {
namespace {

// A unit that speaks at the given times; waiting moves the clock.
class FakeUnit : public QuietLink {
public:
    // Each time in the list is when the unit sends a line; no text is kept, because only the time
    // since the last line matters.
    explicit FakeUnit(std::vector<int> linesAtMs) : linesAtMs_(std::move(linesAtMs)) {}

    void send(std::string_view line) override { log.push_back("-> " + std::string(line)); }
    int quietMs() const override
    {
        // Before any line, the last line counts as far in the past, so a silent unit is quiet
        // enough at once.
        int last = -1'000'000;
        for (const int at : linesAtMs_)
            if (at <= nowMs)
                last = at;
        return nowMs - last;
    }
    // Waiting only logs the wait and advances the fake clock, so no test actually sleeps.
    void wait(int ms) override
    {
        log.push_back("wait " + std::to_string(ms));
        nowMs += ms;
    }

    int nowMs = 0;
    std::vector<std::string> log;

private:
    std::vector<int> linesAtMs_;
};

std::vector<int> every100MsUntil(int endMs)
{
    std::vector<int> times;
    for (int at = 0; at <= endMs; at += 100)
        times.push_back(at);
    return times;
}

TEST(QuietExchange, CommandsGoOutBeforeAnyWait)
{
    FakeUnit unit({});
    const std::vector<std::string> commands = {"AT+LOWPOWER=1", "AT+LOWPOWER?"};
    // Both commands are logged before the single 1000 ms settling wait.
    EXPECT_EQ(sendThenAwaitQuiet(unit, commands), QuietOutcome::Quiet);
    EXPECT_EQ(unit.log, (std::vector<std::string>{"-> AT+LOWPOWER=1", "-> AT+LOWPOWER?", "wait 1000"}));
}

TEST(QuietExchange, EndsOnceTheUnitHasBeenQuietLongEnough)
{
    const struct {
        const char* name;
        std::vector<int> linesAtMs;
        int endsAtMs;
    } cases[] = {
        {"silent unit: the settling wait only", {}, 1000},
        {"answers within the settling wait, quiet since", {100, 300, 700}, 1000},
        {"last line 100 ms before the settling wait ends", {900}, 1250},
        {"exactly the quiet time", {750}, 1000},
        {"talks until 1.6 s", every100MsUntil(1600), 2000},
    };
    // The expected end times fit a 1000 ms settling wait followed by 250 ms waits until the unit
    // has been quiet for at least 250 ms. A line at 750 leaves exactly 250 ms of quiet at 1000,
    // which ends there. A line at 900 leaves only 100 ms at 1000, so one more wait ends at 1250.
    for (const auto& c : cases) {
        FakeUnit unit(c.linesAtMs);
        EXPECT_EQ(sendThenAwaitQuiet(unit, std::vector<std::string>{"AT+TRACK?"}), QuietOutcome::Quiet) << c.name;
        EXPECT_EQ(unit.nowMs, c.endsAtMs) << c.name;
    }
}

TEST(QuietExchange, AChattyUnitIsGivenUpOnlyWithALimit)
{
    FakeUnit limited(every100MsUntil(60'000));
    QuietRule rule;
    // With a 2000 ms limit, a unit talking every 100 ms is given up on when the clock reaches the
    // limit.
    rule.maxWaitMs = 2000;
    EXPECT_EQ(sendThenAwaitQuiet(limited, {}, rule), QuietOutcome::GaveUp);
    EXPECT_EQ(limited.nowMs, 2000);

    FakeUnit unlimited(every100MsUntil(5000));
    // Without a limit, the wait goes past the unit's last line at 5000 until it has 250 ms of
    // quiet, at 5250.
    EXPECT_EQ(sendThenAwaitQuiet(unlimited, {}), QuietOutcome::Quiet);
    EXPECT_EQ(unlimited.nowMs, 5250);
}

}  // namespace
}  // namespace tarvolink::console

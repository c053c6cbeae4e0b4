#pragma once
// What the engine needs from its surroundings. Every hook has a harmless
// default so a bare host runs scripts silently (tests, fuzzing, benchmarks).

#include <cstdint>
#include <ctime>
#include <string_view>

namespace tarvolink::engine {

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // One whole line of debug output (command output, error reports). The
    // view is only valid during the call.
    virtual void appendDebugLine(std::string_view line) { (void)line; }
    // WAIT: the count is unbounded (a negative script value arrives as about
    // 49 days); limiting or interrupting the wait is the host's job.
    virtual void waitMs(uint32_t ms) { (void)ms; }
    // Called by every error report before its lines are written.
    virtual void stopDebugging() {}
    // LED picture: 0 off, 1 green, 2 red; called only when the state changes.
    virtual void showLed(int state) { (void)state; }
    // Seed for RANDOMIZE.
    virtual uint32_t currentTimeSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
};

}  // namespace tarvolink::engine

#pragma once
// What the engine needs from its surroundings. Every hook has a harmless
// default so a bare host runs scripts silently (tests, fuzzing, benchmarks).

#include <cstdint>
#include <ctime>
#include <string_view>

namespace tarvolink::engine {

// What a script does to the world outside the unit.
enum class OutsideAction { Sms, Call, UssdReply, Web, AccelCalibrate };

// The simulated unit's answers, which the default hooks give.
inline constexpr std::string_view kSimulatedDeviceId = "000000000000000";
inline constexpr float kSimulatedDistance = 12345.678f;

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
    // Called by every error report after its lines: the section, the line the
    // report names and the line the fault is on (0-based lines of the
    // section's program text). The two differ when the fault was only noticed
    // on a later line: a newline ends an incomplete statement ("#3C = (1"
    // reports the next line), or a missing value fails a later IF.
    virtual void errorReported(int section, int reportedLine, int faultLine)
    {
        (void)section, (void)reportedLine, (void)faultLine;
    }
    // LED picture: 0 off, 1 green, 2 red; called only when the state changes.
    virtual void showLed(int state) { (void)state; }
    // Seed for RANDOMIZE.
    virtual uint32_t currentTimeSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

    // SENDSMS, MAKECALL, REPLYUSSD, CONNECTWEB/SENDDATA, ACCELCALIBRATE.
    // `line` is the simulated unit's debug line for it ("SMS to: 0820000000,
    // Hello"); `first` and `second` are the texts as sent (number and
    // message; the one text; empty). Views are valid during the call only.
    virtual void outsideAction(OutsideAction action, std::string_view line, std::string_view first,
                               std::string_view second)
    {
        (void)action, (void)first, (void)second;
        appendDebugLine(line);
    }
    // DEVICEID's text (at most 159 characters are used) and the device
    // number SENDDATA sends.
    virtual std::string_view deviceId() { return kSimulatedDeviceId; }
    virtual uint32_t deviceNumber() { return 0; }
    // DISTANCEFROM: how far the unit is from (latitude, longitude).
    virtual float distanceFrom(float latitude, float longitude)
    {
        (void)latitude, (void)longitude;
        return kSimulatedDistance;
    }
};

}  // namespace tarvolink::engine

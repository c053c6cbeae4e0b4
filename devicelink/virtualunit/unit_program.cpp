/*
 * Runs an installed program image on the engine for the simulated unit. Host turns the engine's
 * calls for debug lines, LED states, outside actions, the device ID and distance back into
 * UnitProgram calls. Each entry point sets its input variables, refreshes the sensors through the
 * callback and runs one section. start loads the image, runs STARTUP and schedules the first
 * TIMER, and runUntil runs each TIMER that has come due. say emits lines only while debug is on
 * and a sink is set, prefixed with '~'.
 */
#include "devicelink/virtualunit/unit_program.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/system_variables.h"

namespace tarvolink::link {

namespace {

// The upper clamp for the program's timer interval.
constexpr double kMaxTimerMs = 1e9;  // about eleven days
constexpr double kEarthRadiusMetres = 6371000.0;

// The device number SENDDATA sends: the low 32 bits of the ID read as a
// decimal number (0 when it holds anything but digits).
uint32_t deviceNumberOf(std::string_view id)
{
    // Examples: "42" gives 42, "12a" gives 0 and an empty ID gives 0. A value too large for 64
    // bits wraps.
    uint64_t value = 0;
    for (char c : id) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

class UnitProgram::Host final : public engine::EngineHost {
public:
    Host(UnitProgram& program, std::string deviceId)
        : program_(program), deviceId_(std::move(deviceId)), deviceNumber_(deviceNumberOf(deviceId_))
    {}

    void appendDebugLine(std::string_view line) override { program_.say(line); }
    // The unit's time is not held up by a WAIT: the run goes on at once.
    void waitMs(uint32_t) override {}
    void showLed(int state) override
    {
        static constexpr std::string_view kStates[] = {"LED off", "LED green", "LED red"};
        // States outside 0 to 2 say nothing.
        if (state >= 0 && state <= 2)
            program_.say(kStates[state]);
    }
    void outsideAction(engine::OutsideAction action, std::string_view line, std::string_view first,
                       std::string_view second) override
    {
        auto& log = program_.actions_;
        // The log keeps at most kActionLogSize entries and drops the oldest first.
        if (log.size() == kActionLogSize)
            log.erase(log.begin());
        log.push_back({action, std::string(first), std::string(second)});
        program_.say(line);
    }
    std::string_view deviceId() override { return deviceId_; }
    uint32_t deviceNumber() override { return deviceNumber_; }
    // Great-circle distance in metres from the unit's GPS position.
    float distanceFrom(float latitude, float longitude) override
    {
        const double r = std::numbers::pi / 180.0;
        // Variables 28 and 29 are read as the latitude and longitude, in degrees, for the
        // haversine formula.
        const double lat1 = program_.vars_.number(28) * r, lon1 = program_.vars_.number(29) * r;
        const double lat2 = latitude * r, lon2 = longitude * r;
        const double a = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                         std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lon2 - lon1) / 2), 2);
        // Clamping a keeps asin defined when rounding pushes it slightly outside [0, 1]. A
        // non-finite result is reported as 0.
        const double d = 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
        return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
    }

private:
    UnitProgram& program_;
    std::string deviceId_;
    uint32_t deviceNumber_;
};

// The host keeps a reference back to this program, which is how the engine's callbacks reach say()
// and actions_.
UnitProgram::UnitProgram(std::string deviceId, SensorFill sensors)
    : sensors_(std::move(sensors)),
      host_(std::make_unique<Host>(*this, std::move(deviceId))),
      engine_(image_, vars_, flash_, *host_)
{}

UnitProgram::~UnitProgram() = default;

void UnitProgram::say(std::string_view line)
{
    // Without debug or a sink, the line is dropped.
    if (!debug_ || !sink_)
        return;
    std::string text;
    text.reserve(line.size() + 1);
    text += '~';
    text += line;
    sink_(text);
}

int64_t UnitProgram::timerIntervalMs() const
{
    const double v = vars_.number(engine::TIMER_INTERVAL);
    // The negated test also catches NaN, so NaN or anything below the minimum gives kMinTimerMs.
    if (!(v >= static_cast<double>(kMinTimerMs)))
        return kMinTimerMs;
    return static_cast<int64_t>(std::min(v, kMaxTimerMs));
}

void UnitProgram::runSection(int section, int64_t uptimeMs)
{
    // Sensors are refreshed first so the section reads values for its own moment.
    if (sensors_)
        sensors_(vars_, uptimeMs);
    (void)engine_.runSection(section);  // a failed run is counted in PROGRAM_ERRORS
    ++sectionRuns_;
}

void UnitProgram::start(const std::vector<uint8_t>& image, int64_t uptimeMs)
{
    // Zero-filled first, so a shorter image leaves a zero tail; a longer one is cut to fit.
    image_.bytes.fill(0);
    std::memcpy(image_.bytes.data(), image.data(), std::min(image.size(), image_.bytes.size()));
    engine_.prepareProgramStart();
    runSection(engine::STARTUP, uptimeMs);
    // The interval is read after STARTUP, so a value the STARTUP sets applies to the first timer.
    nextTimerMs_ = uptimeMs + timerIntervalMs();
}

void UnitProgram::runUntil(int64_t uptimeMs)
{
    int runs = 0;
    // Each TIMER run is stamped with its own due time. With interval 1000, next due 1000 and
    // runUntil(3500), runs happen at 1000, 2000 and 3000, and the next is due at 4000.
    while (nextTimerMs_ <= uptimeMs) {
        // After kMaxCatchUpRuns runs, the missed runs are skipped and the next is scheduled one
        // interval after uptimeMs.
        if (runs++ == kMaxCatchUpRuns) {
            nextTimerMs_ = uptimeMs + timerIntervalMs();
            break;
        }
        const int64_t due = nextTimerMs_;
        runSection(engine::TIMER, due);
        // The interval is re-read after each run, so a change the program makes takes effect from
        // the next timer.
        nextTimerMs_ = due + timerIntervalMs();
    }
}

void UnitProgram::incomingCall(std::string_view number, int64_t uptimeMs)
{
    vars_.setString(engine::INCOMING_NUMBER, number);
    runSection(engine::CALL, uptimeMs);
}

void UnitProgram::incomingSms(std::string_view number, std::string_view message, int64_t uptimeMs)
{
    vars_.setString(engine::SMS_NUMBER, number);
    vars_.setString(engine::SMS_MESSAGE, message);
    runSection(engine::SMS, uptimeMs);
}

void UnitProgram::incomingUssd(std::string_view text, int64_t uptimeMs)
{
    vars_.setString(engine::INCOMING_USSD, text);
    runSection(engine::USSD, uptimeMs);
}

void UnitProgram::incomingGprs(std::string_view text, int64_t uptimeMs)
{
    vars_.setString(engine::INCOMING_GPRS, text);
    runSection(engine::GPRS, uptimeMs);
}

void UnitProgram::movement(double strength, int64_t uptimeMs)
{
    // Split the strength over the three axes, as the workbench's shake does.
    const int a = engine_.nextRandom() % 30;
    // e lies in [0, 29 - a], so Z always gets at least 1/30. Strength 30 with a = 10 and e = 5
    // gives X 10, Y 5 and Z 15.
    const int e = engine_.nextRandom() % (30 - a);
    vars_.setNumber(engine::ACC_X, static_cast<float>(strength * a / 30));
    vars_.setNumber(engine::ACC_Y, static_cast<float>(strength * e / 30));
    vars_.setNumber(engine::ACC_Z, static_cast<float>(strength * (30 - a - e) / 30));
    // The axes are set regardless; MOVEMENT runs only when the strength is strictly above the
    // threshold.
    if (strength > vars_.number(engine::ACC_THRESHOLD))
        runSection(engine::MOVEMENT, uptimeMs);
}

const engine::VariableStore& UnitProgram::variablesAt(int64_t uptimeMs)
{
    if (sensors_)
        sensors_(vars_, uptimeMs);
    return vars_;
}

int UnitProgram::ledState() const
{
    return engine_.shownLed();
}

}  // namespace tarvolink::link

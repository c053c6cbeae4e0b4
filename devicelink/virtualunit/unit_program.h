#pragma once
// The virtual unit's on-board interpreter: the installed program image run by
// its own engine instance on the unit's own clock. STARTUP at every program
// start (an installed image, a power-up), TIMER each TIMER_INTERVAL of
// uptime, the other sections when something happens to the unit. No threads:
// the owner moves the clock forward (runUntil) and collects what the program
// says.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_host.h"
#include "engine/flash_store.h"
#include "engine/program_image.h"
#include "engine/variable_store.h"

namespace tarvolink::link {

// One action of the program on the outside world, as the unit performs it.
struct ProgramAction {
    engine::OutsideAction kind;
    std::string first;   // number, or the text
    std::string second;  // message (SMS)
    friend bool operator==(const ProgramAction&, const ProgramAction&) = default;
};

class UnitProgram {
public:
    // Smallest TIMER period the unit keeps (a smaller or absurd
    // TIMER_INTERVAL runs TIMER this often).
    static constexpr int64_t kMinTimerMs = 10;
    // TIMER runs caught up in one go at most; a longer gap is skipped.
    static constexpr int kMaxCatchUpRuns = 10000;
    // Actions kept for actions(), the most recent ones.
    static constexpr size_t kActionLogSize = 1000;

    // Fills the sensor slots (GPS_*, VOLT_*, RTC_* ...) for a moment of uptime.
    using SensorFill = std::function<void(engine::VariableStore&, int64_t uptimeMs)>;

    UnitProgram(std::string deviceId, SensorFill sensors);
    ~UnitProgram();
    UnitProgram(const UnitProgram&) = delete;
    UnitProgram& operator=(const UnitProgram&) = delete;

    // Lines of debug output ("~" + line) go to `sink` while debug output is on.
    void setDebugSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
    void setDebug(bool on) { debug_ = on; }

    // Program start with `image` (16384 bytes or fewer, zero-filled) at
    // `uptimeMs`: defaults, sensors, STARTUP; TIMER is due one interval later.
    void start(const std::vector<uint8_t>& image, int64_t uptimeMs);
    // Runs every TIMER due up to `uptimeMs`, each with the sensors of its
    // moment.
    void runUntil(int64_t uptimeMs);
    // Uptime at which TIMER runs next.
    int64_t nextTimerMs() const { return nextTimerMs_; }

    // Incoming call, SMS, USSD answer, GPRS data: sets the system string(s)
    // and runs the section. A movement: ACC_X/Y/Z split the strength; MOVEMENT
    // runs when it is above ACC_THRESHOLD.
    void incomingCall(std::string_view number, int64_t uptimeMs);
    void incomingSms(std::string_view number, std::string_view message, int64_t uptimeMs);
    void incomingUssd(std::string_view text, int64_t uptimeMs);
    void incomingGprs(std::string_view text, int64_t uptimeMs);
    void movement(double strength, int64_t uptimeMs);

    // The store as the program left it, sensors refreshed for `uptimeMs`.
    const engine::VariableStore& variablesAt(int64_t uptimeMs);
    const engine::VariableStore& variables() const { return vars_; }
    engine::VariableStore& variables() { return vars_; }
    const std::vector<ProgramAction>& actions() const { return actions_; }
    int sectionRuns() const { return sectionRuns_; }
    int ledState() const;

private:
    class Host;
    void runSection(int section, int64_t uptimeMs);
    void say(std::string_view line);
    int64_t timerIntervalMs() const;

    std::function<void(std::string_view)> sink_;
    bool debug_ = false;
    SensorFill sensors_;
    std::unique_ptr<Host> host_;
    engine::ProgramImage image_;
    engine::VariableStore vars_;
    engine::FlashStore flash_;
    engine::Engine engine_;
    int64_t nextTimerMs_ = 0;
    int sectionRuns_ = 0;
    std::vector<ProgramAction> actions_;
};

}  // namespace tarvolink::link

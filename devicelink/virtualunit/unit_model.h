#pragma once
// The behaviour of the stand-in unit: one command line in, its reply lines
// out. No threads and no clock of its own: the caller passes the uptime, so
// every answer is reproducible. Faults and delivery live in VirtualUnit.
//
// Two clocks: the uptime (since the unit last booted) and the scene time
// (since the model was made), on which a scenario runs. A restart or a
// power-up starts the uptime again; the scene time runs on.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/scenario.h"
#include "devicelink/virtualunit/unit_program.h"
#include "devicelink/virtualunit/unit_settings.h"
#include "devicelink/virtualunit/unit_status.h"
#include "devicelink/virtualunit/unit_transfer.h"
#include "devicelink/virtualunit/unit_trips.h"

namespace tarvolink::link {

class UnitModel {
public:
    static constexpr int kProtocolVersion = 6;
    static constexpr size_t kImageBytes = UnitTransfers::kImageBytes;
    static constexpr uint32_t kFirstSourceBlock = UnitTransfers::kFirstSourceBlock;
    static constexpr uint32_t kSourceBlocks = UnitTransfers::kSourceBlocks;
    static constexpr uint32_t kMaxFirmwareBlocks = UnitTransfers::kMaxFirmwareBlocks;
    static constexpr int kStringSlots = kReadoutStringSlots;

    // secondOfDayAtStart: clock time of day when the uptime was 0 (seconds).
    // Lines the program may say between two looks; the rest is dropped.
    static constexpr size_t kMaxSaidLines = 10000;
    // Scenario events applied in one step at most (all of one moment run together).
    static constexpr size_t kMaxEventsPerStep = 10000;

    explicit UnitModel(std::string firmwareVersion = "3.05", std::string deviceId = "358811047623914",
                       int64_t secondOfDayAtStart = 8 * 3600);
    ~UnitModel();
    UnitModel(const UnitModel&) = delete;
    UnitModel& operator=(const UnitModel&) = delete;

    // Handles one command line (without its CR) received at `uptime` and
    // appends the reply lines, without terminators. Returns true when the
    // line asks for a restart of the uptime (AT+RESET).
    bool handle(std::string_view line, std::chrono::milliseconds uptime, std::vector<std::string>& out);

    // A restart: drops what only lives in RAM (debug output, a transfer in
    // progress, the outputs); settings, trips and images stay, and the
    // installed program starts again at uptime 0.
    void restart();
    // A power-up at scene time `sceneTime` (the uptime starts from 0 there).
    void powerUp(std::chrono::milliseconds sceneTime);

    // The world around the unit; null: the built-in drive. Set before use.
    void setScenario(std::shared_ptr<const Scenario> scenario);
    // Moves the unit's time on to `uptime`: scenario events that are due and
    // the program's TIMER runs. Appends what the unit says unasked ("say"
    // lines, and the program's "~" lines while debug output is on).
    void advance(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    // The uptime at which advance() has something to do next.
    std::optional<std::chrono::milliseconds> nextWake() const;

    UnitSnapshot snapshot(std::chrono::milliseconds uptime) const;
    std::string statsLine(std::chrono::milliseconds uptime) const;
    std::string debugLine(std::chrono::milliseconds uptime) const;

    void setProtocolVersion(int version) { protocolVersion_ = version; }
    int protocolVersion() const { return protocolVersion_; }
    bool debugOutput() const { return debug_; }

    const UnitSettings& settings() const { return settings_; }
    const UnitOutputs& outputs() const { return outputs_; }
    const std::vector<UnitTrip>& trips() const { return trips_; }
    const std::string& firmwareVersion() const { return firmwareVersion_; }
    const std::string& deviceId() const { return deviceId_; }
    // The installed program's run: its variables, actions and section runs.
    const UnitProgram& program() const { return *script_; }
    void setTrips(std::vector<UnitTrip> trips) { trips_ = std::move(trips); }

    // The program image installed by the last accepted AT+SOURCE= (all zero
    // until then), and how many were accepted.
    const std::vector<uint8_t>& programImage() const { return transfers_.programImage(); }
    int programInstalls() const { return transfers_.programInstalls(); }
    // The bytes of the last accepted AT+FWUPGRADE= (whole blocks, padding
    // included), and how many were accepted.
    const std::vector<uint8_t>& firmwareImage() const { return transfers_.firmwareImage(); }
    int firmwareInstalls() const { return transfers_.firmwareInstalls(); }
    TransferMode transferMode() const { return transfers_.mode(); }

    int resets() const { return resets_; }
    int factoryResets() const { return factoryResets_; }

private:
    enum class Reply { Answered, Restarted };
    using Answer = Reply (UnitModel::*)(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    struct Command {
        std::string_view line;
        Answer answer;
    };
    // The unit's own commands, matched by the whole line.
    static const Command kCommands[];

    Reply answerAttention(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerIdentity(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerStats(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerReadout(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerReset(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerFactory(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerDebugOn(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    Reply answerDebugOff(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    unittext::Handled answerTransfer(std::string_view line, std::chrono::milliseconds uptime,
                                     std::vector<std::string>& out);
    Reply answerDebug(bool on, std::vector<std::string>& out);
    void apply(const ScenarioEntry& entry, int64_t uptimeMs, std::vector<std::string>& out);
    void startProgram(int64_t uptimeMs);
    void takeSaid(std::vector<std::string>& out);
    int64_t sceneMs(std::chrono::milliseconds uptime) const { return bootSceneMs_ + uptime.count(); }

    std::string firmwareVersion_;
    std::string deviceId_;
    int64_t secondOfDayAtStart_;
    int protocolVersion_ = kProtocolVersion;
    bool debug_ = false;
    UnitSettings settings_;
    UnitOutputs outputs_;
    std::vector<UnitTrip> trips_;

    UnitTransfers transfers_;
    int resets_ = 0;
    int factoryResets_ = 0;

    std::shared_ptr<const Scenario> scenario_;
    int64_t bootSceneMs_ = 0;
    int64_t doneSceneMs_ = -1;  // scenario events applied up to here
    std::vector<std::string> said_;
    std::unique_ptr<UnitProgram> script_;
};

}  // namespace tarvolink::link

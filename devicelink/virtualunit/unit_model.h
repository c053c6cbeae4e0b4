#pragma once
// The behaviour of the stand-in unit: one command line in, its reply lines
// out. No threads and no clock of its own: the caller passes the uptime, so
// every answer is reproducible. Faults and delivery live in VirtualUnit.
//
// Two clocks: the uptime (since the unit last booted) and the scene time
// (since the model was made), on which a scenario runs. A restart or a
// power-up starts the uptime again; the scene time runs on.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/virtualunit/scenario.h"
#include "devicelink/virtualunit/unit_program.h"

namespace tarvolink::link {

// What the unit keeps in its flash between commands.
struct UnitSettings {
    std::array<int32_t, 5> track{21600, 30, 180, 10000, 20};
    int lowPower = 1;
    std::string ussd = "*100#";
    int ussdIntervalHours = 24;
    // Last airtime answer: a ddmmyyhhmm stamp directly followed by its text;
    // empty when none was received.
    std::string ussdReceived = "0112260800Balance 25.40 EUR, valid until 31/12/26";
    std::string apn = "internet";
    std::string apnUser;
    std::string apnPassword;
    int ignition = 1;
    std::string ipHost = "track.example.com";
    int ipPort = 80;
    int ipFlag = 0;
    std::string number;            // AT+NUM
    std::string message;           // AT+MSG
    std::string inputs = "0,0,0";  // AT+IF

    friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

struct UnitOutputs {
    int relay = 0;
    int output = 0;
    int buzzer = 0;
    int supply3v3 = 0;

    friend bool operator==(const UnitOutputs&, const UnitOutputs&) = default;
};

// One trip as the unit stores it; all texts exactly as they go on the line.
struct UnitTrip {
    std::string date;   // dd/mm/yy
    std::string start;  // hh:mm
    std::string end;    // hh:mm
    std::string startLat, startLon, endLat, endLon;
    std::string distanceKm;
    std::string maxSpeedKmh;
    // When set, the record exactly as sent after "+TRIPS," (index first; "*"
    // as the index stands for the trip's place in the list), and the fields
    // above are not used.
    std::string raw = {};
};

// `count` made-up trips around town, indices 0 to count - 1, newest last.
std::vector<UnitTrip> madeUpTrips(int count);

// A handful of trips around one town; several start or end within 100 m of
// one another so that one named place covers them.
std::vector<UnitTrip> sampleTrips();

// The moving state of the unit at one moment of its uptime.
struct UnitSnapshot {
    int64_t uptimeSeconds = 0;
    bool gpsFix = false;
    int fixType = 1;  // 1 none, 3 three-dimensional
    int satellitesSeen = 0;
    int satellitesUsed = 0;
    int hdop = 0;
    double latitude = 0;
    double longitude = 0;
    double headingDeg = 0;
    double speedKmh = 0;
    bool driving = false;
    double tripMetres = 0;
    int64_t secondsSinceMovement = 0;
    int64_t secondsToGprsUpdate = 0;
    int gsmState = 0;
    int gsmQuality = 0;  // 0-31
    double batteryVolts = 0;
    double supplyVolts = 0;
    double modemVolts = 0;
    bool charging = false;
    int64_t secondOfDay = 0;
    bool gpsPower = true;
    std::string tripText;  // empty: from `driving`
    int roaming = 0;
    double usbVolts = 5.0;
    double io1 = 0, io2 = 0;
    int io3 = 0;
    int day = 14, month = 12, year = 26;
};

enum class TransferMode { None, Source, Firmware };

class UnitModel {
public:
    static constexpr int kProtocolVersion = 6;
    static constexpr size_t kImageBytes = 16384;
    static constexpr uint32_t kFirstSourceBlock = 0x240;
    static constexpr uint32_t kSourceBlocks = kImageBytes / 256;
    static constexpr uint32_t kMaxFirmwareBlocks = 16384;  // 4 MiB
    static constexpr int kStringSlots = 30;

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
    // The installed program's run: its variables, actions and section runs.
    const UnitProgram& program() const { return *script_; }
    void setTrips(std::vector<UnitTrip> trips) { trips_ = std::move(trips); }

    // The program image installed by the last accepted AT+SOURCE= (all zero
    // until then), and how many were accepted.
    const std::vector<uint8_t>& programImage() const { return program_; }
    int programInstalls() const { return programInstalls_; }
    // The bytes of the last accepted AT+FWUPGRADE= (whole blocks, padding
    // included), and how many were accepted.
    const std::vector<uint8_t>& firmwareImage() const { return firmware_; }
    int firmwareInstalls() const { return firmwareInstalls_; }
    TransferMode transferMode() const { return mode_; }

    int resets() const { return resets_; }
    int factoryResets() const { return factoryResets_; }

private:
    bool handleSetting(std::string_view line, std::vector<std::string>& out);
    void handleAnnouncement(std::string_view line, std::vector<std::string>& out);
    void handleChunk(std::string_view line, std::vector<std::string>& out);
    void handleSourceEnd(std::string_view arg, int64_t uptimeMs, std::vector<std::string>& out);
    void handleFirmwareEnd(std::string_view arg, std::vector<std::string>& out);
    void appendReadout(std::chrono::milliseconds uptime, std::vector<std::string>& out);
    void fillSensors(engine::VariableStore& vars, int64_t uptimeMs) const;
    void apply(const ScenarioEntry& entry, int64_t uptimeMs, std::vector<std::string>& out);
    void startProgram(int64_t uptimeMs);
    void takeSaid(std::vector<std::string>& out);
    void adoptFirmwareVersion();
    int64_t sceneMs(std::chrono::milliseconds uptime) const { return bootSceneMs_ + uptime.count(); }

    std::string firmwareVersion_;
    std::string deviceId_;
    int64_t secondOfDayAtStart_;
    int protocolVersion_ = kProtocolVersion;
    bool debug_ = false;
    UnitSettings settings_;
    UnitOutputs outputs_;
    std::vector<UnitTrip> trips_;

    TransferMode mode_ = TransferMode::None;
    std::vector<uint8_t> sourceStaging_;
    std::array<bool, kSourceBlocks> sourceReceived_{};
    std::vector<uint8_t> firmwareStaging_;  // blocks 0 .. n-1, whole
    std::vector<uint8_t> program_;
    std::vector<uint8_t> firmware_;
    int programInstalls_ = 0;
    int firmwareInstalls_ = 0;
    int resets_ = 0;
    int factoryResets_ = 0;

    std::shared_ptr<const Scenario> scenario_;
    int64_t bootSceneMs_ = 0;
    int64_t doneSceneMs_ = -1;  // scenario events applied up to here
    std::vector<std::string> said_;
    std::unique_ptr<UnitProgram> script_;
};

}  // namespace tarvolink::link

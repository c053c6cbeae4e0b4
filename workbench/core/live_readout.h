#pragma once
// The connected unit's variables: the workbench polls with "?" and the unit
// answers with "+?v" (system variables), "+?uv" (the first 100 user
// variables) and "+?s" (one string per line). This reads those lines into
// the variable store and keeps the banner state and the unit's script
// protocol version. Any bytes are accepted: a cut, overlong or malformed
// line never writes outside the store.

#include <cstdint>
#include <string_view>

#include "engine/variable_store.h"
#include "workbench/core/code_download.h"  // kScriptProtocolVersion

namespace tarvolink::workbench {

inline constexpr std::string_view kPollCommand = "?";

inline constexpr std::string_view kBannerNormal = "Hardware connected, showing values from hardware";
inline constexpr std::string_view kBannerFirmwareTooOld = "Error: Tracker firmware too old, please upgrade Firmware!";
inline constexpr std::string_view kBannerSoftwareOutdated =
    "Error: Software outdated, please download latest Windows software!";
inline constexpr std::string_view kBannerProgramErrors = "Warning - Errors detected, verify program!";

enum class BannerColour { Normal, Error };

struct Banner {
    std::string_view text = kBannerNormal;
    BannerColour colour = BannerColour::Normal;
};

enum class ReadoutLine {
    Ignored,          // empty, starts with a control byte, or no readout reply
    SystemVariables,  // "+?v" with the right version
    UserVariables,    // "+?uv" with the right version
    String,           // "+?s" with the right version and a slot index 0..29
    WrongVersion,     // a readout reply whose version is not ours
    BadStringIndex,   // "+?s" whose index is missing or outside 0..29: nothing written
};

// A field read by the value rule: empty or not starting with a number gives
// 0; otherwise optional blanks and sign, digits, optional point and
// fraction, optional exponent, as far as they go. False when the number is
// outside the single-precision range (the slot keeps its value then).
[[nodiscard]] bool readReplyValue(std::string_view field, float& value);

class LiveReadout {
public:
    explicit LiveReadout(engine::VariableStore& store) : store_(store) {}

    // One received line as the link hands it on (link::handedOn, which also
    // decides the quiet time); any other line is Ignored by its prefix alone.
    ReadoutLine handleLine(std::string_view line);

    // 0 until the first readout reply; kept across disconnections.
    int32_t version() const { return version_; }
    bool versionMatches() const { return version_ == kScriptProtocolVersion; }
    const Banner& banner() const { return banner_; }

    // The banner a fresh connection starts with.
    void resetBanner() { banner_ = Banner{}; }

private:
    ReadoutLine systemVariables(std::string_view line);
    ReadoutLine userVariables(std::string_view line);
    ReadoutLine stringVariable(std::string_view line);
    bool readVersion(std::string_view line);

    engine::VariableStore& store_;
    int32_t version_ = 0;
    Banner banner_;
};

}  // namespace tarvolink::workbench

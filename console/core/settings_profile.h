#pragma once
// Settings profiles: every setting the console writes to a unit, as an INI
// text a person can read and edit. Each key has a "# ..." comment above it
// saying what it is and which values it takes. Reading keeps every line
// (comments, unknown keys, lines that are no setting) so a profile written
// back is the text that was read; what is odd about it is reported per line.
// Values go through the Settings tab's own checks (unit_settings.h) and
// become the Save commands for the settings that differ from the unit's.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/unit_settings.h"

namespace tarvolink::console {

enum class ProfileKey {
    StationaryMinutes,
    TrackValue1,
    TrackValue2,
    TrackValue4,
    TrackValue5,
    LowPower,
    Ignition,
    Ussd,
    UssdInterval,
    Apn,
    ApnUser,
    ApnPassword,
    ServerHost,
    ServerPort,
    ServerFlag,
};
inline constexpr size_t kProfileKeyCount = 15;

struct ProfileKeyInfo {
    ProfileKey key;
    std::string_view section;  // "[Trip]" without brackets
    std::string_view name;     // unique over all sections
    SettingKind writtenBy;     // the command that carries it
    std::string_view comment;  // the "# ..." lines above it, without "# "
};
// Every key, in file order.
extern const std::array<ProfileKeyInfo, kProfileKeyCount> kProfileKeys;
const ProfileKeyInfo& profileKeyInfo(ProfileKey key) noexcept;

// A value per key as the profile writes it ("5", "yes", "*100#"); empty for
// a key not given (or not reported by the unit).
using ProfileValues = std::array<std::optional<std::string>, kProfileKeyCount>;

inline std::optional<std::string>& valueOf(ProfileValues& values, ProfileKey key)
{
    return values[static_cast<size_t>(key)];
}
inline const std::optional<std::string>& valueOf(const ProfileValues& values, ProfileKey key)
{
    return values[static_cast<size_t>(key)];
}

// Something about one line of a profile. A refusal (a bad value, a key given
// twice) stops the profile from being applied; a note (an unknown key or
// section, a line that is no "key = value") does not.
struct ProfileProblem {
    size_t line = 0;  // 1-based
    std::string key;  // as written; empty for a line without a key
    std::string reason;
    bool refuses = false;
    friend bool operator==(const ProfileProblem&, const ProfileProblem&) = default;
};

struct SettingsProfile {
    std::vector<std::string> lines;  // every line as read, without its line end
    bool byteOrderMark = false;
    bool crlf = false;         // lines end in CR LF (as the first line does)
    bool finalLineEnd = true;  // the last line has a line end
    ProfileValues values;      // the checked values of the keys given
    std::vector<ProfileProblem> problems;
    friend bool operator==(const SettingsProfile&, const SettingsProfile&) = default;
};

// Lines: "[Section]", "key = value" (blanks around both are dropped; a value
// in double quotes keeps its blanks), "#" or ";" comments, blank lines. A
// "#" inside a value belongs to it ("*100#"). Section and key names are
// compared without letter case; a key before any section counts by its name.
SettingsProfile readSettingsProfile(std::string_view text);
// The lines as they were read, with their line ends.
std::string writeSettingsProfile(const SettingsProfile& profile);
bool profileRefused(const SettingsProfile& profile);
// "line 4: low_power: yes or no, not "maybe"" (a password masked).
std::string problemText(const ProfileProblem& problem);

// Checks `text` for `key`: the canonical value, or empty with `reason` set.
std::optional<std::string> checkProfileValue(ProfileKey key, std::string_view text, std::string& reason);

// The unit's values from its replies to kProfileQueries; other lines change nothing.
void takeUnitReply(std::string_view line, ProfileValues& unit);
inline constexpr std::array<std::string_view, 6> kProfileQueries = {
    link::kTrackQuery, link::kLowPowerQuery, link::kIgnitionQuery, link::kUssdQuery, link::kGprsQuery, link::kIpQuery,
};

// A new commented profile of the unit's values; the APN password only with
// `includePassword` (else its line is a comment and applying leaves it be).
std::string profileFromUnit(const ProfileValues& unit, bool includePassword);

struct ProfileChange {
    ProfileKey key;
    std::optional<std::string> from;  // empty: the unit did not report it
    std::string to;
};
// The keys whose profile value differs from the unit's, in file order.
std::vector<ProfileChange> profileChanges(const ProfileValues& profile, const ProfileValues& unit);
// "low_power: yes -> no", the password masked.
std::string changeText(const ProfileChange& change);

struct ProfileCommand {
    std::string command;
    SettingKind kind;
};
enum class CommandsOutcome { Built, Refused };
// The Save commands for the settings `changes` touch, each built from the
// profile's values over the unit's; Refused with `error` when a value the
// command needs is missing or would change the command.
[[nodiscard]] CommandsOutcome profileCommands(const ProfileValues& profile, const ProfileValues& unit,
                                              const std::vector<ProfileChange>& changes,
                                              std::vector<ProfileCommand>& commands, std::string& error);

enum class ProfileFileOutcome { Done, Missing, Failed };
// Reads a profile file; Missing or Failed with a one-line `error`.
[[nodiscard]] ProfileFileOutcome readProfileFile(const std::filesystem::path& file, std::string& text,
                                                 std::string& error);
// Puts `text` in place of `file` whole. With `secret` the file is made with
// permissions 0600 (also when replacing a file anyone could read); without,
// an old file keeps its permissions.
[[nodiscard]] ProfileFileOutcome writeProfileFile(const std::filesystem::path& file, std::string_view text, bool secret,
                                                  std::string& error);

}  // namespace tarvolink::console

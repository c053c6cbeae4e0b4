#pragma once
// The network presets file Settings.ini: the section [Operators] holds one
// key a mobile operator ("RSA: Vodacom") whose value is
// "APN,user,password,USSD code". Keys may hold blanks and colons; a line is
// split at its first "=" only; values keep their commas and quotes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::console {

inline constexpr std::string_view kOperatorsSection = "Operators";
inline constexpr std::string_view kSettingsIniName = "Settings.ini";

struct OperatorEntry {
    std::string name;   // the key, blanks around it removed
    std::string value;  // the value, blanks around it removed, quotes kept
};

// `text` without the blanks and tabs around it, as INI lines are read.
std::string_view iniTrimmed(std::string_view text);

// The entries of section `section` (name compared without letter case) in
// file order. Lines: "[Section]", "key=value", comments starting with ";" or
// "#", blank lines; anything else is skipped. A UTF-8 byte order mark, CR LF
// line ends and a missing last line end are fine. Of keys that repeat (in any
// letter case) the first counts. A section given twice continues.
std::vector<OperatorEntry> parseIniSection(std::string_view text, std::string_view section = kOperatorsSection);

enum class IniOutcome { Read, Missing, Unreadable };

// Reads the operators of `file`. Missing or Unreadable give an empty list and
// a one-line `note` for the user.
IniOutcome readOperators(const std::filesystem::path& file, std::vector<OperatorEntry>& entries, std::string& note);

// An operator's preset: fields 0-3 of its value (replyField: outer quotes
// removed, missing fields empty). The interval box always becomes "24".
struct OperatorPreset {
    std::string apn, user, password, ussd;
    std::string intervalHours = "24";
};
OperatorPreset presetFromValue(std::string_view value);

// Re-reads `file` and returns the preset of `name` (without letter case); a
// missing file or key gives the empty preset.
OperatorPreset readPreset(const std::filesystem::path& file, std::string_view name);

// Where the program looks for Settings.ini, first existing wins:
//   1. the working folder at start-up,
//   2. the user's configuration folder (~/.config/Tarvolink),
//   3. each of `dataFolders` + "/tarvolink" (XDG data folders, /usr/share ...),
//   4. the installed data folder this build was configured with.
// Returns the candidates in that order.
std::vector<std::filesystem::path> settingsIniCandidates(const std::filesystem::path& workingFolder,
                                                         const std::filesystem::path& userConfigFolder,
                                                         const std::vector<std::filesystem::path>& dataFolders);
// The first candidate that exists; the first candidate when none does.
std::filesystem::path findSettingsIni(const std::vector<std::filesystem::path>& candidates);

}  // namespace tarvolink::console

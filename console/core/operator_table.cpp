#include "console/core/operator_table.h"

namespace tarvolink::console {

std::vector<OperatorEntry> parseIniSection(std::string_view, std::string_view) { return {}; }
IniOutcome readOperators(const std::filesystem::path&, std::vector<OperatorEntry>& entries, std::string&)
{
    entries.clear();
    return IniOutcome::Missing;
}
OperatorPreset presetFromValue(std::string_view) { return {}; }
OperatorPreset readPreset(const std::filesystem::path&, std::string_view) { return {}; }
std::vector<std::filesystem::path> settingsIniCandidates(const std::filesystem::path&, const std::filesystem::path&,
                                                         const std::vector<std::filesystem::path>&)
{
    return {};
}
std::filesystem::path findSettingsIni(const std::vector<std::filesystem::path>& candidates)
{
    return candidates.empty() ? std::filesystem::path() : candidates.front();
}

}  // namespace tarvolink::console

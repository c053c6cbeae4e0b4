#include "console/core/unit_settings.h"

namespace tarvolink::console {

std::optional<TrackValues> parseTrackReply(std::string_view) { return {}; }
std::string stopTimeMinutesText(int32_t seconds) { return std::to_string(seconds / 60); }
std::optional<bool> parseLowPowerReply(std::string_view) { return {}; }
std::optional<UssdReply> parseUssdReply(std::string_view) { return {}; }
GprsReply parseGprsReply(std::string_view) { return {}; }
std::optional<int> parseIgnitionReply(std::string_view) { return {}; }
bool buildSaveCommands(const SettingsForm&, std::vector<std::string>& commands, SettingsError&)
{
    commands.clear();
    return false;
}
std::string fieldProblem(std::string_view, std::string_view) { return {}; }
bool buildDefaultCommands(const DefaultConfiguration&, std::vector<TimedCommand>& commands, SettingsError&)
{
    commands.clear();
    return false;
}
std::string_view outputCommandText(OutputCommand) noexcept { return {}; }

}  // namespace tarvolink::console

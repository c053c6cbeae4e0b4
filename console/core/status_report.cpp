#include "console/core/status_report.h"

namespace tarvolink::console {

bool parseStatusLine(std::string_view, StatusRecord&) { return false; }
StatusTexts statusTexts(const StatusRecord&) { return {}; }
int batteryPercent(float) noexcept { return 0; }
std::string batteryText(std::string_view, float, bool) { return {}; }
int signalDbm(int32_t quality) noexcept { return 2 * quality - 113; }
std::string signalText(int32_t) { return {}; }
std::string_view gsmStateText(int32_t) noexcept { return "unknown"; }
std::string gsmStatusText(int32_t, double) { return {}; }
std::string gpsText(int32_t, int32_t, int32_t, int32_t, int32_t) { return {}; }
std::string movementText(int32_t) { return {}; }
std::string nextUpdateText(int32_t) { return {}; }
std::string timeOfDayText(std::string_view) { return {}; }
StatusSample statusSample(const StatusRecord&) { return {}; }
std::vector<std::pair<std::string, std::string>> statusNameValues(std::string_view, std::string_view,
                                                                  const StatusTexts&)
{
    return {};
}

}  // namespace tarvolink::console

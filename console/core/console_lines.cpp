#include "console/core/console_lines.h"

namespace tarvolink::console {

ConsoleLine classifyConsoleLine(std::string_view) noexcept { return ConsoleLine::Other; }
InfoReply parseInfo(std::string_view) noexcept { return {}; }
std::string maskForDisplay(std::string_view line) { return std::string(line); }

}  // namespace tarvolink::console

#include "console/core/web_map.h"

namespace tarvolink::console {

std::string mapAddress(std::string_view, std::string_view) { return {}; }
std::string percentEncode(std::string_view text) { return std::string(text); }

}  // namespace tarvolink::console

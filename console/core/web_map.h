#pragma once
// The web map address for a coordinate.

#include <string>
#include <string_view>

namespace tarvolink::console {

inline constexpr std::string_view kDefaultMapHost = "https://maps.google.com";

// host + "/maps?f=q&hl=en&q=" + the coordinate, percent-encoded (everything
// but letters, digits and "-._~"), so text from the unit cannot add keys.
std::string mapAddress(std::string_view coordinate, std::string_view host = kDefaultMapHost);

// RFC 3986 percent-encoding of `text` (UTF-8 bytes).
std::string percentEncode(std::string_view text);

}  // namespace tarvolink::console

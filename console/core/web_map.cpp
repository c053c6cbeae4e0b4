/*
 * Builds a map query address for a coordinate by appending the percent-encoded coordinate text to
 * a fixed query path.
 */
#include "console/core/web_map.h"

namespace tarvolink::console {

std::string percentEncode(std::string_view text)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // Each byte becomes two upper-case hex digits, so a comma becomes "%2C" and a space
            // "%20".
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string mapAddress(std::string_view coordinate, std::string_view host)
{
    std::string address(host);
    // Trailing slashes are dropped so that the host joins the path with a single slash.
    while (address.ends_with('/'))
        address.pop_back();
    address += "/maps?f=q&hl=en&q=";
    address += percentEncode(coordinate);
    return address;
}

}  // namespace tarvolink::console

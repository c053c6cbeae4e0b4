/*
 * Decodes, checks, encodes and repairs UTF-8. decodeUtf8 is the single decoder, and both
 * isValidUtf8 and validUtf8 walk a string with it one step at a time.
 */
#include "console/core/utf8.h"

namespace tarvolink::console {

char32_t decodeUtf8(std::string_view s, size_t& i) noexcept
{
    // Precondition: i < s.size(); nothing here checks it.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Length stays 0 for continuation bytes 0x80 to 0xBF and for 0xF8 to 0xFF, none of which
    // starts a sequence.
    size_t length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1FU;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0FU;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07U;
    }
    const auto invalid = [&] {
        ++i;
        return kInvalidUtf8 + b0;
    };
    // A sequence cut short by the end of the text is invalid, and only its first byte is consumed.
    if (length == 0 || i + length > s.size())
        return invalid();
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return invalid();
        cp = (cp << 6) | (b & 0x3FU);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it is invalid.
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return invalid();
    i += length;
    return cp;
}

bool isValidUtf8(std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size();)
        if (decodeUtf8(text, i) >= kInvalidUtf8)
            return false;
    return true;
}

void appendUtf8(std::string& out, char32_t c)
{
    // The value is written as given, with no range check; U+00E9 becomes C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // Each invalid step consumed exactly one byte, so each bad byte gets its own replacement,
        // while valid sequences are copied unchanged.
        if (decodeUtf8(text, i) >= kInvalidUtf8)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace tarvolink::console

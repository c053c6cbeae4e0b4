/*
 * Shared text rules for the unit's command handlers: strict integer parsing, comma splitting, and
 * number and time formatting for reply lines. The functions keep no state and do not depend on
 * each other, apart from plain() building on fixed().
 */
#include "devicelink/virtualunit/unit_text.h"

#include <charconv>
#include <cstdio>

namespace tarvolink::link::unittext {

bool parseInt(std::string_view text, int64_t& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a leading '-' but no '+' or spaces; a value out of int64 range gives an
    // error code and is refused.
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be consumed, so "12a" fails.
    return ec == std::errc() && ptr == last;
}

bool parseInt(std::string_view text, int& value)
{
    int64_t wide = 0;
    // Narrowed only after a successful 64-bit parse, so "3000000000" is refused and `value` stays
    // untouched.
    if (!parseInt(text, wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    value = static_cast<int>(wide);
    return true;
}

bool parseSwitch(std::string_view text, int& value)
{
    int v = 0;
    if (!parseInt(text, v) || (v != 0 && v != 1))
        return false;
    value = v;
    return true;
}

std::vector<std::string_view> splitCommas(std::string_view text)
{
    // The parts are views into `text` and are valid only as long as it is; "" gives one empty
    // part, and "a,,b," gives "a", "", "b", "".
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string plain(double value)
{
    // Six decimals first, then trailing zeros and a bare dot are cut: 1.500000 gives "1.5" and
    // 2.000000 gives "2".
    std::string text = fixed(value, 6);
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value such as -0.0000001 prints "-0.000000", which trims to "-0" and is
    // shown as "0".
    if (text == "-0")
        text.erase(0, 1);
    return text;
}

std::string cat(std::initializer_list<std::string_view> parts)
{
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string_view p : parts)
        text += p;
    return text;
}

std::string csv(std::string_view tag, std::initializer_list<std::string_view> fields)
{
    std::string text(tag);
    for (std::string_view f : fields) {
        text += ',';
        text += f;
    }
    return text;
}

std::string hhmmss(int64_t secondOfDay)
{
    char text[16];
    // 3725 seconds gives "010205"; hours are not wrapped at 24.
    std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return text;
}

}  // namespace tarvolink::link::unittext

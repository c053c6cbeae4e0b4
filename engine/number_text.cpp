#include "engine/number_text.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace tarvolink::engine {

double decimalFromParts(const char* mantissa, size_t mantissaLength, long exponent)
{
    char buffer[240];
    size_t n = 0;
    for (size_t i = 0; i < mantissaLength && n < 210; ++i)
        buffer[n++] = mantissa[i];
    // "1." is accepted by from_chars only as "1.0" on some library versions.
    if (n > 0 && buffer[n - 1] == '.')
        buffer[n++] = '0';
    buffer[n++] = 'e';
    auto [p, ec] = std::to_chars(buffer + n, buffer + sizeof buffer, exponent);
    (void)ec;
    double value = 0.0;
    const auto result = std::from_chars(buffer, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Tiny values underflow to 0; huge ones become infinite and are
        // clamped by the caller like any other overflow.
        value = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{}) {
        value = 0.0;
    }
    return value;
}

}  // namespace tarvolink::engine

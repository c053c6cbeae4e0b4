#include "console/core/decimal.h"

#include <charconv>
#include <limits>

namespace tarvolink::console {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

double readDecimal(std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no "+" and no blanks, but otherwise reads what strtod
    // reads (without hexadecimal floats), and never looks at the locale.
    const std::string_view rest = text.substr(i);
    if (rest.empty() || rest.front() == '+' || rest.front() == '-')
        return 0;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small 0, as strtod does: look at the
        // exponent's sign.
        const std::string_view number(rest.data(), static_cast<size_t>(ptr - rest.data()));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

}  // namespace tarvolink::console

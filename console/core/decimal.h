#pragma once
// Decimal numbers in the unit's texts (voltages, coordinates).

#include <string_view>

namespace tarvolink::console {

// The longest leading part of `text` that forms a decimal number, read the way
// strtod reads it (leading blanks, a sign, digits, "." and an exponent; also
// "inf" and "nan"), with "." as the decimal point whatever the locale. 0 when
// there is none; out of range gives +-infinity or 0. Never fails.
double readDecimal(std::string_view text) noexcept;

}  // namespace tarvolink::console

#pragma once
// Decimal number reading shared by the tokenizer (number tokens) and the
// expression evaluator (strings read as numbers). Locale-independent and
// allocation-free.

#include <cstddef>

namespace tarvolink::engine {

// Reads digits, an optional point and digits, and an optional exponent ("E"
// or "e", optional sign, at least one digit) starting at position 0 of a text
// accessed through `at` (which returns NUL past the end). The value is the
// nearest double of the decimal text; *digitsSeen reports whether any
// mantissa digit was found.
template <class CharAt>
double readDecimal(CharAt at, size_t pos, bool* digitsSeen);

double decimalFromParts(const char* mantissa, size_t mantissaLength, long exponent);

template <class CharAt>
double readDecimal(CharAt at, size_t pos, bool* digitsSeen)
{
    // Mantissa characters are copied (capped; digits past the cap only scale
    // the value, which the exponent adjustment preserves).
    constexpr size_t kCap = 200;
    char mantissa[kCap + 2];
    size_t m = 0;
    long extraExponent = 0;
    bool any = false;
    bool point = false;
    for (;;) {
        const char c = at(pos);
        if (c >= '0' && c <= '9') {
            any = true;
            if (m == 0 && c == '0') {
                // A leading zero adds nothing and must not use up the cap.
            } else if (m < kCap) {
                mantissa[m++] = c;
            } else if (!point) {
                ++extraExponent;  // dropped integer digit
            }
        } else if (c == '.' && !point) {
            point = true;
            if (m < kCap)
                mantissa[m++] = c;
            else
                break;
        } else {
            break;
        }
        ++pos;
    }
    if (digitsSeen)
        *digitsSeen = any;
    if (!any || m == 0)
        return 0.0;  // no digits, or zeros only
    long exponent = 0;
    const char e = at(pos);
    if (e == 'E' || e == 'e') {
        size_t q = pos + 1;
        bool negative = false;
        if (at(q) == '+' || at(q) == '-') {
            negative = at(q) == '-';
            ++q;
        }
        if (at(q) >= '0' && at(q) <= '9') {
            while (at(q) >= '0' && at(q) <= '9') {
                if (exponent < 100000)
                    exponent = exponent * 10 + (at(q) - '0');
                ++q;
            }
            if (negative)
                exponent = -exponent;
        }
    }
    return decimalFromParts(mantissa, m, exponent + extraExponent);
}

}  // namespace tarvolink::engine

#pragma once
// Fields of the unit's comma-separated replies ("+STATS,1,2,..."). Results are
// views into the line: no allocation, valid as long as the line is.

#include <cstdint>
#include <string_view>

namespace tarvolink::link {

// Field n (0 = up to the first comma) with one pair of outer double quotes
// removed; empty when the line has fewer than n commas or n is negative. A CR
// or NUL ends the line; a field also ends at LF. Commas inside quotes still
// split. A lone double quote stays as it is.
std::string_view replyField(std::string_view line, int n);

enum class ReplyInt { Failure, Number, Empty };

// Field n as a signed 32-bit integer (decimal, or hexadecimal after 0x; up to
// 8 hex digits, taken as the 32-bit pattern). Anything before the first digit
// or "-" is skipped, anything after the number is ignored. Failure (missing
// field, "0x" alone, no valid number, out of range) leaves `value` untouched;
// Empty (nothing left of the field) sets it to 0.
[[nodiscard]] ReplyInt replyInt(std::string_view line, int n, int32_t& value);

// 1-based position of the n-th comma, or 0 when there are fewer than n commas
// before the line's end (CR or NUL, as for replyField) or n < 1.
int replyFieldEnd(std::string_view line, int n);

}  // namespace tarvolink::link

#pragma once
// Fields of the unit's comma-separated replies ("+STATS,1,2,..."). Results are
// views into the line: no allocation, valid as long as the line is.

#include <cstdint>
#include <string_view>

namespace tarvolink::link {

// Field n (0 = up to the first comma) with one pair of outer double quotes
// removed; empty when the line has fewer than n commas. A CR or NUL ends the line.
std::string_view replyField(std::string_view line, int n);

enum class ReplyInt { Failure, Number, Empty };

// Field n as a signed 32-bit integer (decimal, or hexadecimal after 0x).
// Failure leaves `value` untouched; Empty sets it to 0.
ReplyInt replyInt(std::string_view line, int n, int32_t& value);

// 1-based position of the n-th comma, or 0 when there are fewer than n commas.
int replyFieldEnd(std::string_view line, int n);

}  // namespace tarvolink::link

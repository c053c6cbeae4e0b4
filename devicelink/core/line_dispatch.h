#pragma once
// Classifies one received line for the reader thread's dispatch: the unit
// acknowledges with lines beginning "OK" or "ERROR"; the low-battery refusal is
// told apart because it is the only reply the user is shown a message for.

#include <string_view>

namespace tarvolink::link {

enum class ReplyKind { Ok, ErrorChargeBattery, Error, Other };

// Prefix tests, case-sensitive, in this order: a line that merely begins with
// the letters ("OKAY", "ERRORS") counts as the acknowledgement.
constexpr ReplyKind classifyReply(std::string_view line) noexcept
{
    if (line.starts_with("OK"))
        return ReplyKind::Ok;
    if (line.starts_with("ERROR CHARGE BATTERY"))
        return ReplyKind::ErrorChargeBattery;
    if (line.starts_with("ERROR"))
        return ReplyKind::Error;
    return ReplyKind::Other;
}

// Whether a line that is no acknowledgement is handed on to the program and
// ends its quiet time: not when it is empty or begins with a control byte or
// a byte above 127 (what a connection coming up leaves behind).
constexpr bool handedOn(std::string_view line) noexcept
{
    return !line.empty() && static_cast<signed char>(line.front()) >= 32;
}

}  // namespace tarvolink::link

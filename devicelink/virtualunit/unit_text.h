#pragma once
// Reading command arguments and writing reply lines: the text rules the
// virtual unit's command handlers share.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link::unittext {

inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kError = "ERROR";

// Whether a handler took a command line.
enum class Handled { No, Yes };

// Strict decimal integer: optional '-', digits, nothing else.
[[nodiscard]] bool parseInt(std::string_view text, int64_t& value);
// The same within the range of a 32-bit int.
[[nodiscard]] bool parseInt(std::string_view text, int& value);
// 0 or 1.
[[nodiscard]] bool parseSwitch(std::string_view text, int& value);
std::vector<std::string_view> splitCommas(std::string_view text);

std::string fixed(double value, int decimals);
// Shortest plain decimal text of a variable value (at most six decimals).
std::string plain(double value);
// Joins texts without temporaries (and without GCC 12's false -Wrestrict
// alarm on "literal" + std::string).
std::string cat(std::initializer_list<std::string_view> parts);
// A reply line: the tag and then each field after a comma.
std::string csv(std::string_view tag, std::initializer_list<std::string_view> fields);
std::string hhmmss(int64_t secondOfDay);

}  // namespace tarvolink::link::unittext

#pragma once
// The command-line options every program shares for reaching the unit. Plain
// C++: the programs parse them before any Qt object exists.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::link {

inline constexpr std::string_view kVirtualUnitOption = "--virtual-unit";

struct LinkOptions {
    bool virtualUnit = false;  // the in-process virtual unit instead of libusb
    std::string faults;        // its fault description, as given after "="
};

// Takes every "--virtual-unit" and "--virtual-unit=FAULTS" out of `args`,
// wherever it stands, and leaves the rest in order. An argument after a lone
// "--" is never an option. Returns false with a one-line `error` when the
// option is given twice.
[[nodiscard]] bool takeLinkOptions(std::vector<std::string>& args, LinkOptions& options, std::string& error);

// `text` for a one-line message: control bytes become \xNN, so a quoted
// argument cannot break the line.
std::string printable(std::string_view text);

// `text` as a whole number of type Int from `min` to `max`: decimal digits
// (a leading "-" only for a signed Int), nothing before or after; nullopt
// otherwise.
template <typename Int>
[[nodiscard]] std::optional<Int> boundedInteger(std::string_view text, Int min, Int max)
{
    Int value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace tarvolink::link

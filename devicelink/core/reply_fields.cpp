#include "devicelink/core/reply_fields.h"

#include <charconv>
#include <cstddef>
#include <optional>

namespace tarvolink::link {

namespace {

// The line's own end: a CR or NUL inside the view ends it early.
std::string_view logicalLine(std::string_view line)
{
    const size_t end = line.find_first_of(std::string_view("\r\0", 2));
    return end == std::string_view::npos ? line : line.substr(0, end);
}

// Start of field n within `line` (already cut at its logical end), or nullopt
// when the line has fewer than n commas.
std::optional<size_t> fieldStart(std::string_view line, int n)
{
    if (n < 0)
        return std::nullopt;
    size_t pos = 0;
    for (int passed = 0; passed < n; ++passed) {
        const size_t comma = line.find(',', pos);
        if (comma == std::string_view::npos)
            return std::nullopt;
        pos = comma + 1;
    }
    return pos;
}

// Field n with its quotes removed, or nullopt when it is missing.
std::optional<std::string_view> field(std::string_view line, int n)
{
    line = logicalLine(line);
    const std::optional<size_t> start = fieldStart(line, n);
    if (!start)
        return std::nullopt;
    std::string_view text = line.substr(*start);
    const size_t end = text.find_first_of(",\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    if (text.size() > 1) {
        if (text.front() == '"')
            text.remove_prefix(1);
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexLetter(char c)
{
    return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string_view replyField(std::string_view line, int n)
{
    return field(line, n).value_or(std::string_view());
}

ReplyInt replyInt(std::string_view line, int n, int32_t& value)
{
    const std::optional<std::string_view> found = field(line, n);
    if (!found)
        return ReplyInt::Failure;
    std::string_view text = *found;
    while (!text.empty() && !isDigit(text.front()) && text.front() != '-')
        text.remove_prefix(1);
    if (text.empty()) {
        value = 0;
        return ReplyInt::Empty;
    }

    const bool hex = text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!hex && text.size() == 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ReplyInt::Failure;  // "0x" with nothing after it
    size_t end = hex ? 2 : 0;
    while (end < text.size()) {
        const char c = text[end];
        if (!(isDigit(c) || c == '-' || (hex && isHexLetter(c))))
            break;
        ++end;
    }
    text = text.substr(0, end);

    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (hex) {
        // 0x followed by up to 8 hex digits: a 32-bit pattern, so 0xFFFFFFFF is -1.
        uint32_t pattern = 0;
        const auto [ptr, ec] = std::from_chars(first + 2, last, pattern, 16);
        if (ec != std::errc() || ptr != last)
            return ReplyInt::Failure;
        value = static_cast<int32_t>(pattern);
        return ReplyInt::Number;
    }
    int32_t number = 0;
    const auto [ptr, ec] = std::from_chars(first, last, number, 10);
    if (ec != std::errc() || ptr != last)
        return ReplyInt::Failure;
    value = number;
    return ReplyInt::Number;
}

int replyFieldEnd(std::string_view line, int n)
{
    if (n < 1)
        return 0;
    line = logicalLine(line);
    const std::optional<size_t> start = fieldStart(line, n);
    // fieldStart points just past the n-th comma, which is its 1-based position.
    return start ? static_cast<int>(*start) : 0;
}

}  // namespace tarvolink::link

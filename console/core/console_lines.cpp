/*
 * Sorts each received line into a reply kind by its prefix, pulls the version or ID text out of an
 * "+INFO:" reply, and hides the APN password in GPRS commands and replies before the terminal
 * shows them. classifyConsoleLine asks the link whether the line is handed on at all, then tests
 * for a leading '~', then walks the prefix table in order. maskForDisplay finds the password by
 * counting commas after the command word, using the two file-local helpers.
 */
#include "console/core/console_lines.h"

#include <algorithm>
#include <cctype>

#include "devicelink/core/line_dispatch.h"

namespace tarvolink::console {

namespace {

struct Prefix {
    std::string_view text;
    ConsoleLine kind;
};
// Tested in this order; the first that matches decides.
constexpr Prefix kPrefixes[] = {
    {"+INFO:", ConsoleLine::Info},   {"+STATS,", ConsoleLine::Stats},
    {"+IO,", ConsoleLine::Io},       {"+IP,", ConsoleLine::Ip},
    {"+TRACK,", ConsoleLine::Track}, {"+LOWPOWER,", ConsoleLine::LowPower},
    {"+USSD,", ConsoleLine::Ussd},   {"+GPRS,", ConsoleLine::Gprs},
    {"+TRIPS,", ConsoleLine::Trips}, {"+IGNITION,", ConsoleLine::Ignition},
};

constexpr std::string_view kIdPrefix = "+INFO:ID:";

// Compares letters by std::toupper; the size test comes first so std::equal never reads past the
// end of `text`.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// Position after the `commas`-th comma at or after `from`; npos if fewer.
size_t afterCommas(std::string_view text, size_t from, int commas)
{
    // Each comma found moves `at` just past it, e.g. "a,b,c" from 0 with 2 commas gives 4, the
    // 'c'.
    size_t at = from;
    for (int k = 0; k < commas; ++k) {
        const size_t comma = text.find(',', at);
        if (comma == std::string_view::npos)
            return std::string_view::npos;
        at = comma + 1;
    }
    return at;
}

}  // namespace

ConsoleLine classifyConsoleLine(std::string_view line) noexcept
{
    // The link's check comes first, so a Rejected line never reaches the tilde or prefix tests and
    // does not reset the quiet time.
    if (!link::handedOn(line))
        return ConsoleLine::Rejected;
    if (line.front() == '~')
        return ConsoleLine::Tilde;
    // Unlike the GPRS masking, these prefix tests are case-sensitive.
    for (const Prefix& prefix : kPrefixes)
        if (line.starts_with(prefix.text))
            return prefix.kind;
    return ConsoleLine::Other;
}

InfoReply parseInfo(std::string_view line) noexcept
{
    // The version reply is tried before the ID prefix; both results are views into `line`, so the
    // line must outlive the InfoReply.
    if (const auto version = link::unitVersionFromReply(line))
        return {InfoKind::Version, *version};
    if (line.starts_with(kIdPrefix))
        return {InfoKind::Id, line.substr(kIdPrefix.size())};
    return {};
}

std::string maskForDisplay(std::string_view line)
{
    // The password is the third field of the command's argument and field 3
    // of the reply; it may hold commas itself, so all that follows is hidden.
    size_t start = 0;
    if (line.starts_with("->"))
        start = 2;
    size_t passwordAt = std::string_view::npos;
    const std::string_view rest = line.substr(start);
    // The offsets skip "AT+GPRS=" (8 characters) or "+GPRS," (6), counted from `start` in the
    // whole line, e.g. "->AT+GPRS=apn,user,pw" searches from 10 and lands on "pw", giving
    // "->AT+GPRS=apn,user,********".
    if (startsWithNoCase(rest, "AT+GPRS="))
        passwordAt = afterCommas(line, start + 8, 2);
    else if (rest.starts_with("+GPRS,"))
        passwordAt = afterCommas(line, start + 6, 2);
    if (passwordAt == std::string_view::npos)
        return std::string(line);
    std::string shown(line.substr(0, passwordAt));
    // An empty password puts passwordAt at the end of the line, so "+GPRS,apn,user," is returned
    // without a mask.
    if (passwordAt < line.size())
        shown += kPasswordMask;
    return shown;
}

}  // namespace tarvolink::console

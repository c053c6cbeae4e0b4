/*
 * Turns a fleet run's per-unit events into text that the caller writes. FleetBoard keeps each
 * unit's label and latest state, and returns either cursor-moving rewrites of a terminal block or
 * plain lines when a state changes. Once the workers end, unitOutcome reduces a unit's facts to
 * "ok" or a short failure reason; reasonFromMessages looks for a refused or unanswered command
 * before it falls back on the last message. resultLines, fleetSummary and unitMessages format the
 * closing report, and fleetJson puts each unit's printed status object into one array after its
 * unit and outcome members.
 */
#include "apps/tarvolink-link/fleet_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarvolink::link {

namespace {

constexpr std::string_view kOk = "ok";
// Reasons are cut at 48 characters, with "..." added; command words are cut at 20.
constexpr size_t kLongestReason = 48;
constexpr size_t kLongestCommandWord = 20;

// A command line as its reason names it: up to its "=" ("AT+SOURCE").
std::string commandWord(std::string_view line)
{
    // "AT+SOURCE=2" has '=' at 9 and gives "AT+SOURCE"; without '=', find returns npos, so the
    // size or 20 wins.
    return std::string(line.substr(0, std::min({line.find('='), line.size(), kLongestCommandWord})));
}

// A message as a reason: without its closing "!" or ".", its first letter
// lower case unless it starts an abbreviation, cut to a short line.
std::string asReason(std::string_view message)
{
    // Strips every trailing mark, so "Timed out..." becomes "Timed out".
    while (!message.empty() && (message.back() == '!' || message.back() == '.'))
        message.remove_suffix(1);
    std::string reason(message.substr(0, kLongestReason));
    if (message.size() > kLongestReason)
        reason += "...";
    // Lowercases only a capital followed by a lowercase letter: "Busy" becomes "busy", but "USB
    // gone" stays as it is.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) != 0 &&
        std::islower(static_cast<unsigned char>(reason[1])) != 0)
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// The reason a command's own messages give: a refused or unanswered line
// (sendAcknowledged's words), else the last message.
std::string reasonFromMessages(const std::vector<std::string>& messages)
{
    // Messages are scanned in order and the first match wins; later messages never override it.
    for (const std::string& message : messages) {
        const std::string_view text = message;
        if (text.starts_with('"')) {
            const size_t close = text.rfind("\": ");
            // For "\"AT+SOURCE=2\": ERROR", close is 12 and substr(1, 11) is "AT+SOURCE=2", which
            // gives "refused AT+SOURCE"; close > 0 keeps close - 1 from underflowing.
            if (close != std::string_view::npos && close > 0 && text.substr(close + 3) == "ERROR")
                return "refused " + commandWord(text.substr(1, close - 1));
        }
        constexpr std::string_view kNoAnswer = "no answer to \"";
        if (text.starts_with(kNoAnswer)) {
            const std::string_view line = text.substr(kNoAnswer.size());
            // If there is no closing quote, find gives npos and the rest of the line is used.
            return "no answer to " + commandWord(line.substr(0, line.find('"')));
        }
    }
    // No messages gives an empty reason, which unitOutcome turns into the exit status.
    return messages.empty() ? std::string() : asReason(messages.back());
}

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Control characters become spaces, not escapes; bytes of 0x80 and above pass through
        // unchanged.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    out += '"';
}

}  // namespace

FleetBoard::FleetBoard(std::vector<std::string> labels, bool terminal) : terminal_(terminal)
{
    for (std::string& label : labels) {
        // Terminal lines are padded to the longest label plus two spaces, so the states line up:
        // with "abc" and "abcdef", "abc" gets five spaces.
        width_ = std::max(width_, label.size());
        rows_.push_back({std::move(label), "waiting"});
    }
}

std::string FleetBoard::line(size_t index) const
{
    const Row& row = rows_[index];
    if (!terminal_)
        return row.label + " " + row.state;
    return row.label + std::string(width_ - row.label.size() + 2, ' ') + row.state;
}

std::string FleetBoard::start()
{
    if (!terminal_)
        return {};
    std::string text;
    // Each row ends in a newline, which leaves the cursor below the block; show depends on that.
    for (size_t i = 0; i < rows_.size(); ++i)
        text += line(i) + "\n";
    return text;
}

std::string FleetBoard::show(size_t index, std::string_view state)
{
    // An unchanged state prints nothing, so repeated equal percentages write nothing.
    if (index >= rows_.size() || rows_[index].state == state)
        return {};
    rows_[index].state = state;
    if (!terminal_)
        return line(index) + "\n";
    // The cursor waits below the block: up to the row, rewrite it, back down.
    const std::string up = std::to_string(rows_.size() - index);
    // With three rows and index 0, ESC[3A goes up to the row, ESC[K clears what is left of a
    // longer old state, and ESC[3B returns below the block.
    return "\x1b[" + up + "A\r" + line(index) + "\x1b[K\x1b[" + up + "B\r";
}

std::string FleetBoard::progress(size_t index, std::string_view what, int64_t done, int64_t total)
{
    // A total of zero or less shows nothing and avoids dividing by zero.
    if (total <= 0)
        return {};
    // 570 of 1000 is 57%; off a terminal it is rounded down to 50, so with show's duplicate check
    // a line appears only at each tenth.
    const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
    return show(index, std::string(what) + " " + std::to_string(terminal_ ? percent : percent / 10 * 10) + "%");
}

std::string unitOutcome(const UnitFacts& facts)
{
    // Exit status 0 counts as ok, whatever the messages say.
    if (facts.exitCode == 0)
        return std::string(kOk);
    std::string reason;
    if (facts.interrupted)
        reason = "interrupted";
    else if (!facts.listed)
        reason = "unit unplugged";
    else if (facts.access == OpenCheck::Busy)
        reason = "busy";
    else if (facts.access == OpenCheck::NoPermission)
        reason = "no permission to open";
    else
        reason = reasonFromMessages(facts.messages);
    // For example "failed: exit status 1".
    if (reason.empty())
        reason = "exit status " + std::to_string(facts.exitCode);
    return "failed: " + reason;
}

std::string resultLines(const std::vector<UnitResult>& results)
{
    // The widths are taken over all results so that both columns line up.
    size_t labelWidth = 0;
    size_t outcomeWidth = 0;
    for (const UnitResult& result : results) {
        labelWidth = std::max(labelWidth, result.label.size());
        outcomeWidth = std::max(outcomeWidth, result.outcome.size());
    }
    std::string text;
    for (const UnitResult& result : results) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", result.seconds);
        text += result.label + std::string(labelWidth - result.label.size() + 2, ' ') + result.outcome +
                std::string(outcomeWidth - result.outcome.size() + 2, ' ') + seconds + "\n";
    }
    return text;
}

std::string fleetSummary(const std::vector<UnitResult>& results)
{
    const auto ok = static_cast<size_t>(
        std::count_if(results.begin(), results.end(), [](const UnitResult& result) { return result.ok(); }));
    // "1 unit: ..." is singular, and any other count is plural, zero included.
    return std::to_string(results.size()) + (results.size() == 1 ? " unit: " : " units: ") + std::to_string(ok) +
           " ok, " + std::to_string(results.size() - ok) + " failed";
}

std::string unitMessages(std::string_view label, const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages)
        text += "tarvolink-link: " + std::string(label) + ": " + message + "\n";
    return text;
}

std::string fleetJson(const std::vector<UnitResult>& results, const std::vector<std::string>& objects)
{
    std::string out = "[";
    for (size_t i = 0; i < results.size(); ++i) {
        // Only elements after the first start with a comma.
        out += i == 0 ? "\n  {\n    " : ",\n  {\n    ";
        out += "\"unit\": ";
        appendJsonString(out, results[i].label);
        out += ",\n    \"outcome\": ";
        appendJsonString(out, results[i].outcome);
        // The object's members, one level deeper.
        const std::string_view object = i < objects.size() ? std::string_view(objects[i]) : std::string_view();
        const size_t open = object.find('{');
        const size_t close = object.rfind('}');
        // Slicing from the first '{' to the last '}' keeps nested objects whole; without braces
        // only unit and outcome are written.
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            std::string_view members = object.substr(open + 1, close - open - 1);
            while (!members.empty() && std::isspace(static_cast<unsigned char>(members.back())) != 0)
                members.remove_suffix(1);
            while (!members.empty() && std::isspace(static_cast<unsigned char>(members.front())) != 0)
                members.remove_prefix(1);
            if (!members.empty()) {
                out += ",\n    ";
                // Each newline inside the members gets two more spaces, so the members sit one
                // level deeper inside the array element.
                for (const char c : members) {
                    out += c;
                    if (c == '\n')
                        out += "  ";
                }
            }
        }
        out += "\n  }";
    }
    // No results gives "[]".
    out += results.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace tarvolink::link

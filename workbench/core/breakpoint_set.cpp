/*
 * Keeps breakpoint lines per script section and converts them to and from the
 * "section:line,line;..." text. setLines is the one place that normalises a list: it drops
 * negative lines, sorts and removes duplicates. fromText routes every parsed part through
 * setLines, so stored lists stay sorted and unique. splitByCode binary-searches codeLines, which
 * must be sorted.
 */
#include "workbench/core/breakpoint_set.h"

#include <algorithm>
#include <charconv>

namespace tarvolink::workbench {

namespace {

bool isSection(int section)
{
    return section >= 0 && section < engine::kSectionCount;
}

// Succeeds only when the whole text is one decimal integer. "12" gives 12; "", "12a" and " 12" all
// fail.
bool readInt(std::string_view text, int& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

const std::vector<int>& BreakpointSet::lines(int section) const
{
    // Static, so an out-of-range section still gets a reference that outlives the call.
    static const std::vector<int> kNone;
    return isSection(section) ? lines_[static_cast<size_t>(section)] : kNone;
}

void BreakpointSet::setLines(int section, std::vector<int> lines)
{
    if (!isSection(section))
        return;
    // For example, {5, -1, 2, 5} is stored as {2, 5}.
    std::erase_if(lines, [](int line) { return line < 0; });
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    lines_[static_cast<size_t>(section)] = std::move(lines);
}

void BreakpointSet::clear()
{
    for (std::vector<int>& lines : lines_)
        lines.clear();
}

bool BreakpointSet::empty() const
{
    return std::all_of(lines_.begin(), lines_.end(), [](const std::vector<int>& l) { return l.empty(); });
}

std::string BreakpointSet::toText() const
{
    std::string text;
    for (int section = 0; section < engine::kSectionCount; ++section) {
        const std::vector<int>& lines = lines_[static_cast<size_t>(section)];
        if (lines.empty())
            continue;
        if (!text.empty())
            text += ';';
        text += std::to_string(section);
        // The first line follows a colon and later lines follow a comma, so section 0 holding {2,
        // 5} writes "0:2,5".
        char separator = ':';
        for (const int line : lines) {
            text += separator;
            text += std::to_string(line);
            separator = ',';
        }
    }
    return text;
}

BreakpointSet BreakpointSet::fromText(std::string_view text)
{
    BreakpointSet set;
    while (!text.empty()) {
        // For the last part, find returns npos. min clamps it to the size, so the part runs to the
        // end and text becomes empty.
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view part = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = part.find(':');
        int section = -1;
        if (colon == std::string_view::npos || !readInt(part.substr(0, colon), section) || !isSection(section))
            continue;
        // Starts from the lines already read for this section, so "0:2;0:7" merges into section 0
        // holding {2, 7}.
        std::vector<int> lines = set.lines(section);
        std::string_view rest = part.substr(colon + 1);
        while (!rest.empty()) {
            const size_t comma = std::min(rest.find(','), rest.size());
            int line = -1;
            // An unreadable item is skipped on its own: "1:3,x,4" keeps 3 and 4. Negative numbers
            // read here are dropped later by setLines.
            if (readInt(rest.substr(0, comma), line))
                lines.push_back(line);
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        set.setLines(section, std::move(lines));
    }
    return set;
}

BreakpointLines splitByCode(const std::vector<int>& lines, const std::vector<int>& codeLines)
{
    BreakpointLines split;
    for (const int line : lines)
        (std::binary_search(codeLines.begin(), codeLines.end(), line) ? split.active : split.inactive).push_back(line);
    return split;
}

}  // namespace tarvolink::workbench

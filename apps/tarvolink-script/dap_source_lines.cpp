#include "apps/tarvolink-script/dap_source_lines.h"

#include <string>

namespace tarvolink::script::dap {

namespace {

// Line breaks before `end`: CR LF counts once, a lone LF or CR once.
int linesBefore(std::string_view text, size_t end)
{
    int lines = 0;
    for (size_t i = 0; i < end && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

// The section a marker at the start of `text` names (by prefix, in section
// order), or -1.
int markerAt(std::string_view text)
{
    for (int section = 0; section < engine::kSectionCount; ++section)
        if (text.starts_with(workbench::kSectionMarkers[static_cast<size_t>(section)]))
            return section;
    return -1;
}

// Where the text after a marker line begins, as splitSections reads the
// marker line's break: CR LF, LF CR before anything but LF, else one byte.
size_t textStart(std::string_view text, size_t lineEnd)
{
    const auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    if (at(lineEnd) == '\r' && at(lineEnd + 1) == '\n')
        return lineEnd + 2;
    if (at(lineEnd) == '\n' && at(lineEnd + 1) == '\r' && at(lineEnd + 2) != '\n')
        return lineEnd + 2;
    return lineEnd + 1;
}

}  // namespace

SourceLines::SourceLines(std::string_view fileBytes)
{
    const std::string text = workbench::normaliseLineBreaks(fileBytes);
    sections_ = workbench::splitSections(text);
    firstLine_.fill(-1);
    std::array<size_t, engine::kSectionCount> begins{};
    begins.fill(std::string::npos);
    for (size_t pos = text.find("//~~"); pos != std::string::npos; pos = text.find("//~~", pos + 4)) {
        const int section = markerAt(std::string_view(text).substr(pos));
        const size_t lineEnd = text.find_first_of("\r\n", pos);
        if (section >= 0 && lineEnd != std::string::npos)
            begins[static_cast<size_t>(section)] = textStart(text, lineEnd);
    }
    for (size_t k = 0; k < begins.size(); ++k) {
        const std::string& section = sections_[k];
        // Only where the section's text really stands there.
        if (begins[k] == std::string::npos || section.empty() ||
            std::string_view(text).substr(begins[k], section.size()) != section)
            continue;
        firstLine_[k] = linesBefore(text, begins[k]);
        lineCount_[k] = linesBefore(section, section.size()) + 1;
    }
}

std::optional<SectionLine> SourceLines::sectionLineOf(int fileLine) const
{
    for (int k = 0; k < engine::kSectionCount; ++k) {
        const int first = firstLine_[static_cast<size_t>(k)];
        if (first >= 0 && fileLine >= first && fileLine < first + lineCount_[static_cast<size_t>(k)])
            return SectionLine{k, fileLine - first};
    }
    return std::nullopt;
}

int SourceLines::fileLineOf(int section, int line) const
{
    if (!workbench::isSectionNumber(section) || line < 0)
        return -1;
    const int first = firstLine_[static_cast<size_t>(section)];
    return first < 0 || line >= lineCount_[static_cast<size_t>(section)] ? -1 : first + line;
}

}  // namespace tarvolink::script::dap

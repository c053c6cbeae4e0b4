#pragma once
// The breakpoints of one script document: source lines (0-based) per
// section. The editor holds the shown section's lines as markers that move
// with edits; the window stores them here when it needs them (a section
// switch, a run, saving the list) and keeps the other sections here.
// Between sessions the list is kept per file in a short text form.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/program_image.h"

namespace tarvolink::workbench {

class BreakpointSet {
public:
    // Sections outside 0..6 read empty and ignore writes.
    const std::vector<int>& lines(int section) const;
    // Sorted, duplicates and negative lines dropped.
    void setLines(int section, std::vector<int> lines);
    void clear();
    bool empty() const;

    // "0:2,5;1:11": section number, colon, 0-based lines; sections without
    // lines left out. Empty for no breakpoints.
    std::string toText() const;
    // The text form back; parts that do not read are skipped.
    [[nodiscard]] static BreakpointSet fromText(std::string_view text);

    bool operator==(const BreakpointSet&) const = default;

private:
    std::array<std::vector<int>, engine::kSectionCount> lines_;
};

// Breakpoint lines split by whether a statement starts there (`codeLines`,
// sorted, as codeLines() of the section's text gives them): only active
// lines can pause a run.
struct BreakpointLines {
    std::vector<int> active;
    std::vector<int> inactive;
};
BreakpointLines splitByCode(const std::vector<int>& lines, const std::vector<int>& codeLines);

}  // namespace tarvolink::workbench

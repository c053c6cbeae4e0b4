#pragma once
// Lines of a script file against lines of its sections. A debugger names
// file lines (as an editor counts them: CR LF, LF or CR end a line); the
// engine and the minimiser count lines inside a section's text.

#include <array>
#include <optional>
#include <string_view>

#include "engine/program_image.h"
#include "workbench/core/script_file.h"

namespace tarvolink::script::dap {

struct SectionLine {
    int section = -1;
    int line = -1;  // 0-based, inside the section's text
};

class SourceLines {
public:
    // The file's bytes as read; the sections are those openDocument gives.
    explicit SourceLines(std::string_view fileBytes);

    const workbench::SectionTexts& sections() const { return sections_; }
    // The section line a 0-based file line holds; none for marker lines,
    // text outside sections and lines past the end.
    std::optional<SectionLine> sectionLineOf(int fileLine) const;
    // The 0-based file line of a section's line; -1 when unknown.
    int fileLineOf(int section, int line) const;

private:
    workbench::SectionTexts sections_;
    std::array<int, engine::kSectionCount> firstLine_{};  // -1: not in the file
    std::array<int, engine::kSectionCount> lineCount_{};
};

}  // namespace tarvolink::script::dap

#pragma once
// Sizes the workbench watches while the user types: the room of one section
// text and the program image bytes the whole script would take.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/program_image.h"
#include "workbench/core/script_file.h"

namespace tarvolink::workbench {

// The most characters one section text holds.
inline constexpr size_t kSectionTextLimit = 49151;

// Sections (0..6) whose text is longer than kSectionTextLimit.
std::vector<int> overlongSections(const SectionTexts& sections);

// Image bytes the minimised script takes: every section's minimised text and
// its NUL. May exceed the image size (the minimiser then reports the error).
size_t imageBytesNeeded(const SectionTexts& sections);

// "n / 16384".
std::string byteBudgetText(size_t bytes);
inline bool overBudget(size_t bytes)
{
    return bytes > engine::kProgramImageSize;
}

}  // namespace tarvolink::workbench

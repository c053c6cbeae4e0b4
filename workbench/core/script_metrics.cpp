/*
 * Measures a script against two limits: section texts longer than kSectionTextLimit, and the
 * program image bytes the minimised sections would take.
 */
#include "workbench/core/script_metrics.h"

#include "workbench/core/minimiser.h"

namespace tarvolink::workbench {

std::vector<int> overlongSections(const SectionTexts& sections)
{
    std::vector<int> out;
    for (size_t k = 0; k < sections.size(); ++k)
        if (sections[k].size() > kSectionTextLimit)
            out.push_back(static_cast<int>(k));
    return out;
}

size_t imageBytesNeeded(const SectionTexts& sections)
{
    VariableNameTable names;  // the slot references are as long as any program start gives
    const LineSink quiet = [](std::string_view) {};
    size_t total = 0;
    for (const std::string& text : sections)
        total += minimiseText(text, names, quiet).size() + 1;
    return total;
}

std::string byteBudgetText(size_t bytes)
{
    return std::to_string(bytes) + " / " + std::to_string(engine::kProgramImageSize);
}

}  // namespace tarvolink::workbench

#pragma once
// Fuzz input as a script: the seven section texts split at 0x1E bytes (the
// rest of the input after the sixth goes to GPRS).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/program_image.h"
#include "workbench/core/script_file.h"

inline tarvolink::workbench::SectionTexts fuzzSections(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    tarvolink::workbench::SectionTexts sections;
    for (int k = 0; k < tarvolink::engine::kSectionCount; ++k) {
        const size_t cut = k + 1 < tarvolink::engine::kSectionCount ? rest.find('\x1E') : std::string_view::npos;
        sections[static_cast<size_t>(k)] = std::string(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return sections;
}

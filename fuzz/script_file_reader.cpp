// Any bytes as the contents of a script file: line breaks normalised, split
// at the section markers. Every section must come out without a marker in
// it, as a piece of the normalised text, and unchanged by a save and open.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbench/core/script_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarvolink::workbench;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = normaliseLineBreaks(bytes);
    if (text.size() < size || text.size() > 2 * size)
        std::abort();
    const SectionTexts sections = splitSections(text);
    size_t total = 0;
    for (const std::string& s : sections) {
        if (s.find("//~~") != std::string::npos || text.find(s) == std::string::npos)
            std::abort();
        total += s.size();
    }
    if (total > text.size())
        std::abort();

    // Saved and read again, every section comes back as it was.
    if (splitSections(normaliseLineBreaks(serialiseDocument(sections))) != sections)
        std::abort();
    return 0;
}

/*
 * Masks a debug-terminal line through the core, then maps each byte to one Latin-1 character.
 */
#include "console/qt/console_text.h"

#include "console/core/console_lines.h"

namespace tarvolink::console {

QString terminalText(std::string_view line)
{
    const std::string shown = maskForDisplay(line);
    return QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size()));
}

}  // namespace tarvolink::console

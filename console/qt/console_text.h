#pragma once
// Text between the console's windows and its core: the core holds bytes
// (UTF-8 names, the unit's ASCII), the windows show QStrings.

#include <QString>

#include <string>
#include <string_view>

namespace tarvolink::console {

// Text from the unit or the names file for a box or a grid cell. Bytes that
// are no UTF-8 show as replacement characters; nothing is read as markup.
inline QString gridText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the user typed, for the core and the unit.
inline std::string userText(const QString& text)
{
    return text.toStdString();
}

// A line for the debug terminal: the APN password masked, one byte a
// character as the terminal shows every received line.
QString terminalText(std::string_view line);

}  // namespace tarvolink::console

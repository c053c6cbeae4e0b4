/*
 * Stores each script's breakpoint text in the user's native settings. Each entry sits under
 * "Breakpoints/" plus the percent-encoded script path.
 */
#include "workbench/breakpoint_memory.h"

#include <QSettings>
#include <QUrl>

namespace tarvolink::workbench {

namespace {

QString breakpointKey(const QString& path)
{
    // Percent-encoding stops slashes in the path from making nested settings groups. "C:/a.txt"
    // becomes "C%3A%2Fa.txt".
    return "Breakpoints/" + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

QSettings workbenchSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tarvolink", "TarvolinkControl");
}

}  // namespace

BreakpointSet rememberedBreakpoints(const QString& path)
{
    const QSettings settings = workbenchSettings();
    return BreakpointSet::fromText(settings.value(breakpointKey(path)).toString().toLatin1().toStdString());
}

void rememberBreakpoints(const QString& path, const BreakpointSet& set)
{
    const QString text = QString::fromLatin1(set.toText().c_str());
    const QString key = breakpointKey(path);
    QSettings settings = workbenchSettings();
    // Unchanged text writes nothing. An empty list removes the key instead of storing a value.
    if (settings.value(key).toString() == text)
        return;
    if (text.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, text);
}

}  // namespace tarvolink::workbench

#pragma once
// A panel's background: its palette's Window colour (the panel fills its
// background itself, setAutoFillBackground).

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tarvolink::workbench {

inline void setPanelColour(QWidget* panel, const QColor& colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
}

}  // namespace tarvolink::workbench

#include "workbench/debug_output.h"

#include <QScrollBar>

namespace tarvolink::workbench {

DebugOutput::DebugOutput(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(kDebugOutputLines);
    // Nobody undoes output; an undo history would keep every dropped line.
    setUndoRedoEnabled(false);
    // Only a scroll while the user can see the pane says where it should stay.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!adjusting_ && isVisible())
            following_ = atEnd();
    });
}

bool DebugOutput::atEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void DebugOutput::scrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void DebugOutput::appendLine(const QString& line)
{
    adjusting_ = true;
    appendPlainText(line);
    if (following_)
        scrollToEnd();
    adjusting_ = false;
}

void DebugOutput::clearLines()
{
    adjusting_ = true;
    clear();
    adjusting_ = false;
    following_ = true;
}

void DebugOutput::showEvent(QShowEvent* event)
{
    adjusting_ = true;
    QPlainTextEdit::showEvent(event);
    if (following_)
        scrollToEnd();
    adjusting_ = false;
}

void DebugOutput::resizeEvent(QResizeEvent* event)
{
    adjusting_ = true;
    QPlainTextEdit::resizeEvent(event);
    if (following_)
        scrollToEnd();
    adjusting_ = false;
}

}  // namespace tarvolink::workbench

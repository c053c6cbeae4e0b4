#pragma once
// The Debugging page's output pane: a read-only plain text view that keeps
// the last kDebugOutputLines lines (older ones are dropped) and follows new
// lines while the view is at the end, also across being hidden and shown
// again; scrolled up, it stays where the user left it.

#include <QPlainTextEdit>

namespace tarvolink::workbench {

// A run printing on every TIMER can go on for hours: the pane keeps this many
// lines.
inline constexpr int kDebugOutputLines = 10000;

class DebugOutput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DebugOutput(QWidget* parent = nullptr);

    // Appends one line; the view follows it when it was at the end.
    void appendLine(const QString& line);
    // Empties the pane; the next lines are followed.
    void clearLines();

    // Whether new lines are followed (the view was at the end when last seen).
    bool following() const { return following_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool atEnd() const;
    void scrollToEnd();

    bool following_ = true;
    bool adjusting_ = false;  // our own scrolling: not the user's choice
};

}  // namespace tarvolink::workbench

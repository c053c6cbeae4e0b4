#pragma once
// TfrmComms: the debug terminal. Shows the raw conversation with the unit and
// sends a typed command line.
//
// The view follows new lines while it is at the end (and whenever the window
// is opened); scrolled up, it stays where it is. Only the last kHistoryLines
// lines are kept, so a program left open for days does not grow. The window
// never keeps its program running: closing the main window ends it.

#include <QWidget>

#include <functional>
#include <string_view>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvolink::link {

class TfrmUSB;

class TfrmComms : public QWidget {
    Q_OBJECT
public:
    // Lines kept in the view; older ones are dropped as new ones arrive.
    static constexpr int kHistoryLines = 10'000;

    // `withQuick` adds the "Quick" box; only the console asks for it.
    TfrmComms(TfrmUSB& usb, bool withQuick, QWidget* parent = nullptr);

    // Adds one line at the end of the conversation (received lines, echoes).
    void appendLine(std::string_view line);
    void appendLine(const QString& line);
    // Empties the conversation.
    void clear();
    // The conversation as plain text, one line per entry.
    QString text() const;

    // Called when "Quick" is clicked, with its new state; empty until the
    // console installs its refresh-interval setter.
    std::function<void(bool)> onQuickClicked;

    QPlainTextEdit* redtDebug = nullptr;
    QLineEdit* edtTX = nullptr;
    QPushButton* btnTransmit = nullptr;
    QCheckBox* chkQuick = nullptr;  // null in the workbench

    void btnTransmitClick();
    void chkQuickClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToEnd();

    TfrmUSB& usb_;
    // The view is at the end and stays there when the text or the view's
    // size changes; cleared when the user scrolls up.
    bool followEnd_ = true;
};

}  // namespace tarvolink::link

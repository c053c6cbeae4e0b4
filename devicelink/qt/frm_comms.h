#pragma once
// TfrmComms: the debug terminal. Shows the raw conversation with the unit,
// sends a typed command line, and carries the 100 ms timer that advances the
// reader's quiet time whether or not the window is shown.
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
class QTimer;

namespace tarvolink::link {

class TfrmUSB;
class USBcomms;

class TfrmComms : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 100;
    // Lines kept in the view; older ones are dropped as new ones arrive.
    static constexpr int kHistoryLines = 10'000;

    // `withQuick` adds the "Quick" box; only the console asks for it.
    TfrmComms(USBcomms& comms, TfrmUSB& usb, bool withQuick, QWidget* parent = nullptr);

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
    QTimer* Timer1 = nullptr;

    void btnTransmitClick();
    void Timer1Timer();
    void chkQuickClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToEnd();

    USBcomms& comms_;
    TfrmUSB& usb_;
    // The view is at the end and stays there when the text or the view's
    // size changes; cleared when the user scrolls up.
    bool followEnd_ = true;
};

}  // namespace tarvolink::link

#pragma once
// TfrmComms: the debug terminal. Shows the raw conversation with the unit,
// sends a typed command line, and carries the 100 ms timer that advances the
// reader's quiet time whether or not the window is shown.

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

private:
    USBcomms& comms_;
    TfrmUSB& usb_;
};

}  // namespace tarvolink::link

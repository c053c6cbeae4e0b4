#pragma once
// TransferDialog, the window a transfer procedure (code download, firmware
// upgrade) runs in: a caption, a progress bar and Cancel. runModal shows it
// modally, starts the transfer from a short timer once it is on screen and
// closes it when the transfer returns; while the transfer is due or running,
// Cancel, Escape and the close button ask the port to stop. The programs'
// windows (TfrmDownload, TfrmUpgrade) are this dialog with their own names and
// texts.
//
// GUI thread only; never from inside a reader-thread hook.

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarvolink::link {

class LinkPort;

class TransferDialog : public QDialog {
    Q_OBJECT
public:
    // The window's texts and the object names its parts are found by.
    struct Face {
        QString objectName;
        QString title;
        QString caption;
        QString barName;
        QString timerName;
    };

    TransferDialog(LinkPort& port, const Face& face, QWidget* parent = nullptr);

    LinkPort& port() { return port_; }

    // Empties the bar, shows the dialog modally, runs `transfer` once it is
    // shown and returns once the dialog closed. False when it closed before
    // the transfer ran (the window system refused to show it): nothing ran.
    bool runModal(const std::function<void()>& transfer);

    // `done` of `total` on the bar; totals beyond its int range in blocks.
    void showProgress(int64_t done, int64_t total);

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void reject() override;                      // Escape / close: Cancel while the transfer is due

private slots:
    void startTransfer();
    void cancelClicked();

private:
    LinkPort& port_;
    const std::function<void()>* transfer_ = nullptr;  // set while shown for one
    bool running_ = false;
    bool ran_ = false;

    QLabel* caption_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer* start_;
};

}  // namespace tarvolink::link

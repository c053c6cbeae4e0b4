#pragma once
// TfrmDownload, the "Update" dialog: sends the program image to the unit (or
// deletes the unit's code) while showing progress and offering Cancel. The
// transfer itself is CodeDownload (workbench/core/code_download.h); this
// window only shows it. Create one per program, with the main window as
// parent, and reuse it: it keeps the missed-acknowledgement count between
// transfers.
//
// The workbench installs its main window's hooks with it: Send Code to Unit
// calls sendProgram(image, unit's protocol version) after the main window's
// own checks, Delete All Code calls deleteCode().
//
// Each call shows the dialog modally, run one transfer and return once it has
// closed; every failure message has been shown by then (the outcome is for
// callers that want to react further, e.g. tests). Call them on the GUI
// thread, never from inside a reader-thread hook.

#include <QDialog>

#include <functional>
#include <optional>
#include <string_view>

#include "devicelink/qt/qt_link_port.h"
#include "engine/program_image.h"
#include "workbench/core/code_download.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tarvolink::link {
class TfrmUSB;
class USBcomms;
}  // namespace tarvolink::link

namespace tarvolink::workbench {

class TfrmDownload : public QDialog {
    Q_OBJECT
public:
    TfrmDownload(link::USBcomms& comms, link::TfrmUSB& usb, QWidget* parent = nullptr);

    // Shows the dialog and sends `image`; when `protocolVersion` (the unit's,
    // as the live readout last read it) is not ours, shows "Cannot download
    // code - please download latest Firmware and Software!" instead and sends
    // nothing.
    [[nodiscard]] DownloadOutcome sendProgram(const engine::ProgramImage& image, int protocolVersion);
    // Shows the dialog and sends an all-zero image, leaving the unit with
    // seven empty sections. Asks nothing.
    [[nodiscard]] DownloadOutcome deleteCode();
    // Shows the dialog and sends `image` as it is, without the version check:
    // for a caller that has checked the version itself (Send Code) or needs
    // none (Delete All Code with an image it has cleared).
    [[nodiscard]] DownloadOutcome sendImage(const engine::ProgramImage& image);

    int32_t missedAcknowledgements() const { return download_.missedAcknowledgements(); }

    // Where messages go; a modal message box over this dialog by default.
    // Tests replace it.
    void setMessageSink(std::function<void(std::string_view)> sink) { showMessage_ = std::move(sink); }

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void reject() override;                      // Escape / close: same as Cancel

private slots:
    void TimerStartUpgradeTimer();
    void btnCancelClick();

private:
    DownloadOutcome runModal(const engine::ProgramImage& image);

    link::QtLinkPort port_;
    CodeDownload download_;
    std::function<void(std::string_view)> showMessage_;
    const engine::ProgramImage* image_ = nullptr;  // set while shown
    bool running_ = false;                         // inside the transfer
    std::optional<DownloadOutcome> outcome_;

    QLabel* Label1;
    QProgressBar* pbarUpgrade;
    QPushButton* btnCancel;
    QTimer* TimerStartUpgrade;
};

}  // namespace tarvolink::workbench

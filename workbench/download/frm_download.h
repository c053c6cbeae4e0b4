#pragma once
// TfrmDownload, the "Update" dialog: sends the program image to the unit (or
// deletes the unit's code) while showing progress and offering Cancel. The
// transfer itself is CodeDownload (workbench/core/code_download.h), the
// window link::TransferDialog; this class joins the two. Create one per
// program, with the main window as parent, and reuse it: it keeps the
// missed-acknowledgement count between transfers.
//
// The workbench installs its main window's hooks with it: Send Code to Unit
// calls sendProgram(image, unit's protocol version) after the main window's
// own checks, Delete All Code calls deleteCode().
//
// Each call shows the dialog modally, run one transfer and return once it has
// closed; every failure message has been shown by then (the outcome is for
// callers that want to react further, e.g. tests). Call them on the GUI
// thread, never from inside a reader-thread hook.

#include <functional>
#include <string_view>

#include "devicelink/qt/transfer_dialog.h"
#include "engine/program_image.h"
#include "workbench/core/code_download.h"

namespace tarvolink::workbench {

class TfrmDownload : public link::TransferDialog {
    Q_OBJECT
public:
    explicit TfrmDownload(link::LinkPort& port, QWidget* parent = nullptr);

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

private:
    DownloadOutcome runTransfer(const engine::ProgramImage& image);

    CodeDownload download_;
    std::function<void(std::string_view)> showMessage_;
};

}  // namespace tarvolink::workbench

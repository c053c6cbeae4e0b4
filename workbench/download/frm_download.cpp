/*
 * Every public entry point ends in runTransfer, which runs one CodeDownload transfer inside the
 * dialog's modal loop. Messages go through the replaceable sink, and progress goes to the dialog's
 * bar. Only sendProgram checks the protocol version first. deleteCode sends a value-initialised
 * image, and sendImage sends whatever it is given.
 */
#include "workbench/download/frm_download.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <optional>

namespace tarvolink::workbench {

TfrmDownload::TfrmDownload(link::LinkPort& port, QWidget* parent)
    : link::TransferDialog(port,
                           {QStringLiteral("frmDownload"), QStringLiteral("Update"),
                            QStringLiteral("Updating source code on unit, please wait..."),
                            QStringLiteral("pbarUpgrade"), QStringLiteral("TimerStartUpgrade")},
                           parent)
{
    showMessage_ = [this](std::string_view message) {
        QMessageBox::information(this, QCoreApplication::applicationName(),
                                 QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    };
}

DownloadOutcome TfrmDownload::sendProgram(const engine::ProgramImage& image, int protocolVersion)
{
    // A mismatched version is refused before runTransfer, so no transfer window opens and the user
    // sees only the message.
    if (protocolVersion != kScriptProtocolVersion) {
        showMessage_(kDownloadVersionMessage);
        return DownloadOutcome::VersionRefused;
    }
    return runTransfer(image);
}

DownloadOutcome TfrmDownload::deleteCode()
{
    const engine::ProgramImage zeros{};
    return runTransfer(zeros);
}

DownloadOutcome TfrmDownload::sendImage(const engine::ProgramImage& image)
{
    return runTransfer(image);
}

DownloadOutcome TfrmDownload::runTransfer(const engine::ProgramImage& image)
{
    DownloadCallbacks callbacks;
    // The lambda reads showMessage_ when it is called, so a sink set later with setMessageSink
    // still receives the transfer's messages.
    callbacks.showMessage = [this](std::string_view message) { showMessage_(message); };
    callbacks.progress = [this](size_t done, size_t total) {
        showProgress(static_cast<int64_t>(done), static_cast<int64_t>(total));
    };
    std::optional<DownloadOutcome> outcome;
    (void)runModal([&] { outcome = download_.transfer(port(), image, callbacks); });
    // Closed before the transfer ran (the window was refused by the system):
    // nothing was sent.
    return outcome.value_or(DownloadOutcome::Stopped);
}

}  // namespace tarvolink::workbench

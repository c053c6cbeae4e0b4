#include "workbench/download/frm_download.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvolink::workbench {

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

void messageBox(QWidget* parent, std::string_view message)
{
    QMessageBox::information(parent, QCoreApplication::applicationName(), text(message));
}

}  // namespace

TfrmDownload::TfrmDownload(link::USBcomms& comms, link::TfrmUSB& usb, QWidget* parent)
    : QDialog(parent),
      port_(comms, usb),
      Label1(new QLabel(QStringLiteral("Updating source code on unit, please wait..."), this)),
      pbarUpgrade(new QProgressBar(this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      TimerStartUpgrade(new QTimer(this))
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("Update"));
    setModal(true);
    Label1->setObjectName(QStringLiteral("Label1"));
    pbarUpgrade->setObjectName(QStringLiteral("pbarUpgrade"));
    pbarUpgrade->setTextVisible(false);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    TimerStartUpgrade->setObjectName(QStringLiteral("TimerStartUpgrade"));
    TimerStartUpgrade->setSingleShot(true);
    TimerStartUpgrade->setInterval(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(pbarUpgrade);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    pbarUpgrade->setMinimumWidth(320);

    connect(TimerStartUpgrade, &QTimer::timeout, this, &TfrmDownload::TimerStartUpgradeTimer);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDownload::btnCancelClick);
    showMessage_ = [this](std::string_view message) { messageBox(this, message); };
}

DownloadOutcome TfrmDownload::sendProgram(const engine::ProgramImage& image, int protocolVersion)
{
    if (protocolVersion != kScriptProtocolVersion) {
        showMessage_(kDownloadVersionMessage);
        return DownloadOutcome::VersionRefused;
    }
    return runModal(image);
}

DownloadOutcome TfrmDownload::deleteCode()
{
    const engine::ProgramImage zeros{};
    return runModal(zeros);
}

DownloadOutcome TfrmDownload::sendImage(const engine::ProgramImage& image)
{
    return runModal(image);
}

DownloadOutcome TfrmDownload::runModal(const engine::ProgramImage& image)
{
    image_ = &image;
    outcome_.reset();
    pbarUpgrade->setRange(0, 1);
    pbarUpgrade->setValue(0);
    exec();
    image_ = nullptr;
    // Closed before the transfer ran (the window was refused by the system):
    // nothing was sent.
    return outcome_.value_or(DownloadOutcome::Stopped);
}

void TfrmDownload::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window system may show the dialog again (mapped late, restored from
    // minimised) while the transfer runs: that must not start a second one.
    if (image_ != nullptr && !outcome_ && !running_)
        TimerStartUpgrade->start();
}

void TfrmDownload::TimerStartUpgradeTimer()
{
    TimerStartUpgrade->stop();
    if (image_ == nullptr || running_)
        return;
    running_ = true;
    DownloadCallbacks callbacks;
    callbacks.showMessage = [this](std::string_view message) { showMessage_(message); };
    callbacks.progress = [this](size_t done, size_t total) {
        pbarUpgrade->setMaximum(static_cast<int>(total));
        pbarUpgrade->setValue(static_cast<int>(done));
    };
    outcome_ = download_.transfer(port_, *image_, callbacks);
    running_ = false;
    accept();
}

void TfrmDownload::btnCancelClick()
{
    port_.requestCancel();
}

void TfrmDownload::reject()
{
    // The transfer closes the window itself; until then closing means Cancel.
    if (image_ != nullptr && !outcome_) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

}  // namespace tarvolink::workbench

/*
 * runModal stores the transfer and enters exec(); showEvent arms a 1 ms single-shot timer, and
 * startTransfer then runs the transfer inside exec's event loop and accepts, which ends exec.
 * running_ and ran_ keep a repeated show or timer from starting it twice, and reject turns Escape
 * or close into a cancel request until the transfer has run.
 */
#include "devicelink/qt/transfer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "devicelink/core/link_port.h"

namespace tarvolink::link {

TransferDialog::TransferDialog(LinkPort& port, const Face& face, QWidget* parent)
    : QDialog(parent),
      port_(port),
      caption_(new QLabel(face.caption, this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      start_(new QTimer(this))
{
    setObjectName(face.objectName);
    setWindowTitle(face.title);
    setModal(true);
    caption_->setObjectName(QStringLiteral("Label1"));
    bar_->setObjectName(face.barName);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(320);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    start_->setObjectName(face.timerName);
    start_->setSingleShot(true);
    start_->setInterval(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(start_, &QTimer::timeout, this, &TransferDialog::startTransfer);
    connect(cancel_, &QPushButton::clicked, this, &TransferDialog::cancelClicked);
}

bool TransferDialog::runModal(const std::function<void()>& transfer)
{
    // Borrowed for the duration of exec() only; cleared afterwards so a late show or timer finds
    // nothing to run.
    transfer_ = &transfer;
    ran_ = false;
    // Range 0..1 at 0 shows an empty bar until showProgress sets the real total.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    exec();
    transfer_ = nullptr;
    return ran_;
}

void TransferDialog::showProgress(int64_t done, int64_t total)
{
    // E.g. total 3,000,000,000 exceeds INT_MAX, so both values are divided by 256: maximum
    // 11,718,750. A negative total gives maximum 0.
    const int64_t scale = total > std::numeric_limits<int>::max() ? 256 : 1;
    bar_->setMaximum(static_cast<int>(std::max<int64_t>(total, 0) / scale));
    bar_->setValue(static_cast<int>(done / scale));
}

void TransferDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window system may show the dialog again (mapped late, restored from
    // minimised) while the transfer runs: that must not start a second one.
    if (transfer_ != nullptr && !ran_ && !running_)
        start_->start();
}

void TransferDialog::startTransfer()
{
    start_->stop();
    if (transfer_ == nullptr || ran_ || running_)
        return;
    running_ = true;
    // Cleared first so a Cancel left from an earlier run does not stop this transfer at once.
    port_.clearCancel();
    (*transfer_)();
    running_ = false;
    ran_ = true;
    // ran_ is already true, so the accept is not intercepted and runModal returns true.
    accept();
}

void TransferDialog::cancelClicked()
{
    port_.requestCancel();
}

void TransferDialog::reject()
{
    // The transfer closes the window itself; until then closing means Cancel.
    if (transfer_ != nullptr && !ran_) {
        cancelClicked();
        // The dialog stays open; the transfer is expected to notice the cancel and return.
        return;
    }
    QDialog::reject();
}

}  // namespace tarvolink::link

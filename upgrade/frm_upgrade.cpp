/*
 * Holds the upgrade dialog and the menu command built around it. runUpgradeFromMenu finds or makes
 * the program's TfrmUpgrade under its parent, asks the user, then calls showUpgrade to run the
 * dialog modally. Showing the dialog starts a 1 ms single-shot timer. The timer's slot picks the
 * file and drives FirmwareUpgrade through a QtLinkPort, with callbacks for messages, confirmation,
 * caption and progress, and then accepts the dialog. While that runs, Cancel, Escape and close
 * only request cancellation on the port. The result comes back through upgradeSuccess and
 * outcome_.
 */
#include "upgrade/frm_upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

#include "devicelink/qt/usb_comms.h"

namespace tarvolink::upgrade {

namespace {

QString text(std::string_view view)
{
    // The size is passed explicitly because a string_view need not end in a NUL.
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

}  // namespace

UpgradePrompts defaultUpgradePrompts()
{
    UpgradePrompts prompts;
    prompts.chooseFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Upgrade Files (*.fw)"));
    };
    prompts.ask = [](QWidget* parent, const QString& title, const QString& question) {
        // Enter says No: the upgrade replaces the unit's firmware.
        return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    prompts.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox::information(parent, QCoreApplication::applicationName(), message);
    };
    return prompts;
}

TfrmUpgrade::TfrmUpgrade(UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb, QWidget* parent)
    : QDialog(parent),
      comms_(comms),
      port_(comms, usb),
      upgrade_(program),
      prompts_(defaultUpgradePrompts()),
      Label1(new QLabel(QStringLiteral("Upgrading Firmware, Please wait..."), this)),
      ProgressBar1(new QProgressBar(this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      TimerStart(new QTimer(this))
{
    setObjectName(QStringLiteral("frmUpgrade"));
    setWindowTitle(QStringLiteral("Upgrade"));
    setModal(true);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMinimumWidth(320);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    // Single-shot with a 1 ms interval, so the upgrade starts from the event loop once exec is
    // running and the dialog is on screen, not inside showEvent.
    TimerStart->setSingleShot(true);
    TimerStart->setInterval(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(TimerStart, &QTimer::timeout, this, &TfrmUpgrade::TimerStartTimer);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpgrade::btnCancelClick);
}

TfrmUpgrade& TfrmUpgrade::forParent(QWidget& parent, UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb)
{
    // Only direct children whose program matches are reused. A new window is made a child of
    // parent, so Qt deletes it with the parent.
    for (auto* existing : parent.findChildren<TfrmUpgrade*>(Qt::FindDirectChildrenOnly))
        if (existing->upgrade_.program() == program)
            return *existing;
    return *new TfrmUpgrade(program, comms, usb, &parent);
}

bool TfrmUpgrade::showUpgrade(std::string_view unitVersion)
{
    unitVersion_ = std::string(unitVersion);
    upgradeSuccess = 0;
    outcome_ = UpgradeOutcome::Declined;
    setWindowTitle(QStringLiteral("Upgrade"));
    // A range of 0 to 1 with value 0 shows an empty bar until the first progress callback sets the
    // image size as maximum.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    exec();
    return upgradeSuccess != 0;
}

void TfrmUpgrade::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event that arrives while an upgrade is running must not queue a second run.
    if (!running_)
        TimerStart->start();
}

void TfrmUpgrade::TimerStartTimer()
{
    TimerStart->stop();
    running_ = true;
    upgradeSuccess = 0;
    // Drops any cancel requested before the file is chosen.
    port_.clearCancel();
    ProgressBar1->setValue(0);

    // If no chooser is set or the dialog is cancelled, nothing runs. The dialog is still accepted,
    // with upgradeSuccess 0 and outcome_ left Declined.
    const QString file = prompts_.chooseFile ? prompts_.chooseFile(this) : QString();
    if (!file.isEmpty()) {
        UpgradeCallbacks callbacks;
        callbacks.showMessage = [this](std::string_view message) {
            if (prompts_.showMessage)
                prompts_.showMessage(this, text(message));
        };
        callbacks.confirm = [this](std::string_view question, const UpgradeHeader&) {
            return prompts_.ask && prompts_.ask(this, QStringLiteral("Warning"), text(question));
        };
        callbacks.fileOpened = [this](const std::string& path) { setWindowTitle(QString::fromStdString(path)); };
        callbacks.progress = [this](int64_t done, int64_t total) {
            // Images beyond the bar's int range are shown in whole blocks.
            const int64_t scale = total > std::numeric_limits<int>::max() ? 256 : 1;
            ProgressBar1->setMaximum(static_cast<int>(std::max<int64_t>(total, 0) / scale));
            ProgressBar1->setValue(static_cast<int>(done / scale));
        };
        // QFile::encodeName gives the name in the local 8-bit file-system encoding, which the path
        // is built from.
        outcome_ = upgrade_.runUpgrade(port_, QFile::encodeName(file).toStdString(), unitVersion_, callbacks);
        if (outcome_ == UpgradeOutcome::Upgraded)
            upgradeSuccess = 1;
    }
    running_ = false;
    // Closes exec whatever the outcome; callers read success from upgradeSuccess.
    accept();
}

void TfrmUpgrade::btnCancelClick()
{
    // Only asks the port to cancel. The dialog closes when TimerStartTimer returns.
    port_.requestCancel();
}

void TfrmUpgrade::reject()
{
    // Escape or close while running becomes a cancel request. The dialog stays open until the run
    // returns and accepts it.
    if (running_) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

bool runUpgradeFromMenu(QWidget* parent, UpgradeProgram program, link::USBcomms& comms, link::TfrmUSB& usb,
                        std::string_view unitVersion, const std::function<void()>& afterSuccess)
{
    Q_ASSERT(parent != nullptr);
    TfrmUpgrade& window = TfrmUpgrade::forParent(*parent, program, comms, usb);
    const UpgradePrompts& prompts = window.prompts();
    // A missing ask counts as No.
    if (!prompts.ask ||
        !prompts.ask(parent, QStringLiteral("Upgrade Firmware"), QStringLiteral("Do you want to upgrade the Unit?")))
        return false;
    // Returns false when the user declines, cancels, picks no file or the upgrade fails. Failure
    // messages have already been shown by the window.
    if (!window.showUpgrade(unitVersion))
        return false;
    // Runs before the success message box, so the caller's follow-up starts while that box is
    // open.
    if (afterSuccess)
        afterSuccess();
    if (prompts.showMessage)
        prompts.showMessage(parent, QStringLiteral("Unit upgraded. Please wait for unit to restart"));
    return true;
}

}  // namespace tarvolink::upgrade

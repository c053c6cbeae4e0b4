#include "upgrade/frm_upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace tarvolink::upgrade {

namespace {

QString text(std::string_view view)
{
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

TfrmUpgrade::TfrmUpgrade(UpgradeProgram program, link::LinkPort& port, QWidget* parent)
    : link::TransferDialog(port,
                           {QStringLiteral("frmUpgrade"), QStringLiteral("Upgrade"),
                            QStringLiteral("Upgrading Firmware, Please wait..."), QStringLiteral("ProgressBar1"),
                            QStringLiteral("TimerStart")},
                           parent),
      upgrade_(program),
      prompts_(defaultUpgradePrompts())
{}

TfrmUpgrade& TfrmUpgrade::forParent(QWidget& parent, UpgradeProgram program, link::LinkPort& port)
{
    for (auto* existing : parent.findChildren<TfrmUpgrade*>(Qt::FindDirectChildrenOnly))
        if (existing->upgrade_.program() == program)
            return *existing;
    return *new TfrmUpgrade(program, port, &parent);
}

bool TfrmUpgrade::showUpgrade(const std::string& unitVersion)
{
    upgradeSuccess = 0;
    outcome_ = UpgradeOutcome::Declined;
    setWindowTitle(QStringLiteral("Upgrade"));
    (void)runModal([this, &unitVersion] { upgradeChosenFile(unitVersion); });
    return upgradeSuccess != 0;
}

void TfrmUpgrade::upgradeChosenFile(const std::string& unitVersion)
{
    const QString file = prompts_.chooseFile ? prompts_.chooseFile(this) : QString();
    if (file.isEmpty())
        return;
    UpgradeCallbacks callbacks;
    callbacks.showMessage = [this](std::string_view message) {
        if (prompts_.showMessage)
            prompts_.showMessage(this, text(message));
    };
    callbacks.confirm = [this](std::string_view question, const UpgradeHeader&) {
        return prompts_.ask && prompts_.ask(this, QStringLiteral("Warning"), text(question));
    };
    callbacks.fileOpened = [this](const std::string& path) { setWindowTitle(QString::fromStdString(path)); };
    callbacks.progress = [this](int64_t done, int64_t total) { showProgress(done, total); };
    outcome_ = upgrade_.runUpgrade(port(), QFile::encodeName(file).toStdString(), unitVersion, callbacks);
    if (outcome_ == UpgradeOutcome::Upgraded)
        upgradeSuccess = 1;
}

bool runUpgradeFromMenu(QWidget* parent, UpgradeProgram program, link::LinkPort& port, const std::string& unitVersion,
                        const std::function<void()>& afterSuccess)
{
    Q_ASSERT(parent != nullptr);
    TfrmUpgrade& window = TfrmUpgrade::forParent(*parent, program, port);
    const UpgradePrompts& prompts = window.prompts();
    if (!prompts.ask ||
        !prompts.ask(parent, QStringLiteral("Upgrade Firmware"), QStringLiteral("Do you want to upgrade the Unit?")))
        return false;
    if (!window.showUpgrade(unitVersion))
        return false;
    if (afterSuccess)
        afterSuccess();
    if (prompts.showMessage)
        prompts.showMessage(parent, QStringLiteral("Unit upgraded. Please wait for unit to restart"));
    return true;
}

}  // namespace tarvolink::upgrade

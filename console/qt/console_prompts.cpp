/*
 * Fills ConsolePrompts with the real Qt dialogs, one lambda per member, none of which captures
 * anything, so the struct holds no state between calls. Each lambda turns its dialog's result into
 * the struct's contract: a bool for the two question boxes, and an empty optional for a cancelled
 * input, save or open dialog. Both question boxes go through one helper that shows plain text and
 * makes the declining button the default.
 */
#include "console/qt/console_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tarvolink::console {

namespace {

// True for `yes`. Text from the user or the unit may be part of the question.
// Every question guards something that cannot be undone: Enter says `no`.
bool question(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButton yes,
              QMessageBox::StandardButton no)
{
    QMessageBox box(QMessageBox::Question, title, text, yes | no, parent);
    // Plain text, so angle brackets in a unit's or user's words are not rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(no);
    // Any result other than the `yes` button, such as closing the box, counts as declining.
    return box.exec() == yes;
}

}  // namespace

ConsolePrompts ConsolePrompts::desktop()
{
    ConsolePrompts prompts;
    prompts.askYesNo = [](QWidget* parent, const QString& title, const QString& text) {
        return question(parent, title, text, QMessageBox::Yes, QMessageBox::No);
    };
    prompts.askText = [](QWidget* parent, const QString& title, const QString& prompt,
                         const QString& initial) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
        // `ok` is false only on cancel; an accepted empty entry still returns an empty string,
        // which is distinct from no value.
        if (!ok)
            return std::nullopt;
        return text;
    };
    prompts.showMessage = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    prompts.askSaveFile = [](QWidget* parent, const QString& title, const QString& suggestedPath,
                             const QStringList& filters) -> std::optional<SaveChoice> {
        // Preselects the first filter (an empty string when there are none); the dialog writes
        // back the filter the user ends on.
        QString chosenFilter = filters.value(0);
        const QString path =
            QFileDialog::getSaveFileName(parent, title, suggestedPath, filters.join(";;"), &chosenFilter);
        // An empty path is how the dialog reports a cancel.
        if (path.isEmpty())
            return std::nullopt;
        return SaveChoice{path, chosenFilter};
    };
    prompts.askOpenFile = [](QWidget* parent, const QString& title, const QString& folder,
                             const QStringList& filters) -> std::optional<QString> {
        // Qt separates several name filters with ";;".
        const QString path = QFileDialog::getOpenFileName(parent, title, folder, filters.join(";;"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    prompts.askOkCancel = [](QWidget* parent, const QString& title, const QString& text) {
        return question(parent, title, text, QMessageBox::Ok, QMessageBox::Cancel);
    };
    prompts.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return prompts;
}

}  // namespace tarvolink::console

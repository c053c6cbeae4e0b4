#pragma once
// Every question and message box the console puts in front of the user, and
// the two hand-offs to the desktop (open a file or an address). The windows
// call only these; the defaults show the real dialogs, tests install their
// own answers so that nothing modal blocks an offscreen run.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tarvolink::console {

struct ConsolePrompts {
    // A Yes/No box; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> askYesNo;
    // An input box; no value when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& prompt,
                                         const QString& initial)>
        askText;
    // A modal message with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showMessage;
    // The save dialog: the chosen file and the chosen filter, or no value when
    // cancelled. `filters` are Qt name filters, the first one preselected.
    struct SaveChoice {
        QString path;
        QString filter;
    };
    std::function<std::optional<SaveChoice>(QWidget* parent, const QString& title, const QString& suggestedPath,
                                            const QStringList& filters)>
        askSaveFile;
    // The open dialog: the chosen file, or no value when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& folder,
                                         const QStringList& filters)>
        askOpenFile;
    // An OK/Cancel box, Cancel the default; true for OK.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> askOkCancel;
    // Hands a web address or a local file to the desktop's default program.
    std::function<bool(const QUrl& url)> openUrl;

    // The real dialogs and QDesktopServices.
    static ConsolePrompts desktop();
};

}  // namespace tarvolink::console

#pragma once
// The console as the program builds it, over the virtual unit, with the
// user's answers scripted: every question and message is recorded, and the
// answers come from queues (Yes and an empty text when a queue is empty).

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>

#include "apps/TarvolinkTrack/console_app.h"
#include "apps/common/device_link.h"
#include "console/qt/console_widgets.h"
#include "console/qt/frm_network_wizard.h"
#include "console/qt/frm_sms_extra.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

namespace tarvolink::console::testing {

struct ScriptedUser {
    std::deque<bool> yesNo;     // answers to Yes/No boxes
    std::deque<QString> texts;  // answers to input boxes; a null QString() cancels
    std::optional<ConsolePrompts::SaveChoice> saveChoice;
    std::optional<QString> openPath;  // the open dialog's answer; none cancels
    std::deque<bool> okCancel;        // answers to OK/Cancel boxes (OK when empty)
    bool openUrlWorks = true;
    bool realYesNo = false;  // the desktop's Yes/No box instead of the queue

    QStringList questions;       // "title|text" of every Yes/No box
    QStringList messages;        // "title|text" of every message box
    QStringList inputs;          // "title|prompt|initial" of every input box
    QStringList suggestedPaths;  // the file every save dialog offered
    QStringList saveFilters;     // the file types the last save dialog offered
    QList<QUrl> opened;          // every address handed to the desktop
    QStringList confirmations;   // "title|text" of every OK/Cancel box

    ConsolePrompts prompts()
    {
        ConsolePrompts p;
        p.askYesNo = [this](QWidget* parent, const QString& title, const QString& text) {
            questions << title + "|" + text;
            if (realYesNo)
                return ConsolePrompts::desktop().askYesNo(parent, title, text);
            if (yesNo.empty())
                return true;
            const bool answer = yesNo.front();
            yesNo.pop_front();
            return answer;
        };
        p.askText = [this](QWidget*, const QString& title, const QString& prompt,
                           const QString& initial) -> std::optional<QString> {
            inputs << title + "|" + prompt + "|" + initial;
            if (texts.empty())
                return QString("");
            const QString answer = texts.front();
            texts.pop_front();
            if (answer.isNull())
                return std::nullopt;
            return answer;
        };
        p.showMessage = [this](QWidget*, const QString& title, const QString& text) { messages << title + "|" + text; };
        p.askSaveFile = [this](QWidget*, const QString&, const QString& suggestedPath,
                               const QStringList& filters) -> std::optional<ConsolePrompts::SaveChoice> {
            suggestedPaths << suggestedPath;
            saveFilters = filters;
            return saveChoice;
        };
        p.askOpenFile = [this](QWidget*, const QString&, const QString&, const QStringList&) { return openPath; };
        p.askOkCancel = [this](QWidget*, const QString& title, const QString& text) {
            confirmations << title + "|" + text;
            if (okCancel.empty())
                return true;
            const bool answer = okCancel.front();
            okCancel.pop_front();
            return answer;
        };
        p.openUrl = [this](const QUrl& url) {
            opened << url;
            return openUrlWorks;
        };
        return p;
    }
};

// A click on the button named `name`, as its clicked signal (also while the
// button is disabled, as a handler called directly runs).
inline void click(QObject& window, const char* name)
{
    emit child<QPushButton>(window, name)->clicked();
}

// Runs the slot (private too) named `slot` of `object`.
inline void invoke(QObject& object, const char* slot)
{
    if (!QMetaObject::invokeMethod(&object, slot))
        qFatal("no slot named %s", slot);
}

// Short reader timing so that tests see plugging and replies quickly.
inline link::CommsTiming quickTiming()
{
    return link::CommsTiming{20, 300, 50};
}

class ConsoleFixture {
public:
    // `coordsText`: the names file's content; `settingsIni`: the operators
    // file's content, none for a missing file; `faults`: the virtual unit's
    // options. `overLibusb`: the real USB transport instead of the virtual unit.
    explicit ConsoleFixture(const QByteArray& coordsText = {},
                            const std::optional<QByteArray>& settingsIni = std::nullopt, const std::string& faults = {},
                            bool overLibusb = false)
    {
        std::string error;
        link = link::createDeviceLink({!overLibusb, faults}, error, quickTiming());
        unit = dynamic_cast<link::VirtualUnit*>(&link->transport());
        coordsPath = dir.filePath("data/Tarvolink/coords.txt");
        if (!coordsText.isEmpty()) {
            QDir().mkpath(dir.filePath("data/Tarvolink"));
            QFile file(coordsPath);
            (void)file.open(QIODevice::WriteOnly);
            file.write(coordsText);
        }
        settingsPath = dir.filePath("Settings.ini");
        if (settingsIni) {
            QFile file(settingsPath);
            (void)file.open(QIODevice::WriteOnly);
            file.write(*settingsIni);
        }
        app = std::make_unique<ConsoleApp>(*link, coordsPath, settingsPath, user.prompts());
        // The other windows at once, as start() has them after the first
        // paint: the tests drive the main window without start() and read
        // its commands back from the terminal.
        (void)app->frmComms();
    }

    TfrmMain& main() { return app->frmMain; }

    // The commands the console sent, in order, as the terminal shows them.
    QStringList sent() const
    {
        QStringList commands;
        for (const QString& line : app->frmComms().text().split('\n'))
            if (line.startsWith("->"))
                commands << line.mid(2);
        return commands;
    }
    // Commands sent from now on: sent().mid(mark).
    qsizetype mark() const { return sent().size(); }

    QTemporaryDir dir;
    QString coordsPath;
    QString settingsPath;
    ScriptedUser user;
    std::unique_ptr<link::DeviceLink> link;
    link::VirtualUnit* unit = nullptr;  // null over libusb
    std::unique_ptr<ConsoleApp> app;
};

}  // namespace tarvolink::console::testing

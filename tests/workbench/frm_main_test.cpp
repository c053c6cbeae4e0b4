// The workbench window: menus, document commands with their questions,
// section limit, debugging run, grids, device states and the live readout
// against the virtual unit. Dialogs are replaced by scripted answers.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "engine/system_variables.h"
#include "tests/workbench/window_controls.h"
#include "workbench/code_editor.h"
#include "workbench/core/script_metrics.h"
#include "workbench/download/frm_download.h"
#include "workbench/frm_main.h"

using namespace tarvolink;
using namespace tarvolink::workbench;

namespace {

// Scripted answers and a record of every message shown.
struct Answers {
    // Answers for the open and save dialogs, taken front first; an empty queue gives a null
    // string, as a cancelled dialog does.
    std::deque<QString> paths;
    // Answers to "save changes?"; an empty queue answers Cancel.
    std::deque<Prompts::SaveChanges> saveChanges;
    // Answers to yes/no questions; an empty queue answers No.
    std::deque<bool> confirms;
    // An empty queue cancels the input box too.
    std::deque<QString> inputs;  // a null QString: the input box is cancelled
    // Text of every message box shown.
    QStringList messages;
    // Every save-changes question and every yes/no question, in order; tests count these to see
    // whether a question was asked.
    QStringList questions;
    // Every input box as "caption: prompt [starting text]", recorded before it is answered.
    QStringList prompts;

    // Builds the Prompts the window uses; the lambdas capture this, and since init assigns a fresh
    // Answers to the same member, the captured pointer stays valid across tests.
    Prompts make()
    {
        Prompts p;
        p.openPath = [this](QWidget*) { return take(paths); };
        p.savePath = [this](QWidget*) { return take(paths); };
        // Records the question with the document name before answering.
        p.saveChanges = [this](QWidget*, const QString& name) {
            questions << "save changes " + name;
            return saveChanges.empty() ? Prompts::SaveChanges::Cancel : takeFront(saveChanges);
        };
        p.message = [this](QWidget*, const QString&, const QString& text) { messages << text; };
        // Records "title: text", so a test can match both the dialog title and the question.
        p.confirm = [this](QWidget*, const QString& title, const QString& text) {
            questions << title + ": " + text;
            return !confirms.empty() && takeFront(confirms);
        };
        // The prompt is recorded with the text the box starts with; a null queued answer is used
        // up and cancels the box, unlike an empty queue, which cancels without using anything up.
        p.input = [this](QWidget*, const QString& caption, const QString& prompt, QString& text) {
            prompts << caption + ": " + prompt + " [" + text + "]";
            if (inputs.empty() || inputs.front().isNull()) {
                if (!inputs.empty())
                    inputs.pop_front();
                return false;
            }
            text = takeFront(inputs);
            return true;
        };
        return p;
    }
    // Takes the front element; the queue must not be empty.
    template <class T>
    static T takeFront(std::deque<T>& q)
    {
        T v = q.front();
        q.pop_front();
        return v;
    }
    // Like takeFront, but an empty queue gives a null QString.
    static QString take(std::deque<QString>& q) { return q.empty() ? QString() : takeFront(q); }
};

// Whole file content, or an empty array when it cannot be opened, so a missing file simply fails
// the comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes to path, replacing any earlier content; a failed open is reported as a failed
// check.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// A virtual unit whose every answer comes `slowMs` late and whose
// announcement gets none, linked to the window, and Send Code through the
// real Update dialog on it.
struct LateUnit {
    // Members are built in declaration order: the raw unit pointer is taken first, the DeviceLink
    // then takes ownership of that unit, and the terminal and download dialog are built on the
    // link's USB side and port.
    LateUnit(TfrmMain& window, unsigned slowMs)
        : unit(new link::VirtualUnit()),
          deviceLink(std::unique_ptr<link::VirtualUnit>(unit), link::CommsTiming{20, 40, 50}),
          terminal(deviceLink.usb(), false),
          download(deviceLink.port()),
          window_(window)
    {
        // Every reply from the unit comes slowMs late, and lines listed in noAnswer get no reply
        // at all.
        link::VirtualUnitFaults faults;
        faults.slowMs = slowMs;
        faults.noAnswer = {"^FW"};
        unit->setFaults(faults);
        // Attached before the window, with commands echoed to the terminal.
        deviceLink.attachTerminal(terminal, link::CommandEcho::Terminal);
        window.attachLink(deviceLink, terminal);
        // Messages from the download dialog are collected so sendCode can return them.
        download.setMessageSink([this](std::string_view m) { messages << QString::fromStdString(std::string(m)); });
        // Send Code in the window goes through the real download dialog; its result is dropped,
        // and a failure shows up only as a message in the sink.
        window.runCodeTransfer = [this](const engine::ProgramImage& image) {
            (void)download.sendProgram(image, window_.scriptProtocolVersion());
        };
    }
    // Clicks Send Code; the dialog's messages.
    QStringList sendCode()
    {
        // Clears earlier messages, so the list returned holds only this click's messages.
        messages.clear();
        window_.btnDownloadClick();
        return messages;
    }

    // Non-owning; the DeviceLink owns the unit, so the pointer is valid only while deviceLink
    // exists.
    link::VirtualUnit* unit;
    link::DeviceLink deviceLink;
    link::TfrmComms terminal;
    workbench::TfrmDownload download;
    QStringList messages;

private:
    // The window whose Send Code and protocol version this object uses.
    TfrmMain& window_;
};

// Checks on the whole window; each test gets a fresh window whose dialogs are answered from the
// Answers queues.
class FrmMainTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> window;
    // Queues of scripted answers and records of every message and question, reset by init before
    // each test.
    Answers answers;
    // Scratch folder shared by all tests of this object; file names are reused across tests.
    QTemporaryDir dir;
    template <class T>
    T* child(const char* name) const
    {
        return testing::control<T>(*window, name);
    }
    void invokeSlot(const char* slot) { testing::invokeSlot(*window, slot); }
    void doubleClickVariable(int row, int column) { testing::doubleClickVariable(*window, row, column); }

    // Inserts at the caret the way typing does, so the modified flag, the section limit and the
    // error marker all react to it.
    void typeInto(const char* text)
    {
        child<CodeEditor>("sciCode")->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, text);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Raw text of document section k as the document stores it, not as the editor shows it.
    std::string section(int k) const { return window->document().sectionText(k); }
    // Writes run.txt, opens it and clicks Debug to start a run.
    void runScript(const QByteArray& script)
    {
        writeAll(file("run.txt"), script);
        QVERIFY(window->openDocumentFile(file("run.txt")));
        child<QPushButton>("btnDebug")->click();
    }

private slots:
    // Runs before each test: fresh answer queues, then a new window that uses them.
    void init()
    {
        answers = Answers{};
        window = std::make_unique<TfrmMain>();
        window->prompts = answers.make();
    }
    // Runs after each test: destroys the window.
    void cleanup() { window.reset(); }

    // Menu titles, item captions with their shortcuts, the enabled states before any run or
    // connection, and the window's first state.
    void menusCarryTheirCaptionsShortcutsAndStates()
    {
        const QList<QAction*> top = window->menuBar()->actions();
        QStringList titles;
        for (QAction* a : top)
            titles << a->text();
        QCOMPARE(titles, QStringList({"File", "Options", "Program", "Help"}));

        QStringList file;
        for (QAction* a : top[0]->menu()->actions())
            file << (a->isSeparator() ? "-" : a->text() + "|" + a->shortcut().toString());
        QCOMPARE(file, QStringList({"&New|Ctrl+N", "&Open|Ctrl+O", "-", "&Save|Ctrl+S", "Save &As|Ctrl+A", "-",
                                    "E&xit|", "-"}));
        QStringList program;
        for (QAction* a : top[2]->menu()->actions())
            program << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
        QCOMPARE(program,
                 QStringList({"Start/Stop &Debugging", "-", "Co&ntinue", "S&tep", "&Run to Cursor (off)",
                              "&Pause (off)", "St&op (off)", "Toggle &Breakpoint", "-", "Send &Code to Unit (off)",
                              "Delete All Code on Unit (off)", "-", "Upgrade &Firmware (off)"}));
        QStringList debugKeys;
        for (const char* name :
             {"actContinue", "actStep", "actRunToCursor", "actPause", "actStop", "actToggleBreakpoint"})
            debugKeys << child<QAction>(name)->shortcut().toString();
        // Debug shortcuts in the same order as the action names above.
        QCOMPARE(debugKeys, QStringList({"F5", "F10", "Ctrl+F10", "Ctrl+Alt+Pause", "Shift+F5", "F9"}));
        QCOMPARE(child<QAction>("menuVersion")->text(), QString("Version: 2.06"));
        // The Help menu holds three entries with a separator in the middle.
        QCOMPARE(top[3]->menu()->actions().size(), 3);
        QVERIFY(top[3]->menu()->actions()[1]->isSeparator());
        QVERIFY(child<QAction>("menuAutoSave")->isCheckable());
        QVERIFY(!child<QAction>("menuAutoSave")->isChecked());
        QCOMPARE(child<QAction>("menuDebugTerminal")->shortcut(), QKeySequence("Ctrl+Alt+D"));

        QCOMPARE(window->windowTitle(), QString("Tarvolink Control"));
        QCOMPARE(child<QPushButton>("btnDebug")->text(), QString("Debug"));  // stopped by the first New
        QVERIFY(!child<QPushButton>("btnDownload")->isVisible());
        QCOMPARE(window->statusText(1), QString("No USB Hardware Connected"));
        QCOMPARE(child<QTabWidget>("PageControl")->tabText(0), QString("Coding"));
        QCOMPARE(child<QTabWidget>("PageControl")->tabText(1), QString("Debugging"));
    }

    void everyControlIsFoundByItsDesignName()
    {
        // An object of this name exists and inherits the given class; each name list below is
        // checked against one class.
        const auto found = [this](const char* name, const char* className) {
            QObject* o = window->findChild<QObject*>(name);
            return o && o->inherits(className);
        };
        for (const char* name : {"PageControl", "PageControl1"})
            QVERIFY2(found(name, "QTabWidget"), name);
        for (const char* name : {"btnDebug", "btnDownload", "btnShake", "btnSimulate"})
            QVERIFY2(found(name, "QPushButton"), name);
        for (const char* name :
             {"lblHardwareConnected", "imgLED", "lblFrom", "lblMessage", "statusPanel0", "statusPanel1"})
            QVERIFY2(found(name, "QLabel"), name);
        for (const char* name : {"tbarBattery", "tbarSupply", "tbarIO1", "tbarIO2", "tbarIO3", "tbarShake"})
            QVERIFY2(found(name, "QSlider"), name);
        for (const char* name : {"tmrInterval", "tmrMilliSeconds", "tmrUpdateVariables", "tmrByteBudget"})
            QVERIFY2(found(name, "QTimer"), name);
        for (const char* name :
             {"menuNew", "menuOpen", "menuSave", "menuSaveAs", "menuExit", "menuDebugTerminal", "menuAutoSave",
              "menuDebug", "menuDownload", "menuDeleteCode", "menuUpgradeFirmware", "menuVersion", "menuWebAddress"})
            QVERIFY2(found(name, "QAction"), name);
        QVERIFY(found("tabCode", "QWidget") && found("tabDebug", "QWidget"));
        QVERIFY(found("pnlSimulate", "QFrame") && found("pnlNSimulate", "QFrame"));
        QVERIFY(found("sciCode", "QsciScintilla") && found("memoDebug", "QPlainTextEdit"));
        QVERIFY(found("cboxSimulate", "QComboBox") && found("edtFrom", "QLineEdit"));
        QVERIFY(found("memoTrigger", "QPlainTextEdit"));
    }

    void selectorPanelsStandInTheirOrderAndSwitchSections()
    {
        QStringList order;
        // Collects the selector panels whose names start with one of these prefixes.
        for (QFrame* panel : window->findChildren<QFrame*>(QRegularExpression("^pnl(Startup|Timer|Incoming|Acc)"))) {
            order << panel->objectName();
        }
        // Column order, top to bottom.
        QStringList byPosition = order;
        std::sort(byPosition.begin(), byPosition.end(), [this](const QString& a, const QString& b) {
            return window->findChild<QFrame*>(a)->y() < window->findChild<QFrame*>(b)->y();
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Sorted by vertical position again once the window is shown and laid out; this order, top
        // to bottom, is what gets compared.
        std::sort(byPosition.begin(), byPosition.end(), [this](const QString& a, const QString& b) {
            return window->findChild<QFrame*>(a)->y() < window->findChild<QFrame*>(b)->y();
        });
        QCOMPARE(byPosition, QStringList({"pnlStartup", "pnlTimer", "pnlIncomingCall", "pnlIncomingSMS",
                                          "pnlIncomingUSSD", "pnlIncomingGPRS", "pnlAccelerometer"}));

        // STARTUP is section 0, current at start and showing its default comment.
        QCOMPARE(window->currentSection(), 0);
        QCOMPARE(child<CodeEditor>("sciCode")->bytes(), std::string("// Code to execute when unit starts up"));
        // Typed text goes into the editor only; it is stored back into its section when another
        // section is chosen.
        typeInto("X = 1\r\n");
        // A click on a panel makes its section current; the text typed into STARTUP is stored
        // first.
        QTest::mouseClick(window->findChild<QFrame*>("pnlAccelerometer"), Qt::LeftButton);
        QCOMPARE(window->currentSection(), int(engine::MOVEMENT));
        QVERIFY(section(0).starts_with("X = 1\r\n"));
        QVERIFY(child<CodeEditor>("sciCode")->bytes().starts_with("// Code to execute when detecting movement."));
        // The current panel's background is this green; the other panels keep another colour.
        QCOMPARE(window->findChild<QFrame*>("pnlAccelerometer")->palette().color(QPalette::Window),
                 QColor(192, 220, 192));
        QVERIFY(window->findChild<QFrame*>("pnlStartup")->palette().color(QPalette::Window) != QColor(192, 220, 192));

        // The file marker word is no selector name: nothing is current, the editor keeps its text.
        window->selectSection("MOVEMENT");
        // With no section current, text typed now belongs to no section.
        QCOMPARE(window->currentSection(), -1);
        typeInto("lost");
        window->selectSection("TIMER");
        // Choosing TIMER stores "lost" nowhere: section 4 still starts with its default comment.
        QVERIFY(section(4).starts_with("// Code to execute when detecting movement."));
    }

    // Lexer, line endings, margins, caret, edge column and style colours of the editor, and the
    // keyword colouring that follows from them.
    void editorSettings()
    {
        CodeEditor* e = child<CodeEditor>("sciCode");
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETLEXER), long(QsciScintillaBase::SCLEX_VB));
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETEOLMODE), long(QsciScintillaBase::SC_EOL_CRLF));
        QVERIFY(e->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0) >= 25l);  // grows with the numbers
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1), 16l);
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETCARETWIDTH), 3l);
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD), 500l);
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETEDGECOLUMN), 200l);
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACKALPHA), 60l);
        // Scintilla colours are BGR, so 0x800000 is navy, not maroon.
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 3), long(0x800000));  // navy, BGR
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 4), long(0x000080));  // maroon
        QCOMPARE(e->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 2), long(0x008000));  // green
        QVERIFY(e->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, 3) != 0);

        // Keywords colour in either case, numbers and strings too, as soon as the text is set.
        e->setBytes("if LED = 12 THEN SENDSMS(\"1\", \"hi\")");
        QCOMPARE(e->styleAt(0), 3);   // if
        QCOMPARE(e->styleAt(3), 3);   // LED
        QCOMPARE(e->styleAt(9), 2);   // 12
        QCOMPARE(e->styleAt(12), 3);  // THEN
        QCOMPARE(e->styleAt(17), 3);  // SENDSMS
        QCOMPARE(e->styleAt(31), 4);  // "hi"
        // The keyword list holds each word in lower and upper case, separated by spaces.
        QVERIFY(editorKeywords().contains(" sendsms SENDSMS "));
    }

    // New, Open and close ask before dropping changes; Save writes the sections behind their
    // markers, and a name without an extension gets ".txt".
    void saveAndOpenRoundTripAndAskBeforeDiscarding()
    {
        typeInto("A = 1\r\n");
        QVERIFY(window->isModified());
        // New with changes: Cancel keeps everything.
        child<QAction>("menuNew")->trigger();
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY(window->isModified());
        QVERIFY(child<CodeEditor>("sciCode")->bytes().starts_with("A = 1"));

        // Save (no name yet) asks for a path; ".txt" is added.
        answers.saveChanges.push_back(Prompts::SaveChanges::Save);
        answers.paths.push_back(file("demo"));
        child<QAction>("menuNew")->trigger();
        QCOMPARE(window->fileName(), QString());  // a new document after saving
        // The file starts with a line feed, the STARTUP marker line, then the section text with
        // its CRLF.
        QVERIFY(readAll(file("demo.txt")).startsWith("\n//~~STARTUP\nA = 1\r\n"));
        QVERIFY(!window->isModified());

        // Open it again: not modified, the STARTUP section shown.
        answers.paths.push_back(file("demo.txt"));
        child<QAction>("menuOpen")->trigger();
        QCOMPARE(window->fileName(), file("demo.txt"));
        QVERIFY(child<CodeEditor>("sciCode")->bytes().starts_with("A = 1\r\n"));
        QVERIFY(!window->isModified());

        // Discard throws the change away; cancelling the open dialog keeps the document.
        typeInto("B = 2\r\n");
        // Discard, and the open dialog gets no path, so it is cancelled: the name and section
        // stay.
        answers.saveChanges.push_back(Prompts::SaveChanges::Discard);
        child<QAction>("menuOpen")->trigger();
        QCOMPARE(window->fileName(), file("demo.txt"));
        QCOMPARE(window->currentSection(), 0);

        // Closing with changes asks too; Cancel keeps the window.
        typeInto("C = 3\r\n");
        window->show();
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        answers.saveChanges.push_back(Prompts::SaveChanges::Discard);
        // Discard lets the close go ahead.
        QVERIFY(window->close());
    }

    // A name typed without ".txt" is saved with it; if that .txt file exists, it is replaced only
    // after a Yes.
    void saveAsksBeforeReplacingTheFileItsTxtNameMeans()
    {
        // "demo" (in a folder with a dot in its name) is saved as demo.txt;
        // an existing demo.txt is only replaced after a Yes.
        QVERIFY(QDir(dir.path()).mkpath("j.doe"));
        const QString folder = dir.filePath("j.doe");
        writeAll(folder + "/demo.txt", "keep me");
        typeInto("A = 1\r\n");
        answers.paths.push_back(folder + "/demo");
        // No to "replace?": nothing is written, the changes stay, and the document stays untitled.
        answers.confirms.push_back(false);
        QVERIFY(!window->menuSaveAsClick());
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].startsWith("Save As: " + folder + "/demo.txt already exists"),
                 qPrintable(answers.questions[0]));
        QCOMPARE(readAll(folder + "/demo.txt"), QByteArray("keep me"));
        QVERIFY(window->isModified());
        QCOMPARE(window->fileName(), QString());

        answers.paths.push_back(folder + "/demo");
        answers.confirms.push_back(true);
        // Yes: the old content is replaced, and the document takes the .txt name.
        QVERIFY(window->menuSaveAsClick());
        QVERIFY(readAll(folder + "/demo.txt").startsWith("\n//~~STARTUP\nA = 1\r\n"));
        QCOMPARE(window->fileName(), folder + "/demo.txt");

        // A new name, or the very name the dialog asked about: no question of ours.
        answers.paths.push_back(folder + "/other");
        QVERIFY(window->menuSaveAsClick());
        answers.paths.push_back(folder + "/demo.txt");
        QVERIFY(window->menuSaveAsClick());
        QCOMPARE(answers.questions.size(), 2);
        QVERIFY(QFile::exists(folder + "/other.txt"));
    }

    // The title shows the file name, with "*" while changes are unsaved; an untitled document
    // shows only the program name.
    void titleShowsTheFileNameAndUnsavedChanges()
    {
        QCOMPARE(window->windowTitle(), QString("Tarvolink Control"));
        typeInto("A = 1\r\n");
        // Untitled, so no "*" even though the document is modified.
        QCOMPARE(window->windowTitle(), QString("Tarvolink Control"));
        answers.paths.push_back(file("titled"));
        QVERIFY(window->menuSaveClick());
        QCOMPARE(window->windowTitle(), QString("titled.txt - Tarvolink Control"));
        typeInto("B = 2\r\n");
        QCOMPARE(window->windowTitle(), QString("titled.txt* - Tarvolink Control"));
        QVERIFY(window->menuSaveClick());
        QCOMPARE(window->windowTitle(), QString("titled.txt - Tarvolink Control"));

        // Opening another file moves the title to that name, and New clears it.
        writeAll(file("other.txt"), "\n//~~STARTUP\nX = 1");
        QVERIFY(window->openDocumentFile(file("other.txt")));
        QCOMPARE(window->windowTitle(), QString("other.txt - Tarvolink Control"));
        child<QAction>("menuNew")->trigger();
        QCOMPARE(window->windowTitle(), QString("Tarvolink Control"));
    }

    // A file with no section marker opens only after a Yes, and then untitled, so the file it came
    // from is never written unasked.
    void aFileWithoutSectionMarkersOpensOnlyAfterAYes()
    {
        const QByteArray note = "Shopping list\nmilk\n";
        writeAll(file("note.txt"), note);
        writeAll(file("script.txt"), "\n//~~STARTUP\nA = 1");
        QVERIFY(window->openDocumentFile(file("script.txt")));

        // No answer given: the default, No. The document stays as it was.
        QVERIFY(!window->openDocumentFile(file("note.txt")));
        QCOMPARE(answers.questions.size(), 1);
        QVERIFY2(answers.questions[0].contains("no section marker"), qPrintable(answers.questions[0]));
        QCOMPARE(window->fileName(), file("script.txt"));
        QCOMPARE(section(0), std::string("A = 1"));
        // Saving writes script.txt, the document's own file, and leaves note.txt untouched.
        QVERIFY(window->menuSaveClick());
        QCOMPARE(readAll(file("note.txt")), note);

        // Opened anyway: untitled, so no save replaces the note unasked.
        answers.confirms.push_back(true);
        QVERIFY(window->openDocumentFile(file("note.txt")));
        QCOMPARE(window->fileName(), QString());
        QCOMPARE(window->windowTitle(), QString("Tarvolink Control"));
        QCOMPARE(section(0), std::string());
        // With Auto Save on, starting a run on an untitled document asks for a name.
        child<QAction>("menuAutoSave")->setChecked(true);
        typeInto("A = 2\r\n");
        answers.paths.push_back(file("from-note.txt"));
        child<QPushButton>("btnDebug")->click();  // Auto Save asks for a name
        child<QPushButton>("btnDebug")->click();
        // One path used up by the first click; the second click stops the run.
        QVERIFY(answers.paths.empty());
        QCOMPARE(readAll(file("note.txt")), note);
        QVERIFY(readAll(file("from-note.txt")).startsWith("\n//~~STARTUP\nA = 2\r\n"));
    }

    // A file opened under a name without an extension is written back under that same name,
    // without adding ".txt" and without asking.
    void saveWritesAnOpenedFileUnderItsOwnName()
    {
        // "demo" has no extension: Save and Auto Save write it, not demo.txt,
        // and ask nothing. ".txt" is for names typed in the save dialog.
        QVERIFY(QDir(dir.path()).mkpath("j.doe"));
        const QString folder = dir.filePath("j.doe");
        // Both files exist; only the opened one may change.
        writeAll(folder + "/demo", "\n//~~STARTUP\nA = 1");
        writeAll(folder + "/demo.txt", "keep me");
        QVERIFY(window->openDocumentFile(folder + "/demo"));
        QCOMPARE(window->windowTitle(), QString("demo - Tarvolink Control"));
        typeInto("B = 2\r\n");
        QVERIFY(window->menuSaveClick());
        QCOMPARE(window->fileName(), folder + "/demo");
        QVERIFY(readAll(folder + "/demo").contains("B = 2\r\n"));

        typeInto("C = 3\r\n");
        child<QAction>("menuAutoSave")->setChecked(true);
        // Auto Save saves to the opened file before the run starts, without any dialog.
        child<QPushButton>("btnDebug")->click();
        QVERIFY(window->isDebugging());
        child<QPushButton>("btnDebug")->click();
        QVERIFY(readAll(folder + "/demo").contains("C = 3\r\n"));
        QCOMPARE(window->fileName(), folder + "/demo");
        QCOMPARE(readAll(folder + "/demo.txt"), QByteArray("keep me"));
        QVERIFY2(answers.questions.isEmpty(), qPrintable(answers.questions.join("|")));
    }

    // A file with LF line ends and blank lines opens unchanged and is written back byte for byte
    // after two saves.
    void openedLfFileKeepsItsBlankLinesAndSavesBackUnchanged()
    {
        // Mostly LF, with one CRLF in TIMER; the LF before each marker belongs to the file layout,
        // not to the section above it.
        const QByteArray bytes = "\n//~~STARTUP\nA = 1\n\nB = 2\n\n//~~TIMER\nT = 1\r\n\n//~~CALL\n\n//~~SMS\n\n"
                                 "//~~MOVEMENT\n\n//~~USSD\n\n//~~GPRS\nG";
        writeAll(file("lf.txt"), bytes);
        QVERIFY(window->openDocumentFile(file("lf.txt")));
        // The editor shows STARTUP with its LF endings and blank line as in the file, not
        // converted to CRLF.
        QCOMPARE(child<CodeEditor>("sciCode")->bytes(), std::string("A = 1\n\nB = 2\n"));
        QVERIFY(window->menuSaveClick());
        // Saved, opened and saved again, the file must still equal the original bytes.
        QVERIFY(window->openDocumentFile(file("lf.txt")));
        QVERIFY(window->menuSaveClick());
        QCOMPARE(readAll(file("lf.txt")), bytes);
    }

    // A save that fails names the file in its message, leaves the document modified and gives it
    // no name.
    void failedSaveNamesTheFileAndKeepsTheChanges()
    {
        typeInto("A = 1\r\n");
        // The folders in this path do not exist, so the file cannot be created.
        answers.paths.push_back(dir.filePath("missing/folder/x.txt"));
        QVERIFY(!window->menuSaveAsClick());
        QCOMPARE(answers.messages.size(), 1);
        QVERIFY(answers.messages[0].contains(dir.filePath("missing/folder/x.txt")));
        QVERIFY(answers.messages[0].contains("folder"));
        QVERIFY(window->isModified());
        QCOMPARE(window->fileName(), QString());
    }

    // A section longer than kSectionTextLimit is cut only after the user agrees, and text typed at
    // the limit is refused.
    void sectionLimitNeverCutsUnseen()
    {
        // A section of exactly the limit opens without a word and takes no more text.
        QByteArray exact = "\n//~~STARTUP\n" + QByteArray(int(kSectionTextLimit), 'a');
        writeAll(file("exact.txt"), exact);
        QVERIFY(window->openDocumentFile(file("exact.txt")));
        QVERIFY(answers.questions.isEmpty());
        QCOMPARE(child<CodeEditor>("sciCode")->byteLength(), int(kSectionTextLimit));
        // One more typed character is refused: the length stays at the limit and the document
        // stays unmodified.
        typeInto("b");
        QCOMPARE(child<CodeEditor>("sciCode")->byteLength(), int(kSectionTextLimit));
        // Status panel 2 names the limit number.
        QVERIFY(window->statusText(2).contains("49151"));
        QVERIFY(!window->isModified());

        // One more character: the user is told before anything is cut, and may refuse.
        writeAll(file("long.txt"), exact + "b\n//~~TIMER\nT = 1");
        answers.confirms.push_back(false);
        // No to cutting: the open is refused and the earlier document stays.
        QVERIFY(!window->openDocumentFile(file("long.txt")));
        QCOMPARE(answers.questions.size(), 1);
        // 49151 + "b": the LF the writer puts before the next marker is no section text.
        QVERIFY2(answers.questions[0].contains("STARTUP (49152 characters)"), qPrintable(answers.questions[0]));
        QCOMPARE(window->fileName(), file("exact.txt"));

        answers.confirms.push_back(true);
        // Yes: STARTUP is cut to the limit, TIMER is kept whole, and the document counts as
        // modified.
        QVERIFY(window->openDocumentFile(file("long.txt")));
        QCOMPARE(section(0).size(), kSectionTextLimit);
        QCOMPARE(section(1), std::string("T = 1"));
        QVERIFY(window->isModified());  // the cut text is not in the file yet
    }

    // Bytes that are not text pass through open and save unchanged; a missing file gives one
    // message and leaves the document as it was.
    void aFileThatIsNotTextComesBackByteForByte()
    {
        QByteArray binary;
        // Every byte value from 0 to 255, with LF and CR replaced by 'x' so that no line break is
        // added.
        for (int i = 0; i < 256; ++i)
            binary.append(char(i == '\n' || i == '\r' ? 'x' : i));
        writeAll(file("binary.txt"), "\n//~~STARTUP\n" + binary);
        QVERIFY(window->openDocumentFile(file("binary.txt")));
        QCOMPARE(section(0), binary.toStdString());
        QVERIFY(window->saveDocument(file("binary-copy.txt")));
        // The marker part "\n//~~STARTUP\n" is 13 bytes long, so the section starts at offset 13.
        QCOMPARE(readAll(file("binary-copy.txt")).mid(13, 256), binary);

        // The missing file leaves the name from the save above.
        QVERIFY(!window->openDocumentFile(file("no-such-file.txt")));
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(window->fileName(), file("binary-copy.txt"));
    }

    // A run executes STARTUP, repeats TIMER, and answers simulated triggers; Stop disables the
    // simulation buttons.
    void debuggingRunsStartupTimerAndTriggers()
    {
        // STARTUP sets N to 0 with TIMER_INTERVAL 0; TIMER adds 1 to N; the SMS section sends the
        // incoming message back to its sender.
        runScript("//~~STARTUP\nN = 0\nTIMER_INTERVAL = 0\n//~~TIMER\nN = N + 1\n//~~SMS\nSENDSMS(SMS_NUMBER$, "
                  "SMS_MESSAGE$)\n");
        QCOMPARE(child<QPushButton>("btnDebug")->text(), QString("Stop"));
        QVERIFY(window->isDebugging());
        QCOMPARE(child<QTabWidget>("PageControl")->currentWidget(), child<QWidget>("tabDebug"));
        QVERIFY(child<QPushButton>("btnSimulate")->isEnabled());
        QVERIFY(child<DebugOutput>("memoDebug")->toPlainText().contains("Minimising STARTUP code"));
        // The run sets the simulated clock, so the year is above 0.
        QVERIFY(window->session().variables().number(engine::RTC_YEAR) > 0);
        // The system grid has 60 rows, so slot 60 is the first user variable, N here; more than 3
        // means TIMER has run repeatedly.
        QTRY_VERIFY(window->session().variables().number(60) > 3);

        // Choosing Incoming SMS shows the message box and labels it.
        child<QComboBox>("cboxSimulate")->setCurrentText("Incoming SMS");
        QVERIFY(child<QPlainTextEdit>("memoTrigger")->isVisibleTo(window.get()));
        QCOMPARE(child<QLabel>("lblMessage")->text(), QString("SMS Message:"));
        // The line feed typed in the box is stored as CRLF in SMS_MESSAGE.
        child<QPlainTextEdit>("memoTrigger")->setPlainText("two\nlines");
        child<QPushButton>("btnSimulate")->click();
        QVERIFY(child<DebugOutput>("memoDebug")
                    ->toPlainText()
                    .contains("Simulate incoming SMS from: 0820000000 with message: \"two"));
        QCOMPARE(window->session().variables().string(engine::SMS_MESSAGE), std::string_view("two\r\nlines"));
        // The SMS section answers the default sender number.
        QTRY_VERIFY(child<DebugOutput>("memoDebug")->toPlainText().contains("SMS to: 0820000000"));
        // No trigger is left pending once the SMS has been handled.
        QCOMPARE(window->simulation().pendingBits(), 0u);

        // USSD has no sender, so the From field is hidden.
        child<QComboBox>("cboxSimulate")->setCurrentText("Incoming USSD");
        QVERIFY(!child<QLineEdit>("edtFrom")->isVisibleTo(window.get()));
        QCOMPARE(child<QLabel>("lblMessage")->text(), QString("USSD String:"));
        // Start Trip takes no text; the click sets TRIP_STATUS to 1 and the trip state on.
        child<QComboBox>("cboxSimulate")->setCurrentText("Start Trip");
        QVERIFY(!child<QPlainTextEdit>("memoTrigger")->isVisibleTo(window.get()));
        child<QPushButton>("btnSimulate")->click();
        QCOMPARE(window->session().variables().number(engine::TRIP_STATUS), 1.0f);
        QVERIFY(window->refreshState().tripOn());

        // Stopping the run brings back the Debug caption and disables Simulate and Shake.
        child<QPushButton>("btnDebug")->click();
        QCOMPARE(child<QPushButton>("btnDebug")->text(), QString("Debug"));
        QVERIFY(!child<QPushButton>("btnSimulate")->isEnabled());
        QVERIFY(!child<QPushButton>("btnShake")->isEnabled());
    }

    // With Auto Save on, each run first asks to save; a cancelled dialog still lets the run start.
    void autoSaveSavesBeforeARunAndACancelStillStarts()
    {
        child<QAction>("menuAutoSave")->setChecked(true);
        child<QPushButton>("btnDebug")->click();  // new document, dialog cancelled: nothing saved, the run starts
        QVERIFY(window->isDebugging());
        QCOMPARE(window->fileName(), QString());
        child<QPushButton>("btnDebug")->click();  // stopping asks again (cancelled again)
        QVERIFY(!window->isDebugging());

        typeInto("A = 1\r\n");
        // With a path queued, the run saves first: the document gets the name and is no longer
        // modified.
        answers.paths.push_back(file("auto.txt"));
        child<QPushButton>("btnDebug")->click();
        QVERIFY(window->isDebugging());
        QCOMPARE(window->fileName(), file("auto.txt"));
        QVERIFY(readAll(file("auto.txt")).startsWith("\n//~~STARTUP\nA = 1\r\n"));
        QVERIFY(!window->isModified());
        child<QPushButton>("btnDebug")->click();
    }

    // Shake runs MOVEMENT; a section that fails at run time stops debugging and marks the grid.
    void scriptErrorStopsDebuggingAndShakeRunsMovement()
    {
        // TIMER holds an unbalanced parenthesis, so its first run fails.
        runScript("//~~STARTUP\nLED = 1\n//~~MOVEMENT\nLED = 2\n//~~TIMER\nX = (\n");
        QCOMPARE(window->ledState(), 1);
        child<QSlider>("tbarShake")
            ->setValue(child<QSlider>("tbarShake")->maximum());  // the strongest shake, at the top
        child<QPushButton>("btnShake")->click();
        // MOVEMENT ran: LED is 2 and the acceleration components add up to more than 2.
        QCOMPARE(window->ledState(), 2);
        QVERIFY(window->session().variables().number(engine::ACC_X) +
                    window->session().variables().number(engine::ACC_Y) +
                    window->session().variables().number(engine::ACC_Z) >
                2.0f);
        // TIMER fails at its first run: the run stops and the grid notes it.
        QTRY_VERIFY(!window->isDebugging());
        QCOMPARE(child<QPushButton>("btnDebug")->text(), QString("Debug"));
        window->refreshGrids();
        // Row 0, note column 3.
        QCOMPARE(window->grids().variables()->cell(0, 3), QString("Check Code!"));
        QVERIFY(child<DebugOutput>("memoDebug")->toPlainText().contains("Error on line"));
    }

    // A run-time error reports the compiled line, marks the user's line in the editor, and brings
    // the failing section into view.
    void scriptErrorMarksTheSourceLine()
    {
        runScript("//~~STARTUP\n// first comment\nA = 1\n// more\n5 = 3\nC = 3\n//~~TIMER\nT = 1\n");
        QVERIFY(!window->isDebugging());
        QVERIFY(child<DebugOutput>("memoDebug")
                    ->toPlainText()
                    .contains("Error on line 2 when processing 'number' --> 5 = 3"));
        QCOMPARE(window->currentSection(), 0);
        QCOMPARE(child<CodeEditor>("sciCode")->markedErrorLine(), 3);  // "5 = 3" in the editor
        // Any edit removes the marker.
        typeInto("x");
        QCOMPARE(child<CodeEditor>("sciCode")->markedErrorLine(), -1);

        // An error in another section brings that section into the editor.
        runScript("//~~STARTUP\nTIMER_INTERVAL = 0\n//~~TIMER\nT = 1\r\n\r\n\r\n5 = 3\n");
        QTRY_VERIFY(!window->isDebugging());
        QCOMPARE(window->currentSection(), 1);
        QCOMPARE(child<CodeEditor>("sciCode")->markedErrorLine(), 3);
        child<QPushButton>("btnDebug")->click();  // a new run clears the marker
        QCOMPARE(child<CodeEditor>("sciCode")->markedErrorLine(), -1);
        child<QPushButton>("btnDebug")->click();
    }

    // A Stop ends a section's WAIT early, but no new run starts until the section has run to its
    // end.
    void noSecondRunStartsWhileASectionWaits()
    {
        // Timers fire inside the section's WAIT; what they see is recorded there.
        bool sawRun = false;
        bool stillRunningAfterStop = false;
        bool restartRefused = false;
        // Fires 300 ms in, while TIMER is inside WAIT(60000).
        QTimer::singleShot(300, window.get(), [&] {
            sawRun = window->session().sectionRunning();
            child<QPushButton>("btnShake")->click();  // queued inside the wait; the stop drops it
            child<QPushButton>("btnDebug")->click();  // stop: the wait ends early
            stillRunningAfterStop = window->session().sectionRunning();
            child<QPushButton>("btnDebug")->click();  // a new start while the section unwinds
            restartRefused = !window->isDebugging();
        });
        // TIMER sets N to 1, waits, then adds 10, so one full run leaves 11.
        runScript("//~~STARTUP\nTIMER_INTERVAL = 0\n//~~TIMER\nN = N + 1\nWAIT(60000)\nN = N + 10\n");
        QTRY_VERIFY(sawRun);
        QVERIFY(stillRunningAfterStop);
        QVERIFY(restartRefused);
        // Status panel 2 explains the refused start.
        QVERIFY(window->statusText(2).contains("still waiting"));
        QTRY_VERIFY(!window->session().sectionRunning());
        QCOMPARE(window->session().variables().number(60), 11.0f);  // the section ran to its end once
        QVERIFY(!window->isDebugging());
    }

    // The grids list user names, system slots and their notes; a value cell can be edited with
    // checks on the input.
    void gridsShowNamedSlotsAndEditSystemValues()
    {
        // Two numeric user variables and one string; GPS_LOCK 3 and GPS_SAT 8 give the note "3/8
        // satellites".
        runScript("//~~STARTUP\nA = 1\nB = 2\nC$ = \"x\"\nGPS_LOCK = 3\nGPS_SAT = 8\n");
        window->refreshGrids();
        QCOMPARE(window->grids().userVariables()->rowCount(), 2);
        QCOMPARE(window->grids().userVariables()->cell(1, 0), QString("B"));
        QCOMPARE(window->grids().userStrings()->cell(0, 1), QString("x"));
        QCOMPARE(window->grids().variables()->rowCount(), 60);
        QCOMPARE(window->grids().variables()->cell(27, 3), QString("3/8 satellites"));
        // The system string grid has 5 rows.
        QCOMPARE(window->grids().systemStrings()->rowCount(), 5);
        child<QPushButton>("btnDebug")->click();

        runScript("//~~STARTUP\n");
        window->refreshGrids();
        QCOMPARE(window->grids().userVariables()->rowCount(), 1);  // one empty row
        QCOMPARE(window->grids().userVariables()->cell(0, 0), QString());

        // Row r shows slot r - 1. Unchanged text writes nothing; "abc" stores 0; 1e39 is refused.
        const int timerRow = engine::TIMER_INTERVAL + 1;
        // One answer per double click: the unchanged "1000", "abc", "1e39" beyond float range, and
        // a null string that cancels.
        answers.inputs = {"1000", "abc", "1e39", QString()};
        window->session().variables().setNumber(engine::TIMER_INTERVAL, 1000);
        window->refreshGrids();
        doubleClickVariable(timerRow, 1);
        // The prompt names the variable and starts from its current value.
        QCOMPARE(answers.prompts[0], QString("Debug: Please enter new value for TIMER_INTERVAL [1000]"));
        doubleClickVariable(timerRow, 1);
        // "abc" is stored as 0.
        QCOMPARE(window->session().variables().number(engine::TIMER_INTERVAL), 0.0f);
        window->session().variables().setNumber(engine::TIMER_INTERVAL, 7);
        window->refreshGrids();
        doubleClickVariable(timerRow, 1);
        // 1e39 is refused with a message and the slot keeps 7.
        QCOMPARE(answers.messages, QStringList({"Invalid value!"}));
        QCOMPARE(window->session().variables().number(engine::TIMER_INTERVAL), 7.0f);
        doubleClickVariable(timerRow, 1);  // cancelled
        QCOMPARE(window->session().variables().number(engine::TIMER_INTERVAL), 7.0f);
    }

    void byteBudgetFollowsTyping()
    {
        // Status panel 0 shows the budget for the image the current sections need.
        QCOMPARE(window->statusText(0),
                 QString::fromStdString(byteBudgetText(imageBytesNeeded(window->document().sections()))));
        child<CodeEditor>("sciCode")->setBytes({});
        // Five lines with 4000 letters each: the typed text is about 20000 bytes, so the panel
        // starts with "20" and gets a colour.
        for (int i = 0; i < 5; ++i)
            typeInto(QByteArray("V")
                         .append(QByteArray::number(i))
                         .append(" = \"")
                         .append(QByteArray(4000, 'x'))
                         .append("\"\r\n")
                         .constData());
        QTRY_VERIFY(window->statusText(0).startsWith("20"));
        QVERIFY(child<QLabel>("statusPanel0")->styleSheet().contains("color"));
    }

    // Send Code, Delete Code and Upgrade are refused while one of them runs or while a section
    // waits, the poll stays off meanwhile, and the window's close waits for the transfer.
    void noTransferStartsInsideAnotherOrInsideAWait()
    {
        int transfers = 0;
        int deletes = 0;
        int upgrades = 0;
        bool pollOff = true;
        std::string sent;
        // The hooks count the calls in place of real unit traffic.
        window->runDeleteCode = [&] { ++deletes; };
        window->upgradeFirmware = [&] { ++upgrades; };
        window->runCodeTransfer = [&](const engine::ProgramImage& image) {
            ++transfers;
            // The first three bytes of the image sent.
            sent.assign(image.bytes.data(), 3);
            // The variable poll must be off for the whole transfer.
            pollOff = pollOff && !child<QTimer>("tmrUpdateVariables")->isActive();
            // Only the first transfer tries the nested commands, so a refused one cannot nest
            // again.
            if (transfers > 1)
                return;
            // Chosen while the transfer runs: refused, the poll stays off.
            answers.confirms.push_back(true);
            window->menuDeleteCodeClick();
            window->menuUpgradeFirmwareClick();
            window->btnDownloadClick();
            pollOff = pollOff && !child<QTimer>("tmrUpdateVariables")->isActive();
        };
        // Handled as a poll reply, this line gives the window a script protocol version; without
        // one Send Code is refused.
        window->handleLine("+?v,6,0");
        runScript("//~~STARTUP\nA = 1\n");
        QVERIFY(window->isDebugging());

        // Send Code runs STARTUP, which now waits; Delete and Upgrade are chosen inside that wait.
        child<CodeEditor>("sciCode")->setBytes("A = 2\r\nWAIT(60000)\r\nLED = 1\r\n");
        QString noteInWait;
        bool waited = false;
        // Fires inside STARTUP's WAIT: Delete and Upgrade are tried, then Stop ends the wait.
        QTimer::singleShot(200, window.get(), [&] {
            waited = window->session().sectionRunning();
            answers.confirms.push_back(true);
            window->menuDeleteCodeClick();
            window->menuUpgradeFirmwareClick();
            noteInWait = window->statusText(2);
            pollOff = pollOff && !child<QTimer>("tmrUpdateVariables")->isActive();
            child<QPushButton>("btnDebug")->click();  // ends the wait
        });
        window->btnDownloadClick();
        QVERIFY(waited);
        QCOMPARE(transfers, 1);
        QCOMPARE(deletes, 0);
        QCOMPARE(upgrades, 0);
        QCOMPARE(sent, std::string("#3C"));  // the image STARTUP was built from, not zeros
        QVERIFY(pollOff);
        QVERIFY(!answers.questions.join("|").contains("Delete Code"));  // refused before asking
        QVERIFY2(noteInWait.startsWith("Firmware not upgraded"), qPrintable(noteInWait));
        QVERIFY(child<QTimer>("tmrUpdateVariables")->isActive());
        QVERIFY(!window->transferRunning());

        // A debugging run's section waits: every transfer is refused.
        QTimer::singleShot(200, window.get(), [&] {
            waited = window->session().sectionRunning();
            answers.confirms.push_back(true);
            window->menuDeleteCodeClick();
            noteInWait = window->statusText(2);
            window->btnDownloadClick();
            window->menuUpgradeFirmwareClick();
            child<QPushButton>("btnDebug")->click();
        });
        runScript("//~~STARTUP\nWAIT(60000)\n");
        QTRY_VERIFY(!window->session().sectionRunning());
        QVERIFY(waited);
        QCOMPARE(noteInWait,
                 QString("Code not deleted: a section is still waiting (WAIT); try again when it has ended"));
        // Still only the one transfer from before.
        QCOMPARE(transfers + deletes + upgrades, 1);

        // Closing the window waits for the transfer's end.
        window->show();
        bool closedDuringTransfer = true;
        window->runDeleteCode = [&] {
            closedDuringTransfer = window->close();
            ++deletes;
        };
        answers.confirms.push_back(true);
        window->menuDeleteCodeClick();
        QVERIFY(!closedDuringTransfer);
        QVERIFY(window->isVisible());
        QTRY_VERIFY(!window->isVisible());
        window->runDeleteCode = [&] { ++deletes; };
        deletes = 0;

        // Afterwards each runs again.
        answers.confirms.push_back(true);
        window->menuDeleteCodeClick();
        window->menuUpgradeFirmwareClick();
        QCOMPARE(deletes, 1);
        QCOMPARE(upgrades, 1);
    }

    // The unit answers late and never answers the announcement; Send Code must fail without any
    // line starting with "^^" reaching the unit.
    void aPollReplyIsNotTakenForTheAnnouncementsAnswer()
    {
        // Every reply comes 600 ms late, and the announcement gets none: the
        // transfer must fail with no block sent, not take the "?" reply's OK.
        LateUnit late(*window, 600);
        link::VirtualUnit* unit = late.unit;
        link::DeviceLink& deviceLink = late.deviceLink;
        // A 100 ms poll gets the protocol version read; the poll is then stopped so no reply is
        // still on its way.
        child<QTimer>("tmrUpdateVariables")->setInterval(100);
        deviceLink.start();
        QTRY_COMPARE(window->statusText(1), QString("USB Connected"));
        QTRY_COMPARE_WITH_TIMEOUT(window->scriptProtocolVersion(), 6, 5000);
        child<QTimer>("tmrUpdateVariables")->stop();
        // Every reply in and handled, however slow the machine.
        QTRY_VERIFY_WITH_TIMEOUT(unit->pendingReplyBytes() == 0, 10000);
        // A further 200 ms of events, so the last reply is handled.
        link::pumpWait(200);

        invokeSlot("tmrUpdateVariablesTimer");  // a "?" just before Send Code
        // The dialog's only message is the update error.
        QCOMPARE(late.sendCode(), QStringList({"Error updating source code!"}));
        for (const std::string& line : unit->receivedLines())
            QVERIFY2(!line.starts_with("^^"), line.c_str());
        deviceLink.stop();
        window.reset();
    }

    // With each reply 2.5 s late, at most one poll is owed at a time, and Send Code waits for that
    // poll's reply before announcing.
    void aLateUnitOwesOnePollAnswerAndSendCodeWaitsForIt()
    {
        // Every reply comes 2.5 s late, three poll periods: no second "?" goes
        // out while the first is owed, and Send Code waits for that answer, so
        // no later "?" reply answers the announcement (which gets none).
        LateUnit late(*window, 2500);
        link::VirtualUnit* unit = late.unit;
        link::DeviceLink& deviceLink = late.deviceLink;
        deviceLink.start();
        QTRY_COMPARE_WITH_TIMEOUT(window->scriptProtocolVersion(), 6, 10000);
        // Number of "?" lines the unit has received so far.
        const auto polls = [&] {
            const std::vector<std::string> lines = unit->receivedLines();
            return std::count(lines.begin(), lines.end(), std::string("?"));
        };
        const auto before = polls();
        link::pumpWait(4000);  // five poll periods, at most two "?" answered in them
        QVERIFY2(polls() - before <= 2, qPrintable(QString::number(polls() - before)));

        // The announcement gets no reply, so Send Code fails, and no line starting with "^^"
        // reached the unit.
        QCOMPARE(late.sendCode(), QStringList({"Error updating source code!"}));
        for (const std::string& line : unit->receivedLines())
            QVERIFY2(!line.starts_with("^^"), line.c_str());
        deviceLink.stop();
        window.reset();
    }

    // A close inside STARTUP's WAIT during Send Code sends nothing; the save question that
    // follows, answered Cancel, keeps the window and the poll.
    void closingInsideSendCodesStartupWaitSendsNothingAndCancelKeepsThePoll()
    {
        int transfers = 0;
        window->runCodeTransfer = [&](const engine::ProgramImage&) { ++transfers; };
        // The window gets a protocol version, so Send Code is allowed.
        window->handleLine("+?v,6,0");
        runScript("//~~STARTUP\nA = 1\n");
        child<CodeEditor>("sciCode")->setBytes("WAIT(60000)\r\n");
        // The typed text makes the document modified, so the close asks about the changes.
        typeInto("A = 2\r\n");
        window->show();
        bool closed = true;
        // Fires inside STARTUP's wait; the close is refused there.
        QTimer::singleShot(200, window.get(), [&] { closed = window->close(); });
        window->btnDownloadClick();  // STARTUP waits; the close comes inside the wait
        QVERIFY(!closed);
        QCOMPARE(transfers, 0);
        // Then "Save changes?", answered Cancel: the window stays, and so does the poll.
        QTRY_VERIFY(answers.questions.join("|").contains("save changes"));
        QVERIFY(window->isVisible());
        QVERIFY(!window->transferRunning());
        QVERIFY(child<QTimer>("tmrUpdateVariables")->isActive());
        // After that, Send Code works again.
        window->btnDownloadClick();
        QCOMPARE(transfers, 1);
    }

    // Debug, New and Open are refused while a transfer runs, so the image being sent cannot
    // change; only Stop still works.
    void debugNewAndOpenAreRefusedWhileATransferRuns()
    {
        // The hook stands for the time the gate is held (the wait for the
        // last "?" answer, the dialog): a run started then would rebuild the
        // image being sent from later edits.
        std::string atStart;
        std::string atEnd;
        QString note;
        // Inside the transfer: the editor text is changed, then Debug, New and Open are tried, and
        // the image bytes are read again.
        window->runCodeTransfer = [&](const engine::ProgramImage& image) {
            atStart.assign(image.bytes.data(), image.bytes.size());
            child<CodeEditor>("sciCode")->setBytes("B = 22222\r\n");
            child<QPushButton>("btnDebug")->click();
            note = window->statusText(2);
            child<QAction>("menuNew")->trigger();
            child<QAction>("menuOpen")->trigger();
            atEnd.assign(image.bytes.data(), image.bytes.size());
        };
        window->handleLine("+?v,6,0");
        child<CodeEditor>("sciCode")->setBytes("A = 1\r\n");
        window->btnDownloadClick();
        QVERIFY(atStart == atEnd);
        QVERIFY(!window->isDebugging());
        QVERIFY2(note.startsWith("Debugging not started: a transfer to the unit is running"), qPrintable(note));
        // The refused Open left its own note in status panel 2.
        QVERIFY(window->statusText(2).startsWith("No file opened: a transfer"));
        QVERIFY2(answers.questions.isEmpty(), qPrintable(answers.questions.join("|")));  // New and Open asked nothing
        // The edit made inside the transfer stays in the editor.
        QCOMPARE(child<CodeEditor>("sciCode")->bytes(), std::string("B = 22222\r\n"));

        // Stopping a run stays possible in a transfer; afterwards a run starts again.
        child<QPushButton>("btnDebug")->click();
        QVERIFY(window->isDebugging());
        // Clicking Debug inside the transfer now stops the run.
        window->runCodeTransfer = [&](const engine::ProgramImage&) { child<QPushButton>("btnDebug")->click(); };
        window->btnDownloadClick();
        QVERIFY(!window->isDebugging());
    }

    // Send Code, Delete Code and Upgrade reach their hooks only when allowed, with the poll off
    // while each runs and back on afterwards.
    void unitCommandsGoThroughTheirHooks()
    {
        int transfers = 0;
        std::string firstBytes;
        window->runCodeTransfer = [&](const engine::ProgramImage& image) {
            ++transfers;
            firstBytes.assign(image.bytes.data(), 4);
            QVERIFY(!child<QTimer>("tmrUpdateVariables")->isActive());
        };
        // Before any readout reply the version is unknown: refused with the message.
        window->btnDownloadClick();
        QCOMPARE(transfers, 0);
        QCOMPARE(answers.messages,
                 QStringList({"Cannot download code - please download latest Firmware and Software!"}));

        window->handleLine("+?v,6,0");
        // A version is known now; Send Code builds the image and switches to the Debugging page.
        child<CodeEditor>("sciCode")->setBytes("X = 1");
        window->btnDownloadClick();
        QCOMPARE(transfers, 1);
        QVERIFY2(firstBytes.starts_with("#3C"), firstBytes.c_str());
        QVERIFY(child<QTimer>("tmrUpdateVariables")->isActive());
        QCOMPARE(child<QTabWidget>("PageControl")->currentWidget(), child<QWidget>("tabDebug"));

        int deletes = 0;
        window->runDeleteCode = [&] {
            ++deletes;
            QVERIFY(!child<QTimer>("tmrUpdateVariables")->isActive());
        };
        // The first delete question gets No, the second Yes.
        answers.confirms = {false, true};
        window->menuDeleteCodeClick();
        QCOMPARE(deletes, 0);
        QCOMPARE(answers.questions.last(), QString("Delete Code: Delete all user code on unit?"));
        window->menuDeleteCodeClick();
        QCOMPARE(deletes, 1);
        QCOMPARE(transfers, 1);
        // After the delete, the session's image starts with four zero bytes.
        QCOMPARE(std::string(window->session().image().bytes.data(), 4), std::string(4, '\0'));

        int upgrades = 0;
        // The "?" poll rests during the upgrade: its "OK" would pass for a block's.
        window->upgradeFirmware = [&] {
            ++upgrades;
            QVERIFY(!child<QTimer>("tmrUpdateVariables")->isActive());
        };
        window->menuUpgradeFirmwareClick();
        QCOMPARE(upgrades, 1);
        QVERIFY(child<QTimer>("tmrUpdateVariables")->isActive());
    }

    // With a unit connected the window shows the unit's values, sends code to it through the
    // download dialog, pauses the poll while the terminal is shown, and returns to simulation when
    // the unit is unplugged.
    void connectedUnitIsReadLive()
    {
        auto unitOwner = std::make_unique<link::VirtualUnit>();
        link::VirtualUnit* unit = unitOwner.get();
        link::DeviceLink deviceLink(std::move(unitOwner), link::CommsTiming{20, 40, 50});
        link::TfrmComms terminal(deviceLink.usb(), false);
        deviceLink.attachTerminal(terminal, link::CommandEcho::Terminal);
        window->attachLink(deviceLink, terminal);
        child<QTimer>("tmrUpdateVariables")->setInterval(100);
        terminal.appendLine(std::string_view("old text"));
        // A simulated run is going before the link starts.
        runScript("//~~STARTUP\nA = 5\nTIMER_INTERVAL = 0\n//~~TIMER\nA = A + 1\n");
        deviceLink.start();

        QTRY_COMPARE(window->statusText(1), QString("USB Connected"));
        QVERIFY(child<QPushButton>("btnDownload")->isVisibleTo(window.get()));
        QVERIFY(child<QAction>("menuDownload")->isEnabled() && child<QAction>("menuDeleteCode")->isEnabled() &&
                child<QAction>("menuUpgradeFirmware")->isEnabled());
        // Connected: the simulation panel is hidden and the hardware panel shown.
        QVERIFY(!child<QFrame>("pnlSimulate")->isVisibleTo(window.get()));
        QVERIFY(child<QFrame>("pnlNSimulate")->isVisibleTo(window.get()));
        QVERIFY(!terminal.text().contains("old text"));

        // The unit's values replace the simulated ones: its user variable 60 reads 0.
        QTRY_COMPARE(window->scriptProtocolVersion(), 6);
        // The unit's value replaces the simulated one, which TIMER would have raised above 5.
        QTRY_COMPARE(window->session().variables().number(60), 0.0f);
        // The seconds-since-startup cell is filled from the unit.
        QTRY_VERIFY(window->grids().variables()->cell(engine::SECONDS_SINCE_STARTUP, 1) != "0");
        QCOMPARE(child<QLabel>("lblHardwareConnected")->text(),
                 QString("Hardware connected, showing values from hardware"));
        QCOMPARE(child<QFrame>("pnlNSimulate")->palette().color(QPalette::Window), QColor(11, 64, 130));
        QVERIFY(terminal.text().contains("->?"));

        // Send Code to Unit through the Update dialog: the unit holds the image the run built.
        workbench::TfrmDownload download(deviceLink.port());
        QStringList downloadMessages;
        download.setMessageSink(
            [&](std::string_view m) { downloadMessages << QString::fromStdString(std::string(m)); });
        window->runCodeTransfer = [&](const engine::ProgramImage& image) {
            (void)download.sendProgram(image, window->scriptProtocolVersion());
        };
        window->btnDownloadClick();
        QVERIFY2(downloadMessages.isEmpty(), qPrintable(downloadMessages.join("; ")));
        // The program image as the unit stores it.
        const std::vector<uint8_t> installed = unit->inspect(&link::UnitModel::programImage);
        QVERIFY(installed.size() >= 4);
        QCOMPARE(std::string(installed.begin(), installed.begin() + 3), std::string("#3C"));
        // Its first 64 bytes match the image the run built.
        QVERIFY(std::equal(installed.begin(), installed.begin() + 64, window->session().image().bytes.begin()));

        // With the terminal shown, no poll is sent.
        terminal.show();
        // 150 ms for the terminal to take effect, then no new line reaches the unit in 350 ms.
        link::pumpWait(150);
        const size_t polls = unit->receivedLines().size();
        link::pumpWait(350);
        QCOMPARE(unit->receivedLines().size(), polls);
        terminal.hide();

        // A unit with another protocol version gets the maroon banner.
        auto faults = unit->faults();
        faults.protocolVersion = 5;
        unit->setFaults(faults);
        QTRY_COMPARE(child<QLabel>("lblHardwareConnected")->text(),
                     QString("Error: Tracker firmware too old, please upgrade Firmware!"));
        QCOMPARE(child<QFrame>("pnlNSimulate")->palette().color(QPalette::Window), QColor(128, 0, 0));

        // Unplugged: the status, the simulation panel and the disabled unit commands come back.
        unit->unplug();
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(1), QString("No USB Hardware Connected"), 8000);
        QVERIFY(child<QFrame>("pnlSimulate")->isVisibleTo(window.get()));
        QVERIFY(!child<QPushButton>("btnDownload")->isVisibleTo(window.get()));
        QVERIFY(!child<QAction>("menuDownload")->isEnabled());
        // The last version read is kept after the unit is gone.
        QCOMPARE(window->scriptProtocolVersion(), 5);  // kept after the unit is gone
        // The run is stopped, then the link is stopped before the window is destroyed.
        child<QPushButton>("btnDebug")->click();
        deviceLink.stop();
        window.reset();
    }

    // Ctrl+Alt+D opens the debug terminal even while the editor has the focus.
    void debugTerminalOpensWithItsShortcut()
    {
        auto unitOwner = std::make_unique<link::VirtualUnit>();
        link::DeviceLink deviceLink(std::move(unitOwner), link::CommsTiming{20, 40, 50});
        link::TfrmComms terminal(deviceLink.usb(), false);
        window->attachLink(deviceLink, terminal);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // With the focus in the editor, the shortcut must work there too.
        child<CodeEditor>("sciCode")->setFocus();
        QTest::keyClick(child<CodeEditor>("sciCode"), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(terminal.isVisible());
        terminal.close();
        window.reset();
    }
};

// Generates the main function that runs every private slot of this class as a test.
QTEST_MAIN(FrmMainTest)
#include "frm_main_test.moc"

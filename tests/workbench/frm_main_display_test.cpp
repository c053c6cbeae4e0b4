// What the workbench window shows while a script runs: the debug output, the
// debug terminal at connect time, the LED picture, the sliders, the editor's
// line numbers, the variable grids and their edit box, the error marker.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <deque>
#include <memory>
#include <string>

#include "apps/common/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "engine/system_variables.h"
#include "tests/workbench/window_controls.h"
#include "workbench/code_editor.h"
#include "workbench/frm_main.h"

using namespace tarvolink;
using namespace tarvolink::workbench;

namespace {

// Writes the bytes to the file at path, replacing any earlier content; a file that cannot be
// opened for writing is reported as a failed check and nothing is written.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Display checks on a TfrmMain built fresh for each test by init(), whose dialogs are replaced by
// lambdas: message texts are collected and input boxes are answered from a queue.
class FrmMainDisplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> window;
    // Answers for input boxes, taken front first; when the queue is empty the input lambda returns
    // false, so the box counts as cancelled.
    std::deque<QString> inputs;
    // Text of every message box the window shows, in order; a test can check that none appeared.
    QStringList messages;
    // Scratch folder for script files; it lives as long as the test object, so every runScript
    // call writes the same run.txt again.
    QTemporaryDir dir;
    template <class T>
    T* child(const char* name) const
    {
        // Looks a control up by its object name through the shared testing helper, so the tests
        // name controls as the window does.
        return testing::control<T>(*window, name);
    }
    // Forwarding helpers: a slot is called by name, and a variable grid cell is edited through a
    // double click answered by the input lambda.
    void invokeSlot(const char* slot) { testing::invokeSlot(*window, slot); }
    void doubleClickVariable(int row, int column) { testing::doubleClickVariable(*window, row, column); }

    // Builds a new window and drops any earlier one, so a test that changes the default locale can
    // call it again to get a window built under that locale.
    void makeWindow()
    {
        window = std::make_unique<TfrmMain>();
        Prompts p;
        // Captures this, so the collected texts land in this object's fields for as long as the
        // window exists.
        p.message = [this](QWidget*, const QString&, const QString& text) { messages << text; };
        p.input = [this](QWidget*, const QString&, const QString&, QString& text) {
            if (inputs.empty())
                return false;
            text = inputs.front();
            inputs.pop_front();
            return true;
        };
        // Any yes/no question is answered No.
        p.confirm = [](QWidget*, const QString&, const QString&) { return false; };
        // An unsaved-changes question is answered Discard, so New and Open go ahead without a file
        // dialog.
        p.saveChanges = [](QWidget*, const QString&) { return Prompts::SaveChanges::Discard; };
        // Open and save dialogs both come back empty, as if cancelled.
        p.openPath = [](QWidget*) { return QString(); };
        p.savePath = [](QWidget*) { return QString(); };
        window->prompts = p;
    }
    // Writes the script, opens it as the document and clicks Debug, which starts a run; each call
    // replaces run.txt, so only the latest script is used.
    void runScript(const QByteArray& script)
    {
        const QString path = dir.filePath("run.txt");
        writeAll(path, script);
        // The document must load before Debug is pressed, or the run would start on the previous
        // document.
        QVERIFY(window->openDocumentFile(path));
        child<QPushButton>("btnDebug")->click();
    }
    // Reads a numeric variable from the running session by slot number.
    float num(int slot) const { return window->session().variables().number(slot); }

private slots:
    // Runs before each test: queued answers and collected messages from the previous test are
    // dropped before the new window is made.
    void init()
    {
        inputs.clear();
        messages.clear();
        makeWindow();
    }
    // Runs after each test: the window is destroyed first, then the default locale goes back to C,
    // since one test sets a German default.
    void cleanup()
    {
        window.reset();
        QLocale::setDefault(QLocale::c());
    }

    // The output view scrolls along with new lines only while it is at the end, keeps its place
    // when scrolled up, and holds at most kDebugOutputLines lines.
    void debugOutputFollowsTheEndAndKeepsABoundedHistory()
    {
        // A fixed size and a shown, exposed window give the output view a real viewport, so its
        // scroll bar gets a range.
        window->resize(1119, 722);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // TIMER_INTERVAL 0 makes TIMER run on each tick; each run adds 1 to N and sends an SMS
        // whose text ends in N, so every tick adds one line ending in the tick count.
        runScript("//~~STARTUP\nTIMER_INTERVAL = 0\nN = 0\n//~~TIMER\nN = N + 1\nSENDSMS(\"1\", \"line \" + N)\n");
        child<QTimer>("tmrInterval")->stop();  // the test gives the ticks itself
        DebugOutput* output = child<DebugOutput>("memoDebug");
        QScrollBar* bar = output->verticalScrollBar();
        // One tick moves the simulated clock on by kMilliSecondsMs and calls the timer slot once;
        // the events are processed after the batch so the scroll position is updated before it is
        // read.
        const auto ticks = [this](int n) {
            for (int i = 0; i < n; ++i) {
                window->simulation().addMilliseconds(TfrmMain::kMilliSecondsMs);
                child<QTimer>("tmrInterval")->start();  // tmrIntervalTimer runs while debugging
                invokeSlot("tmrIntervalTimer");
                child<QTimer>("tmrInterval")->stop();
            }
            QCoreApplication::processEvents();
        };
        // Text of the line at the top of the viewport; the point (2, 2) lies inside the first
        // visible line.
        const auto topLine = [output] { return output->cursorForPosition(QPoint(2, 2)).block().text(); };

        // 300 lines are more than the viewport holds, so the bar has a range and must sit at its
        // maximum.
        ticks(300);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled up, it stays put.
        bar->setValue(bar->maximum() / 2);
        // The line at the top is remembered so the next check can show that the new lines did not
        // move the view.
        const QString shown = topLine();
        ticks(200);
        QCOMPARE(topLine(), shown);
        QVERIFY(bar->value() < bar->maximum());

        // Back at the end, it follows again, also across the Coding page.
        bar->setValue(bar->maximum());
        // Once the bar is at its maximum again, new lines must keep it there.
        ticks(50);
        QCOMPARE(bar->value(), bar->maximum());
        // While the Coding page is shown the output view is hidden; when the Debugging page comes
        // back, the view must still be at the end.
        child<QTabWidget>("PageControl")->setCurrentWidget(child<QWidget>("tabCode"));
        ticks(300);
        child<QTabWidget>("PageControl")->setCurrentWidget(child<QWidget>("tabDebug"));
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(output->toPlainText().endsWith("SMS to: 1, line 850"));

        // Only the last lines are kept.
        ticks(kDebugOutputLines);
        QCOMPARE(output->document()->blockCount(), kDebugOutputLines);
        QVERIFY(output->toPlainText().endsWith(QString("line %1").arg(850 + kDebugOutputLines)));
        QCOMPARE(bar->value(), bar->maximum());
    }

    // On connect the terminal is cleared, and its text then starts with the echo of the first
    // poll, not with a reply to a poll sent earlier.
    void debugTerminalStartsWithTheFirstPollAfterConnecting()
    {
        // The unit is moved into the DeviceLink, which owns it from here on.
        auto unitOwner = std::make_unique<link::VirtualUnit>();
        // Reads wait long for a reply, so a poll sent before the connect is
        // taken would be answered before the connect-time clear.
        link::DeviceLink deviceLink(std::move(unitOwner), link::CommsTiming{20, 2000, 400});
        link::TfrmComms terminal(deviceLink.usb(), false);
        // With the echo going to the terminal, each command sent shows up there with the "->"
        // prefix that the checks below look for.
        deviceLink.attachTerminal(terminal, link::CommandEcho::Terminal);
        window->attachLink(deviceLink, terminal);
        // A short poll interval makes the first poll follow the connect quickly.
        child<QTimer>("tmrUpdateVariables")->setInterval(60);
        // Text put in before start, which the connect-time clear must remove.
        terminal.appendLine(std::string_view("old text"));
        deviceLink.start();

        // QTRY waits, processing events, until status panel 1 reports the connection.
        QTRY_COMPARE(window->statusText(1), QString("USB Connected"));
        // Waits for the reply to a poll, whose line contains "+?v,".
        QTRY_VERIFY(terminal.text().contains("+?v,"));
        const QString text = terminal.text();
        // The first text left after the clear must be a poll's echo, and it must come before that
        // poll's reply.
        QVERIFY2(text.startsWith("->?"), qPrintable(text.left(80)));
        QVERIFY(text.indexOf("->?") < text.indexOf("+?v,"));
        QVERIFY(!text.contains("old text"));
        // The link is stopped and the window destroyed while the terminal and link, which are
        // locals, still exist.
        deviceLink.stop();
        window.reset();
    }

    // A compile error stops the run, the report names both the compiled line and the user's source
    // line, and the editor marks that line.
    void errorReportNamesAndMarksTheUsersLine()
    {
        // The second line of STARTUP is malformed, so the run is refused and the window is not
        // left in debugging mode.
        runScript("//~~STARTUP\nA = 1\nIF X > THEN Y =\nB = 2\n//~~TIMER\n");
        QVERIFY(!window->isDebugging());
        const QString output = child<DebugOutput>("memoDebug")->toPlainText();
        QVERIFY2(output.contains("Error on line 2 --> #3F = 2\nExpected a variable\n"
                                 "Source line 2 of STARTUP --> IF X > THEN Y ="),
                 qPrintable(output.right(200)));
        // The failing section, STARTUP, is section 0, so it is the one shown.
        QCOMPARE(window->currentSection(), 0);
        QCOMPARE(child<CodeEditor>("sciCode")->markedErrorLine(), 1);  // the editor's line 2
    }

    void ledPictureFollowsTheLedVariable()
    {
        // Reference pictures from the resources; the label's pixmap is compared against them as
        // images.
        const QImage off = QPixmap(":/workbench/LED_OFF").toImage();
        const QImage red = QPixmap(":/workbench/LED_RED").toImage();
        // Both STARTUP and MOVEMENT set LED to 1, so a MOVEMENT run writes the same value STARTUP
        // wrote.
        runScript("//~~STARTUP\nLED = 1\n//~~MOVEMENT\nLED = 1\n");
        QCOMPARE(window->ledState(), 1);
        window->refreshGrids();  // the grid shows what the run wrote

        // An edit in the grid, then the script writes the state it had shown before.
        inputs = {"0"};
        // Grid row r shows slot r - 1, so the LED slot sits one row lower; column 1 is the value,
        // and the queued "0" is written there.
        doubleClickVariable(engine::LED + 1, 1);
        QCOMPARE(window->ledState(), 0);
        QCOMPARE(child<QLabel>("imgLED")->pixmap().toImage(), off);
        // The strongest shake runs MOVEMENT, which sets LED back to 1; the picture must follow
        // even though 1 is the value the grid had shown before the edit.
        child<QSlider>("tbarShake")->setValue(child<QSlider>("tbarShake")->maximum());
        child<QPushButton>("btnShake")->click();
        QCOMPARE(num(engine::LED), 1.0f);
        QCOMPARE(window->ledState(), 1);

        // The grid is brought up to date first so the edit box starts from the current value.
        window->refreshGrids();
        inputs = {"2"};
        doubleClickVariable(engine::LED + 1, 1);
        // Writing 2 into the LED slot switches the picture to the red one.
        QCOMPARE(child<QLabel>("imgLED")->pixmap().toImage(), red);

        child<QAction>("menuNew")->trigger();  // unsaved changes: the answer is Discard
        // New resets the LED state to 0 and the picture to off.
        QCOMPARE(window->ledState(), 0);
        QCOMPARE(child<QLabel>("imgLED")->pixmap().toImage(), off);

        runScript("//~~STARTUP\nLED = 2\n");
        QCOMPARE(window->ledState(), 2);
        // Opening another file without running it also resets the LED state to 0.
        const QString path = dir.filePath("quiet.txt");
        writeAll(path, "//~~STARTUP\nA = 1\n");
        QVERIFY(window->openDocumentFile(path));
        QCOMPARE(window->ledState(), 0);
        QCOMPARE(child<QLabel>("imgLED")->pixmap().toImage(), off);
    }

    // Each slider starts at 0 at the bottom, its label shows the value in the slider's unit, and
    // the variable update timer copies the value into the matching slot.
    void slidersFillFromTheBottomAndShowTheirValue()
    {
        // An empty STARTUP is enough to start a run, so there is a session for the update timer to
        // write into.
        runScript("//~~STARTUP\n");
        // One row per slider: the slider, its label's object name, the position to set, the
        // variable slot, the float expected in that slot, and the label text expected.
        struct Case {
            QSlider* slider;
            const char* label;
            int level;
            int slot;
            float stored;
            const char* shown;
        };
        for (const Case& c : {
                 // Worked values: battery position 37 shows "3.7 V" and stores 3.7; supply 12
                 // shows and stores 12; IO3 position 1 stores 1 but shows "3.3 V".
                 Case{child<QSlider>("tbarBattery"), "lblBatteryValue", 37, engine::VOLT_BATT, 3.7f, "3.7 V"},
                 Case{child<QSlider>("tbarSupply"), "lblSupplyValue", 12, engine::VOLT_SUPPLY, 12.0f, "12 V"},
                 Case{child<QSlider>("tbarIO1"), "lblIO1Value", 0, engine::IO1, 0.0f, "0 V"},
                 Case{child<QSlider>("tbarIO2"), "lblIO2Value", 32, engine::IO2, 32.0f, "32 V"},
                 Case{child<QSlider>("tbarIO3"), "lblIO3Value", 1, engine::IO3, 1.0f, "3.3 V"},
             }) {
            // Value 0 at the bottom and no inversion: the groove fills from the bottom up to the handle.
            QCOMPARE(c.slider->minimum(), 0);
            QVERIFY(!c.slider->invertedAppearance());
            // Setting the position updates the label at once, before any timer tick.
            c.slider->setValue(c.level);
            // The label is looked up directly so a missing one fails with its name instead of the
            // helper's check.
            auto* label = window->findChild<QLabel*>(c.label);
            QVERIFY2(label, c.label);
            QCOMPARE(label->text(), QString(c.shown));
            // One call to the update slot copies the slider positions into the variables.
            invokeSlot("tmrUpdateVariablesTimer");
            QCOMPARE(num(c.slot), c.stored);
        }
        // The shake label runs from "0.02 G" at position 0 to "2.02 G" at the top.
        child<QSlider>("tbarShake")->setValue(0);
        QCOMPARE(window->findChild<QLabel*>("lblShakeValue")->text(), QString("0.02 G"));
        child<QSlider>("tbarShake")->setValue(child<QSlider>("tbarShake")->maximum());
        QCOMPARE(window->findChild<QLabel*>("lblShakeValue")->text(), QString("2.02 G"));
    }

    // The line number margin widens so the largest line number fits, for text that is set and for
    // text that is typed.
    void lineNumbersPast999FitTheMargin()
    {
        CodeEditor* editor = child<CodeEditor>("sciCode");
        // A number fits when the margin is at least its drawn width in the line number style plus
        // 4 pixels.
        const auto fits = [editor](const char* number) {
            const long text =
                editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                      static_cast<unsigned long>(QsciScintillaBase::STYLE_LINENUMBER), number);
            return editor->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0) >= text + 4;
        };
        // Even a short document leaves room for three digits.
        QVERIFY(fits("999"));
        std::string text;
        // 1200 CRLF-ended lines make 1201 lines, counting the empty one after the last break, so
        // four digits must fit.
        for (int i = 0; i < 1200; ++i)
            text += "A = 1\r\n";
        editor->setBytes(text);
        QVERIFY(fits("1201"));
        // Back to a single line, the margin still holds three digits.
        editor->setBytes("A = 1");
        QVERIFY(fits("999"));
        // Typed lines count too.
        for (int i = 0; i < 10; ++i)
            editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 0ul, "");
        std::string many;
        // 10001 line breaks added through REPLACESEL, as typing does, make 10002 lines, so five
        // digits must fit.
        for (int i = 0; i < 10001; ++i)
            many += "\r\n";
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, many.c_str());
        QVERIFY(fits("10002"));
    }

    // Each grid has the columns Name, Value and Adr in that order, unmoved, with each header text
    // as its own tooltip, and columns wide enough for their headers.
    void gridsShowWholeHeadersInOneColumnOrder()
    {
        // The grids are built while the application font is twice its size and the font is then
        // set back, so the column widths must still cover their header size hints afterwards.
        QFont big = QApplication::font();
        big.setPointSize(big.pointSize() * 2);
        QApplication::setFont(big);
        VariableGrids grids;
        QApplication::setFont(QFont());
        // The owner widget deletes the views when it goes out of scope.
        QWidget owner;  // takes the views, as the window's tabs do
        for (QTableView* view :
             {grids.sgridVariables, grids.sgridUserVariables, grids.sgridUserStrings, grids.sgridSystemStrings})
            view->setParent(&owner);
        for (QTableView* view :
             {grids.sgridVariables, grids.sgridUserVariables, grids.sgridUserStrings, grids.sgridSystemStrings}) {
            QHeaderView* header = view->horizontalHeader();
            const int columns = view->model()->columnCount();
            QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
            QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Value"));
            QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(), QString("Adr"));
            for (int column = 0; column < columns; ++column) {
                // Visual index equal to the logical index: no column has been moved.
                QCOMPARE(header->visualIndex(column), column);
                const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
                QCOMPARE(view->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(), title);
                // Only the columns before the last are checked, since the last one stretches.
                if (column < columns - 1)  // the last one stretches
                    QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(title));
            }
        }
        // A note longer than its column shows whole as the cell's tooltip.
        engine::VariableStore store;
        // PROGRAM_ERRORS set to 1 gives the note column of its row some text.
        store.setNumber(engine::PROGRAM_ERRORS, 1);
        grids.refresh(store, VariableNameTable{});
        // The model's rows are indexed by slot, while doubleClickVariable takes a grid row one
        // higher; column 3 holds the note.
        const QModelIndex note = grids.variables()->index(engine::PROGRAM_ERRORS, 3);
        QVERIFY(!note.data().toString().isEmpty());
        // The cell's tooltip repeats its whole text, so a note wider than its column can still be
        // read.
        QCOMPARE(note.data(Qt::ToolTipRole), note.data());
    }

    // Under a German default locale the edit box reads both a decimal comma and a decimal point,
    // and the grid shows the comma.
    void gridEditBoxReadsThePointAndTheLocaleSeparator()
    {
        // The locale is set before a new window is built, so that window is made under the German
        // default; cleanup sets C back.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        makeWindow();
        // Grid row for TIMER_INTERVAL: its slot plus one.
        const int row = engine::TIMER_INTERVAL + 1;
        window->session().variables().setNumber(engine::TIMER_INTERVAL, 4.2f);
        window->refreshGrids();
        // 4.2 is shown as "4,2" under the German locale.
        QCOMPARE(window->grids().variables()->cell(engine::TIMER_INTERVAL, 1), QString("4,2"));

        // One answer per double click: "3,5" with a comma, "2.25" with a point, and "-0,5"
        // negative with a comma, read as 3.5, 2.25 and -0.5.
        inputs = {"3,5", "2.25", "-0,5"};
        for (const float expected : {3.5f, 2.25f, -0.5f}) {
            doubleClickVariable(row, 1);
            QCOMPARE(num(engine::TIMER_INTERVAL), expected);
        }
        QCOMPARE(window->grids().variables()->cell(engine::TIMER_INTERVAL, 1), QString("-0,5"));
        // No "Invalid value!" message appeared for any of the three inputs.
        QVERIFY(messages.isEmpty());
    }
};

// Generates the main function that runs every private slot of this class as a test.
QTEST_MAIN(FrmMainDisplayTest)
#include "frm_main_display_test.moc"

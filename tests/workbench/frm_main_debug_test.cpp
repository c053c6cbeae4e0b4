// Step debugging in the workbench window: breakpoints set by F9 and margin
// clicks, the pause with its highlighted line and marked values, Step, Run
// to Cursor, Pause, watches, Stop and closing while paused, time standing
// still, and the breakpoint list kept per file. A pause runs the window's
// event loop, so what happens inside one is scripted beforehand (PauseSteps).

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/system_variables.h"
#include "tests/workbench/window_controls.h"
#include "workbench/code_editor.h"
#include "workbench/debug_output.h"
#include "workbench/frm_main.h"

using namespace tarvolink;
using namespace tarvolink::workbench;

namespace {

// Runs one step at each pause of the window, in order; a step that does not
// resume the run leaves the next step to run in the same pause. A pause
// with no step left is stopped and counted, so no test hangs in one.
class PauseSteps : public QObject {
public:
    // The timer runs every 2 ms; it fires inside the pause's nested event loop, which is how a
    // scripted step runs while the window is paused.
    explicit PauseSteps(TfrmMain& window) : window_(window)
    {
        timer_.setInterval(2);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // busy_ keeps a step that processes events from starting the next step inside itself
            // when the timer fires again.
            if (!window_.isPaused() || busy_)
                return;
            // With nothing left to do at a pause, Stop ends it so the test goes on and checks
            // unexpected instead of hanging.
            if (steps_.empty()) {
                ++unexpected;
                testing::control<QAction>(window_, "actStop")->trigger();
                return;
            }
            // The step is taken off the queue before it runs, so a step that queues more with
            // then() or waits does not run itself a second time.
            const std::function<void()> step = std::move(steps_.front());
            steps_.pop_front();
            busy_ = true;  // a step may wait, running events
            step();
            busy_ = false;
        });
        timer_.start();
    }
    void then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    // At the pause: notes the highlighted line (when asked to), then Stop.
    void thenStop(int* line = nullptr)
    {
        // The line pointer is optional; when given, it receives the editor's highlighted 0-based
        // line, or is left as it was otherwise.
        then([this, line] {
            if (line)
                *line = testing::control<CodeEditor>(window_, "sciCode")->currentLine();
            testing::control<QAction>(window_, "actStop")->trigger();
        });
    }
    // True once every step has started; a step may still be running when this first turns true.
    bool done() const { return steps_.empty(); }

    // Pauses reached with no step left; each test expects zero.
    int unexpected = 0;

private:
    TfrmMain& window_;
    QTimer timer_;
    std::deque<std::function<void()>> steps_;
    bool busy_ = false;
};

// A failed open writes nothing; the later openDocumentFile check is what then fails.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

}  // namespace

// Each test gets a fresh window in init() with prompts that never block, and cleanup() stops any
// run still going before the window is destroyed.
class FrmMainDebugTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Scratch folder for the script files the tests open.
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
    // Answers for the window's input prompts, handed out front first; an empty queue answers as a
    // cancelled prompt.
    std::deque<QString> inputs;

    template <class T>
    T* child(const char* name) const
    {
        return testing::control<T>(*window, name);
    }
    CodeEditor* editor() const { return child<CodeEditor>("sciCode"); }
    QString output() const { return child<DebugOutput>("memoDebug")->toPlainText(); }
    // Reads a slot of the running session's variable store directly, such as a system variable.
    float number(int slot) const { return window->session().variables().number(slot); }
    // The value of a user variable by name.
    float variable(const char* name) const { return number(window->session().names().findNumeric(name)); }

    void openScript(const QByteArray& script, const QString& name = "script.txt")
    {
        writeAll(dir.filePath(name), script);
        QVERIFY(window->openDocumentFile(dir.filePath(name)));
    }
    // The caret onto `line` of the shown section and F9, as typed.
    void pressF9At(int line)
    {
        // Line is 0-based within the shown section; the key click goes to the editor so it takes
        // the same path as a typed F9.
        editor()->setCursorPosition(line, 0);
        QTest::keyClick(editor(), Qt::Key_F9);
    }
    void showScript(const QByteArray& script)
    {
        openScript(script);
        showWindow();
    }
    // The editor gets focus so the test's key clicks reach it and its shortcuts.
    void showWindow()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        editor()->setFocus();
    }
    // Stop is triggered only while debugging, then the wait lasts until no section is left
    // running, so a test never ends mid-section.
    void stopAndWait()
    {
        if (window->isDebugging())
            child<QAction>("actStop")->trigger();
        QTRY_VERIFY(!window->session().sectionRunning());
    }

private slots:
    // Runs once: the application's settings are sent to a temporary folder before any window reads
    // them.
    void initTestCase()
    {
        // Scratch settings: the breakpoint lists never reach the user's.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    void init()
    {
        // Each test starts from empty settings, so no breakpoint list saved by an earlier test is
        // reloaded.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tarvolink", "TarvolinkControl").clear();
        window = std::make_unique<TfrmMain>();
        inputs.clear();
        // Changes are always discarded and messages dropped, so closing or opening never waits on
        // a dialog.
        window->prompts.saveChanges = [](QWidget*, const QString&) { return Prompts::SaveChanges::Discard; };
        window->prompts.message = [](QWidget*, const QString&, const QString&) {};
        // Answers come from the inputs queue, letting a test edit a value in a grid without a
        // dialog.
        window->prompts.input = [this](QWidget*, const QString&, const QString&, QString& text) {
            if (inputs.empty())
                return false;
            text = inputs.front();
            inputs.pop_front();
            return true;
        };
    }
    void cleanup()
    {
        if (window)
            stopAndWait();
        window.reset();
    }

    void aBreakpointPausesShowsItsSectionAndStepsOn()
    {
        showScript("//~~STARTUP\r\nTIMER_INTERVAL = 0\r\n//~~TIMER\r\nA = 1\r\nB = 2\r\nC = 3\r\nD = 4\r\nE = 5\r\n");
        window->selectSection("TIMER");
        pressF9At(1);
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{1});
        // STARTUP is shown before running, so the pause must switch the editor back to TIMER.
        window->selectSection("STARTUP");  // the pause must bring TIMER back

        // While idle there is nothing to stop or run to.
        QCOMPARE(child<QAction>("actStop")->isEnabled(), false);
        QCOMPARE(child<QAction>("actRunToCursor")->isEnabled(), false);
        PauseSteps steps(*window);
        struct Seen {
            int section = -1;
            int line = -1;
            bool pauseOff = false;
            bool stepOn = false;
            bool marked = false;
        };
        Seen atBreak, afterStep, afterRunTo;
        QList<bool> marksAfterStep;
        steps.then([&] {
            atBreak = {window->currentSection(), editor()->currentLine(), !child<QAction>("actPause")->isEnabled(),
                       child<QAction>("actStep")->isEnabled(), window->grids().userVariables()->rowChanged(0)};
            QTest::keyClick(editor(), Qt::Key_F10);
        });
        steps.then([&] {
            afterStep = {window->currentSection(), editor()->currentLine()};
            for (int row = 0; row < 2; ++row)  // A, B: only B changed since the last pause
                marksAfterStep << window->grids().userVariables()->rowChanged(row);
            editor()->setCursorPosition(4, 0);
            QTest::keyClick(editor(), Qt::Key_F10, Qt::ControlModifier);
        });
        // Run to Cursor ran C and D, so their rows are marked and B's mark from the earlier pause
        // is gone.
        steps.then([&] {
            afterRunTo = {window->currentSection(), editor()->currentLine()};
            afterRunTo.marked = window->grids().userVariables()->rowChanged(2) &&  // C and D ran
                                window->grids().userVariables()->rowChanged(3) &&
                                !window->grids().userVariables()->rowChanged(1);
            QTest::keyClick(editor(), Qt::Key_F5, Qt::ShiftModifier);  // Stop
        });
        // The run and all its pauses happen inside this click's event loops; the QTRY waits cover
        // what is left after it returns.
        QTest::keyClick(editor(), Qt::Key_F5);  // idle: starts debugging
        QTRY_VERIFY(steps.done());
        QTRY_VERIFY(!window->isDebugging());
        QCOMPARE(steps.unexpected, 0);

        QCOMPARE(atBreak.section, 1);
        QCOMPARE(atBreak.line, 1);
        QVERIFY(atBreak.pauseOff && atBreak.stepOn);
        QVERIFY(!atBreak.marked);  // the first pause has nothing to compare with
        QCOMPARE(afterStep.line, 2);
        QCOMPARE(marksAfterStep, QList<bool>({false, true}));
        QCOMPARE(afterRunTo.section, 1);
        QCOMPARE(afterRunTo.line, 4);
        QVERIFY(afterRunTo.marked);
        QVERIFY(output().contains("Paused at TIMER line 2 (breakpoint)"));
        QVERIFY(output().contains("Paused at TIMER line 3 (step)"));
        QVERIFY(!output().contains("Error"));
        // After the stop no line is highlighted.
        QCOMPARE(editor()->currentLine(), -1);
        QCOMPARE(variable("E"), 0.0f);  // the stop ended the section before E

        // A new run works and pauses again.
        steps.then([&] { child<QAction>("actContinue")->trigger(); });
        // The second run pauses at B again; Continue lets it run on until TIMER is run again and
        // pauses at B once more, where the Debug button stops.
        steps.then([&] { child<QPushButton>("btnDebug")->click(); });  // the Debug button stops too
        child<QPushButton>("btnDebug")->click();
        QTRY_VERIFY(steps.done());
        QTRY_VERIFY(!window->isDebugging());
        QCOMPARE(steps.unexpected, 0);
        QTRY_VERIFY(!window->session().sectionRunning());
    }

    // Toggles a breakpoint with the mouse instead of F9.
    void aMarginClickTogglesABreakpoint()
    {
        showScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n");
        CodeEditor* sci = editor();
        const auto clickMargin = [sci](int line) {
            // The y is the middle of the line: its top from Scintilla plus half the text height;
            // the x is 8 pixels right of the line-number margin.
            const long position = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
            const int y =
                static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, position)) +
                static_cast<int>(sci->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line)) / 2;
            QTest::mouseClick(sci->viewport(), Qt::LeftButton, {}, QPoint(sci->lineNumberMarginWidth() + 8, y));
        };
        clickMargin(1);
        QCOMPARE(sci->breakpointLines(), std::vector<int>{1});
        clickMargin(1);
        QVERIFY(sci->breakpointLines().empty());
    }

    // COUNT is set to 1 in STARTUP and raised by 1 in each TIMER run, so the watch should fire
    // twice.
    void aWatchPausesWithTheOldAndNewValue()
    {
        showScript(
            "//~~STARTUP\r\nTIMER_INTERVAL = 0\r\nCOUNT = 1\r\nX = 0\r\n//~~TIMER\r\nCOUNT = COUNT + 1\r\nY = 2\r\n");
        // The variable names exist only after a run has started, so a first run is made and
        // stopped before the grid can list COUNT.
        child<QPushButton>("btnDebug")->click();  // names the variables
        stopAndWait();
        window->refreshGrids();
        // The debug tab and its second page are shown and events processed, so the grid has a
        // laid-out cell to click.
        child<QTabWidget>("PageControl")->setCurrentWidget(child<QWidget>("tabDebug"));
        child<QTabWidget>("PageControl1")->setCurrentIndex(1);
        QTableView* grid = window->grids().sgridUserVariables;
        QApplication::processEvents();
        QCOMPARE(window->grids().userVariables()->cell(0, 0), QString("COUNT"));

        QString menuText;
        // The context menu runs its own event loop; this zero timer fires inside it, triggers the
        // Watch action and closes the menu.
        QTimer::singleShot(0, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            auto* watch = menu->findChild<QAction*>("actWatch");
            menuText = watch->text();
            watch->trigger();
            menu->close();
        });
        emit grid->customContextMenuRequested(grid->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(menuText, QString("Break when COUNT changes"));
        QCOMPARE(window->debugger().watches(), std::vector<std::string>{"COUNT"});

        PauseSteps steps(*window);
        steps.then([&] { child<QAction>("actContinue")->trigger(); });
        steps.thenStop();
        child<QPushButton>("btnDebug")->click();
        QTRY_VERIFY(steps.done());
        stopAndWait();
        QCOMPARE(steps.unexpected, 0);
        QVERIFY2(output().contains("Paused at STARTUP line 3 (watch)\nCOUNT changed from 0 to 1"),
                 qPrintable(output()));
        QVERIFY(output().contains("Paused at TIMER line 2 (watch)\nCOUNT changed from 1 to 2"));
    }

    // A breakpoint on B = A + 1 pauses before B is computed, so the edited A is the one used.
    void aValueEditedWhilePausedTakesEffect()
    {
        showScript("//~~STARTUP\r\nA = 1\r\nS$ = \"a\"\r\nB = A + 1\r\nT$ = S$\r\n");
        pressF9At(2);
        PauseSteps steps(*window);
        // Rows 0 are A and S$; the queued answers set A to 7 and S$ to "edited" through the
        // double-click prompts.
        steps.then([&] {
            inputs = {"7", "edited"};
            QTableView* numbers = window->grids().sgridUserVariables;
            QTableView* strings = window->grids().sgridUserStrings;
            emit numbers->doubleClicked(numbers->model()->index(0, 1));
            emit strings->doubleClicked(strings->model()->index(0, 1));
            child<QAction>("actContinue")->trigger();
        });
        child<QPushButton>("btnDebug")->click();
        // The whole pause, edits included, ran inside the click, so the steps are already done.
        QVERIFY(steps.done());
        // B = 7 + 1 = 8, and T$ copied the edited S$.
        QCOMPARE(variable("B"), 8.0f);
        const int t = window->session().names().findString("T$");
        QCOMPARE(QString::fromLatin1(window->session().variables().string(t).data()), QString("edited"));
    }

    // Closing the window at a breakpoint on B must end the pause and the run with no error.
    void stopAndCloseWhilePausedEndCleanly()
    {
        showScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n");
        pressF9At(1);
        PauseSteps steps(*window);
        steps.then([&] { window->close(); });
        child<QPushButton>("btnDebug")->click();
        QVERIFY(steps.done());
        QTRY_VERIFY(window->isHidden());
        QVERIFY(!window->session().sectionRunning());
        QVERIFY(!window->isDebugging());
        QVERIFY(!output().contains("Error"));
        // The run stopped before B.
        QCOMPARE(variable("B"), 0.0f);
    }

    // During a pause the clock, the TIMER count and the simulated milliseconds must not move, and
    // a shake must wait for the running section to end.
    void timeStandsStillWhilePausedAndAShakeWaits()
    {
        showScript("//~~STARTUP\r\nTIMER_INTERVAL = 0\r\n//~~TIMER\r\nN = N + 1\r\nM = 1\r\n"
                   "//~~MOVEMENT\r\nSHAKEN = SHAKEN + 1\r\n");
        window->selectSection("TIMER");
        pressF9At(1);
        PauseSteps steps(*window);
        struct Clock {
            float seconds = 0;
            float n = 0;
            int64_t ms = 0;
        };
        Clock before, after;
        QString note;
        float shakenAtNextPause = -1;
        steps.then([&] {
            // Each timer slot is called directly four times, then the real timers get 120 ms, to
            // show neither path moves time during the pause.
            before = {number(engine::SECONDS_SINCE_STARTUP), variable("N"), window->simulation().milliseconds()};
            for (int i = 0; i < 4; ++i) {
                testing::invokeSlot(*window, "tmrUpdateVariablesTimer");
                testing::invokeSlot(*window, "tmrMilliSecondsTimer");
                testing::invokeSlot(*window, "tmrIntervalTimer");
            }
            QTest::qWait(120);  // the real timers too
            after = {number(engine::SECONDS_SINCE_STARTUP), variable("N"), window->simulation().milliseconds()};
            // The shake at full strength is queued because TIMER is still paused mid-section; the
            // status note says so.
            child<QSlider>("tbarShake")->setValue(child<QSlider>("tbarShake")->maximum());
            child<QPushButton>("btnShake")->click();
            note = window->statusText(2);
            child<QAction>("actContinue")->trigger();
        });
        // Between the continued TIMER run and the next breakpoint the queued MOVEMENT section ran
        // once.
        steps.then([&] {
            shakenAtNextPause = variable("SHAKEN");
            child<QAction>("actStop")->trigger();
        });
        child<QPushButton>("btnDebug")->click();
        QTRY_VERIFY(steps.done());
        stopAndWait();
        QCOMPARE(steps.unexpected, 0);
        QCOMPARE(after.seconds, before.seconds);
        QCOMPARE(after.n, before.n);
        QCOMPARE(after.ms, before.ms);
        QCOMPARE(note, QString("Shake queued: it runs when the running section has ended"));
        QCOMPARE(shakenAtNextPause, 1.0f);
    }

    // The pause is asked for while WAIT(300) runs and takes effect on the next statement, P = 1.
    void pauseStopsAfterTheWaitItComesIn()
    {
        showScript("//~~STARTUP\r\nTIMER_INTERVAL = 0\r\n//~~TIMER\r\nWAIT(300)\r\nP = 1\r\n");
        PauseSteps steps(*window);
        int line = -1;
        steps.thenStop(&line);
        // Asked for inside the WAIT, whose event loop runs this timer.
        bool waiting = false;
        bool pauseOn = false;
        // Fires 150 ms in, inside the WAIT's event loop, while the section is running and Pause is
        // enabled.
        QTimer::singleShot(150, this, [&] {
            waiting = window->session().sectionRunning();
            pauseOn = child<QAction>("actPause")->isEnabled();
            child<QAction>("actPause")->trigger();
        });
        child<QPushButton>("btnDebug")->click();
        QTRY_VERIFY(steps.done());
        stopAndWait();
        QVERIFY(waiting && pauseOn);
        QCOMPARE(line, 1);
        QVERIFY(output().contains("Paused at TIMER line 2 (pause)"));
    }

    // A pause asked for and then stopped before it took effect must leave nothing pending for the
    // next run.
    void aPauseAskedForAndThenStoppedPausesNothing()
    {
        showScript("//~~STARTUP\r\nTIMER_INTERVAL = 0\r\nS = 1\r\n//~~TIMER\r\nWAIT(5000)\r\nP = 1\r\n");
        PauseSteps steps(*window);
        bool waiting = false;
        QTimer::singleShot(150, this, [&] {
            waiting = window->session().sectionRunning();
            child<QAction>("actPause")->trigger();
            // Asked for while WAIT(5000) runs, so the stop comes long before the wait would end.
            child<QAction>("actStop")->trigger();  // the WAIT ends early, the section runs to its end
        });
        child<QPushButton>("btnDebug")->click();
        QTRY_VERIFY(waiting);
        QTRY_VERIFY(!window->session().sectionRunning());
        // The section ran on to its end after the stop, so P was set without a pause.
        QCOMPARE(variable("P"), 1.0f);
        // The next run must not pause at its start; S = 1 shows STARTUP ran.
        child<QPushButton>("btnDebug")->click();  // a new run starts without a pause
        QCOMPARE(variable("S"), 1.0f);
        stopAndWait();
        QCOMPARE(steps.unexpected, 0);
        QVERIFY(!output().contains("Paused at"));
    }

    // F10 while idle starts the program and pauses before the first statement, skipping the
    // comment.
    void stepWhenIdleStartsAndPausesAtTheFirstStatement()
    {
        showScript("//~~STARTUP\r\n// first\r\nA = 1\r\nB = 2\r\n");
        PauseSteps steps(*window);
        int line = -1;
        steps.thenStop(&line);
        QTest::keyClick(editor(), Qt::Key_F10);
        QVERIFY(steps.done());
        QCOMPARE(line, 1);
        QVERIFY(output().contains("Paused at STARTUP line 2 (entry)"));
        QCOMPARE(variable("A"), 0.0f);
    }

    void breakpointsFollowEditsAndSectionSwitches()
    {
        showScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n//~~TIMER\r\nT = 1\r\n");
        pressF9At(1);
        editor()->setCursorPosition(0, 0);
        editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, "X = 0\r\n");
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{2});
        window->selectSection("TIMER");
        QVERIFY(editor()->breakpointLines().empty());
        window->selectSection("STARTUP");
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{2});

        PauseSteps steps(*window);
        steps.thenStop();
        child<QPushButton>("btnDebug")->click();
        QVERIFY(steps.done());
        QVERIFY(output().contains("Paused at STARTUP line 3 (breakpoint)"));
    }

    // A mark on a comment line is kept but marked inactive and not passed to the debugger, so the
    // run goes through without a pause.
    void aBreakpointWithoutAStatementIsInactive()
    {
        showScript("//~~STARTUP\r\n// a note\r\nA = 1\r\n");
        pressF9At(0);
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{0});
        QCOMPARE(editor()->inactiveBreakpointLines(), std::vector<int>{0});
        PauseSteps steps(*window);
        child<QPushButton>("btnDebug")->click();
        // Section 0 is STARTUP, which holds the comment line.
        QVERIFY(window->debugger().breakpoints(0).empty());
        QCOMPARE(steps.unexpected, 0);
        QCOMPARE(variable("A"), 1.0f);
        stopAndWait();

        // The line becomes a statement: the mark turns active once typing rests.
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{0});
        editor()->setCursorPosition(0, 0);
        editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, "B = 1 ");
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{0});
        QTRY_VERIFY(editor()->inactiveBreakpointLines().empty());
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{0});
    }

    void breakpointsAreRememberedPerFile()
    {
        openScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n//~~TIMER\r\nT = 1\r\nU = 2\r\n", "kept.txt");
        openScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n", "other.txt");
        QVERIFY(window->openDocumentFile(dir.filePath("kept.txt")));
        showWindow();
        pressF9At(1);
        window->selectSection("TIMER");
        pressF9At(0);
        // Lines moved by an edit are kept as they stand at closing.
        editor()->setCursorPosition(0, 0);
        editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0ul, "// first\r\n");
        QVERIFY(window->close());
        const std::string kept = window->breakpoints().toText();
        QCOMPARE(kept, std::string("0:1;1:1"));

        // A new window opening kept.txt gets its list back, while other.txt has none of its own.
        window = std::make_unique<TfrmMain>();
        QVERIFY(window->openDocumentFile(dir.filePath("kept.txt")));
        QCOMPARE(window->breakpoints().toText(), kept);
        QCOMPARE(editor()->breakpointLines(), std::vector<int>{1});
        QVERIFY(window->openDocumentFile(dir.filePath("other.txt")));
        QVERIFY(window->breakpoints().empty());
        QVERIFY(window->openDocumentFile(dir.filePath("kept.txt")));
        // New empties both the list and the editor's marks.
        child<QAction>("menuNew")->trigger();  // New clears
        QVERIFY(window->breakpoints().empty());
        QVERIFY(editor()->breakpointLines().empty());
    }

    // Last: the quit stays in force for the rest of the process (no main loop
    // runs here to start again), so every later nested loop would end at once.
    void theProgramsQuitWhilePausedEndsThePause()
    {
        // This test runs last because an application exit stays in force for the rest of the
        // process.
        showScript("//~~STARTUP\r\nA = 1\r\nB = 2\r\n");
        pressF9At(1);
        PauseSteps steps(*window);
        // Quitting the application at a breakpoint on B ends the pause and the run without B
        // running and without an error.
        steps.then([] { QCoreApplication::exit(0); });  // a desktop logout, the screenshot hook
        child<QPushButton>("btnDebug")->click();
        QVERIFY(steps.done());
        QVERIFY(!window->session().sectionRunning());
        QVERIFY(!output().contains("Error"));
        QCOMPARE(variable("B"), 0.0f);
    }
};

// Creates the application and runs every private slot of the class as a test.
QTEST_MAIN(FrmMainDebugTest)
#include "frm_main_debug_test.moc"

#pragma once
// TfrmMain: the workbench window. Coding page (seven section selectors and
// the editor), Debugging page (variable grids, debug output, simulate panel
// or the connected banner), bottom bar, status bar and menus. The window
// holds controls and wires them to the Qt-free core: the script session and
// its simulation and debugger, the live readout and the script metrics.

#include <QMainWindow>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/unit_list.h"
#include "engine/program_image.h"
#include "workbench/core/breakpoint_set.h"
#include "workbench/core/debug_run.h"
#include "workbench/core/live_readout.h"
#include "workbench/core/script_debugger.h"
#include "workbench/core/script_document.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulated_inputs.h"
#include "workbench/core/simulation.h"
#include "workbench/core/store_snapshot.h"
#include "workbench/core/transfer_gate.h"
#include "workbench/core/unit_poll.h"
#include "workbench/debug_output.h"
#include "workbench/variable_grids.h"

class QAction;
class QEventLoop;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QWidget;

namespace tarvolink::link {
class DeviceLink;
class PinnedTransport;
class TfrmComms;
class UnitChooser;
}  // namespace tarvolink::link

namespace tarvolink::workbench {

class CodeEditor;
class CodingPage;
class SimulatePanel;

// The questions the window asks; tests replace them.
struct Prompts {
    using SaveChanges = SaveChangesAnswer;
    std::function<QString(QWidget*)> openPath;
    std::function<QString(QWidget*)> savePath;
    std::function<SaveChanges(QWidget*, const QString& fileName)> saveChanges;
    std::function<void(QWidget*, const QString& title, const QString& text)> message;
    // Yes/No, No the default: a file without a section marker opened as a
    // script, replacing an existing file, deleting the unit's code.
    std::function<bool(QWidget*, const QString& title, const QString& text)> confirm;
    // Input box; false when cancelled.
    std::function<bool(QWidget*, const QString& caption, const QString& prompt, QString& text)> input;

    static Prompts dialogs();
};

class TfrmMain : public QMainWindow, private SessionHost, private PauseHandler {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 10;
    static constexpr int kMilliSecondsMs = 50;
    static constexpr int kUpdateVariablesMs = 800;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Wires the device link: its state and received lines come here; "?"
    // polls and the terminal go through it. Call before the link starts.
    void attachLink(link::DeviceLink& link, link::TfrmComms& terminal);
    // With several units on the bus: the unit chooser in the status bar,
    // listing through `listing` and pinning the chosen unit in `transport`
    // (the link's); the title names the chosen unit while it is shown.
    void attachUnitChooser(std::function<std::vector<link::PresentUnit>()> listing, link::PinnedTransport& transport);

    Prompts prompts = Prompts::dialogs();

    // Hooks of the transfer windows, installed by the program (each does
    // nothing while empty). Each shows its dialog modally and returns once
    // it has closed.
    // "Send Code to Unit": the "Update" dialog sends `image`.
    std::function<void(const engine::ProgramImage& image)> runCodeTransfer;
    // "Delete All Code on Unit": the "Update" dialog sends an all-zero image.
    std::function<void()> runDeleteCode;
    // The firmware upgrade command (confirmation, upgrade window, result).
    std::function<void()> upgradeFirmware;

    // Document (the script's seven sections).
    // Shows the section a selector name (sectionForName) stands for, the
    // editor's text stored first; an unknown name shows none.
    void selectSection(const QString& name);
    // Opens `path` without a dialog (Open, and a file named on the command line).
    bool openDocumentFile(const QString& path);
    [[nodiscard]] bool saveDocument(const QString& path);
    // File > Save and Save As; false when nothing was saved.
    bool menuSaveClick();
    bool menuSaveAsClick();

    const ScriptDocument& document() const { return document_; }
    int currentSection() const { return document_.currentSection(); }
    QString fileName() const;
    bool isModified() const { return document_.isModified(); }

    // Debugging.
    bool isDebugging() const;
    void showLed(int state) override;
    int ledState() const { return ledState_; }
    // Shows the store in the grids and LED in its picture; while paused the
    // values changed since the last pause are marked.
    void refreshGrids();
    // A run stands at a pause (breakpoint, step, watch): the window's event
    // loop runs until Continue, Step, Run to Cursor or Stop.
    bool isPaused() const { return pauseShown_; }
    ScriptDebugger& debugger() { return debugger_; }
    // The document's breakpoints, the shown section's read from the editor.
    BreakpointSet breakpoints() const;

    // Device state and live readout.
    void setConnected(bool connected);
    void handleLine(std::string_view line);
    int32_t scriptProtocolVersion() const { return readout_.version(); }
    bool unitConnected() const;

    // Unit commands. Each refuses to start (with a note in the status bar)
    // while a section waits (WAIT) or another of them runs, keeps the "?"
    // poll off while it runs, and lets the reply to a "?" sent before arrive
    // first (up to kPollAnswerCapMs), so its "OK" is not taken for the
    // transfer's.
    void btnDownloadClick();
    void menuDeleteCodeClick();
    void menuUpgradeFirmwareClick();
    bool transferRunning() const { return unitPoll_.transferRunning(); }

    ScriptSession& session() { return session_; }
    Simulation& simulation() { return simulation_; }
    RefreshState& refreshState() { return refresh_; }
    VariableGrids& grids() { return grids_; }
    QString statusText(int panel) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void menuNewClick();
    void menuOpenClick();
    void menuExitClick();
    void btnDebugClick();
    void tmrIntervalTimer();
    void tmrMilliSecondsTimer();
    void tmrUpdateVariablesTimer();
    // A double click on the system variables grid (row 1 is slot 0).
    void sgridVariablesDblClick(int row, int column);
    void showDebugTerminal();
    // Step debugging: Continue (idle: start debugging), Step (idle: start
    // and pause at the first statement), Run to Cursor, Pause, Stop.
    void debugContinue();
    void debugStep();
    void debugRunToCursor();
    void debugPause();
    void debugStop();
    void toggleBreakpointAtCaret();

private:
    // Ends a debugging run (timer off, Simulate and Shake off, caption "Debug").
    void stopRun();
    void newDocument();
    void openDocument();

    // SessionHost. stopDebugging() is the engine's call before an error
    // report's lines, scriptErrorAt() after them.
    void stopDebugging() override;
    void scriptErrorAt(const ScriptErrorPlace& place) override;
    void appendDebugLine(std::string_view line) override;
    void waitMs(uint32_t ms) override;
    void beforeProgramStart() override;
    void clearDebugOutput() override;

    // PauseHandler: shows the pause and runs events until a command answers.
    Resume paused(const PausePlace& place) override;
    void showPause(const PausePlace& place);
    void resumeWith(ResumeKind kind);
    // Ends the pause in progress with `resume`.
    void answerPause(Resume resume);
    void updateDebugActions();
    // Breakpoints: the editor's marks shown active where a statement starts,
    // the debugger given the active lines of every section, the list kept
    // per file between sessions.
    void showBreakpointMarks();
    void breakpointsEdited();
    void applyBreakpoints();
    void loadBreakpoints();
    void saveBreakpoints();
    // The grids' context menu (watch a variable) and value edits.
    void showGridMenu(QTableView* grid, const QPoint& position);
    void setWatch(const std::string& name, bool on);
    void editGridValue(QTableView* grid, int row);
    void editNumber(int slot, const QString& before);

    void buildMenus();
    QWidget* buildDebuggingPage();
    // Shake me! at a movement slider position (from the top).
    void shake(int position);
    void autoSave();
    bool askToSaveChanges();
    // The editor's text into the document's current section.
    void storeEditorText();
    // Shows a section (0..6) in the editor and its panel highlighted; -1 none.
    void showSection(int section);
    // The run and variables a new or opened document starts with.
    void resetRun();
    // Timer, Simulate, Shake and the Debug caption as the run stands.
    void showRunState();
    [[nodiscard]] bool writeDocument(const std::filesystem::path& path);
    // Save: the document's own file, or, untitled, a name asked for.
    bool saveToOwnFileOrAsk();
    bool saveUnderAskedPath();
    // The save dialog, then "replace?" when ".txt" was appended to the name it
    // returned and that file exists. Empty when cancelled or not replaced.
    QString askSavePath();
    void updateTitle();
    [[nodiscard]] bool beginTransfer(Transfer transfer);
    void endTransfer();
    // While a transfer holds the gate, New, Open and a new debugging run are
    // refused (with a note): each would rebuild or replace what is being
    // sent. The window stays usable otherwise.
    [[nodiscard]] bool refusedDuringTransfer(const QString& refused);
    void showBanner();
    bool terminalShown() const;
    void updateByteBudget();
    void showSectionNote(const QString& text);
    void markScriptError(const ScriptErrorPlace& place);
    void followLed();
    engine::VariableStore& store() { return session_.variables(); }

    ScriptSession session_;
    ScriptDebugger debugger_;
    Simulation simulation_;
    RefreshState refresh_;
    LiveReadout readout_;
    VariableGrids grids_;
    std::mt19937 random_;
    UnitPoll unitPoll_;  // the "?" poll and the transfer gate

    // Controls; their object names are these names (tests find them so).
    QTabWidget* PageControl = nullptr;
    CodingPage* tabCode = nullptr;
    QWidget* tabDebug = nullptr;
    QTabWidget* PageControl1 = nullptr;
    CodeEditor* sciCode = nullptr;
    DebugOutput* memoDebug = nullptr;
    QPushButton* btnDebug = nullptr;
    QPushButton* btnDownload = nullptr;
    SimulatePanel* pnlSimulate = nullptr;
    QFrame* pnlNSimulate = nullptr;
    QLabel* lblHardwareConnected = nullptr;
    QLabel* statusPanel0 = nullptr;
    QLabel* statusPanel1 = nullptr;
    link::UnitChooser* cbUnit = nullptr;  // none without attachUnitChooser
    QTimer* tmrInterval = nullptr;
    QTimer* tmrMilliSeconds = nullptr;
    QTimer* tmrUpdateVariables = nullptr;
    QTimer* tmrByteBudget = nullptr;

    QAction* menuNew = nullptr;
    QAction* menuOpen = nullptr;
    QAction* menuSave = nullptr;
    QAction* menuSaveAs = nullptr;
    QAction* menuExit = nullptr;
    QAction* menuDebugTerminal = nullptr;  // the separator after Exit carries Ctrl+Alt+D
    QAction* menuAutoSave = nullptr;
    QAction* menuDebug = nullptr;
    QAction* menuDownload = nullptr;
    QAction* menuDeleteCode = nullptr;
    QAction* menuUpgradeFirmware = nullptr;
    QAction* menuVersion = nullptr;
    QAction* menuWebAddress = nullptr;
    QAction* actContinue = nullptr;
    QAction* actStep = nullptr;
    QAction* actRunToCursor = nullptr;
    QAction* actPause = nullptr;
    QAction* actStop = nullptr;
    QAction* actToggleBreakpoint = nullptr;
    QToolBar* tbDebug = nullptr;

    link::DeviceLink* link_ = nullptr;
    link::TfrmComms* terminal_ = nullptr;

    ScriptDocument document_;
    BreakpointSet breakpoints_;        // every section's; the shown one's as of the last store
    StoreSnapshot pauseSnapshot_;      // the store as the last pause left it
    std::optional<Resume> resume_;     // the answer to the pause in progress
    QEventLoop* pauseLoop_ = nullptr;  // the pause's wait, while it runs
    bool pauseShown_ = false;
    DebugRun run_;
    std::optional<bool> lastDeviceState_;  // none before the link's first report
    int ledState_ = 0;
    bool tickInProgress_ = false;
    bool closing_ = false;
};

}  // namespace tarvolink::workbench

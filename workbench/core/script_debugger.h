#pragma once
// Step debugging of a ScriptSession: breakpoints on source lines, single
// steps, run to a line, pause on request and watched variables (a pause when
// one changes). The engine runs the minimised image; the minimiser's line map
// takes each statement back to the user's line.
//
// A pause blocks inside the engine's call before the statement: the
// PauseHandler shows it and returns once the user has chosen how to go on
// (the workbench runs its event loop meanwhile, the DAP server reads
// requests). While nothing is to be watched the debugger is not installed on
// the engine, so a plain run costs what it did without it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/program_image.h"
#include "engine/statement_observer.h"
#include "engine/system_variables.h"
#include "workbench/core/script_session.h"

namespace tarvolink::workbench {

enum class StopReason { Entry, Breakpoint, DataBreakpoint, Step, Pause };

// A watched variable's change, values as the grids show them (strings quoted).
struct WatchChange {
    std::string name;
    std::string before;
    std::string after;
};

struct PausePlace {
    int section = -1;
    int programLine = -1;  // 0-based line of the section's minimised text
    int sourceLine = -1;   // 0-based line of the section's source text; -1 unknown
    StopReason reason = StopReason::Step;
    std::vector<WatchChange> changes;  // DataBreakpoint: what changed
    // DataBreakpoint after the section's last statement: the run ends when it
    // goes on (the place is that statement's line).
    bool atSectionEnd = false;
};

// The output lines of a pause: "Paused at TIMER line 12 (breakpoint)", then
// one "COUNT changed from 1 to 2" per change. Lines are 1-based as the editor
// shows them.
std::vector<std::string> pauseReport(const PausePlace& place);

enum class ResumeKind {
    Continue,     // run on to the next breakpoint, watch or pause request
    Step,         // pause before the next statement that runs
    RunToCursor,  // pause when the run reaches the given source line
    Stop,         // end the section run here, quietly
};

struct Resume {
    ResumeKind kind = ResumeKind::Continue;
    int section = -1;     // RunToCursor
    int sourceLine = -1;  // RunToCursor, 0-based
};

class PauseHandler {
public:
    virtual ~PauseHandler() = default;
    // Shows a pause and returns how to go on; it may run events or read
    // requests meanwhile, but must not start a section run.
    [[nodiscard]] virtual Resume paused(const PausePlace& place) = 0;
};

enum class WatchOutcome { Added, AlreadyWatched, NoSuchName };

class ScriptDebugger final : private engine::StatementObserver {
public:
    ScriptDebugger(ScriptSession& session, PauseHandler& handler);
    ~ScriptDebugger() override;
    ScriptDebugger(const ScriptDebugger&) = delete;
    ScriptDebugger& operator=(const ScriptDebugger&) = delete;

    // Source lines (0-based) of a section that pause the run when it reaches
    // a statement on them. Lines without a statement never pause (see
    // codeLines). Sections outside 0..6 are ignored.
    void setBreakpoints(int section, std::vector<int> sourceLines);
    const std::vector<int>& breakpoints(int section) const;
    void clearBreakpoints();

    // Watched variables by the names the program uses ("COUNT", "NAME$",
    // system names too): a user name once a program start has named it.
    // Slots are looked up again at each section start, so a watch follows
    // its name into a rebuilt program.
    [[nodiscard]] WatchOutcome addWatch(std::string_view name);
    bool removeWatch(std::string_view name);
    const std::vector<std::string>& watches() const { return watchNames_; }

    // Pause before the first statement of the next section run.
    void setStopOnEntry(bool on);
    // Pause before the next statement: of the running section, or of the
    // next one to run.
    void requestPause();
    // Withdraws a pause request no statement has reached yet (the run was
    // stopped meanwhile), so neither the stopped section's rest nor the next
    // run pauses for it.
    void cancelPauseRequest();

    bool isPaused() const { return paused_.has_value(); }
    // The place of the pause in progress.
    const std::optional<PausePlace>& pausePlace() const { return paused_; }

private:
    struct Watch {
        std::string name;
        bool isString = false;
        int slot = -1;  // -1: not a name of the program (yet)
        float number = 0.0f;
        std::array<char, engine::kStringRoom> text{};
    };

    void sectionStarted(int section) override;
    bool beforeStatement(int section, int line) override;
    void sectionEnded(int section) override;

    // Installs the debugger on the session while anything is to be watched.
    void updateInstalled();
    bool wanted() const;
    int sourceLineOf(int section, int line) const;
    bool onBreakpoint(int section, int sourceLine) const;
    void resolveWatches();
    void snapshotWatches();
    bool watchChanged() const;
    std::vector<WatchChange> changedWatches() const;
    // Shows the pause and takes the handler's answer; false: stop the run.
    bool pause(PausePlace place);

    ScriptSession& session_;
    PauseHandler& handler_;
    std::array<std::vector<int>, engine::kSectionCount> breakpoints_;
    // Per section, by source line: a breakpoint is set there.
    std::array<std::vector<char>, engine::kSectionCount> breakAt_;
    std::vector<std::string> watchNames_;
    std::vector<Watch> watchSlots_;
    bool installed_ = false;
    bool stopOnEntry_ = false;
    bool pauseRequested_ = false;
    bool stepping_ = false;
    std::optional<std::pair<int, int>> runTo_;  // section, source line
    int lastLine_ = -1;                         // program line of the last statement this run
    std::optional<PausePlace> paused_;
};

// The source lines (0-based) of a section's text on which a statement
// starts, and so where a breakpoint can pause: not blank lines, comments,
// lone BEGIN/END or ELSE lines. A line of an ELSE IF holds its condition.
std::vector<int> codeLines(std::string_view sectionSource);

}  // namespace tarvolink::workbench

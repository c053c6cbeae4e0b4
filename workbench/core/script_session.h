#pragma once
// One script being worked on: its seven section texts, the program image the
// minimiser builds from them, the variable and flash stores, the name table
// and the engine that runs the image. The workbench window and the
// command-line runner each own one and drive it through startProgram() and
// runSection(); Simulation (simulation.h) adds the simulated events.
//
// Everything runs on one thread. A section run may call back into the host
// (WAIT pumps window events), so the session refuses to start a second run,
// or to rebuild the image, while one is in progress.

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/engine_host.h"
#include "engine/flash_store.h"
#include "engine/program_image.h"
#include "engine/variable_store.h"
#include "workbench/core/minimiser.h"
#include "workbench/core/script_file.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

// Where an error report's fault is: the engine's lines are lines of the
// minimised program text, the source line is the user's.
struct ScriptErrorPlace {
    int section = -1;
    int reportedLine = -1;  // program line the report names (0-based)
    int faultLine = -1;     // program line the fault is on (0-based)
    int sourceLine = -1;    // line of the section's source text it comes from (0-based, as an editor
                            // counts lines); -1 when unknown
};

// The report line naming the user's line (1-based, as an editor shows it):
// "Source line 2 of STARTUP --> IF X > THEN Y =". Empty for an unknown line.
std::string sourceLineReport(const ScriptErrorPlace& place, std::string_view sourceText);

// The engine's hooks plus what a program start needs from its surroundings.
// Every hook has a harmless default.
class SessionHost : public engine::EngineHost {
public:
    // After each error report's lines (the engine's errorReported, with the
    // user's line found): the workbench names and marks that line.
    virtual void scriptErrorAt(const ScriptErrorPlace& place) { (void)place; }
    // Window steps that precede a program start: store the editor's text into
    // its section (setSectionText), auto-save the document.
    virtual void beforeProgramStart() {}
    // Empties the debug output; the minimiser's lines follow.
    virtual void clearDebugOutput() {}
    // The minimiser's log lines; they go to the debug output like the rest
    // unless a host keeps them apart (the command-line runner can hide them).
    virtual void appendMinimiserLine(std::string_view line) { appendDebugLine(line); }
};

enum class RunOutcome {
    Succeeded,
    Failed,   // error report written (the engine has called stopDebugging), or no such section
    Busy,     // a section run is in progress: nothing was done
    Stopped,  // a debugger ended the run before its end (no report)
};

class ScriptSession {
public:
    // `decimalSeparator` is used in the minimiser's "Memory used" lines.
    explicit ScriptSession(SessionHost& host, std::string decimalSeparator = ".");
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Section texts the program is built from (0 STARTUP .. 6 GPRS); all
    // empty at construction. Numbers outside 0..6 are ignored / read empty.
    const SectionTexts& sections() const { return sections_; }
    const std::string& sectionText(int section) const;
    void setSectionText(int section, std::string text);
    void setSections(SectionTexts sections) { sections_ = std::move(sections); }

    // Builds and starts the program: beforeProgramStart(), clearDebugOutput(),
    // minimises sections 0..6 into the image (log lines to appendDebugLine),
    // resets the variable store for program start, runs STARTUP. True when
    // STARTUP ran to its end. False after a STARTUP error (already reported,
    // debugging already stopped) or a debugger's stop, and also, doing nothing at all, while a
    // section run is in progress.
    [[nodiscard]] bool startProgram();

    // Runs one section of the current image. The caller stops debugging on
    // Failed (the engine's report has already asked the host to).
    [[nodiscard]] RunOutcome runSection(int section);
    bool sectionRunning() const { return engine_.isRunning(); }
    // The engine's statement observer (a debugger); nullptr for none.
    void setObserver(engine::StatementObserver* observer) { engine_.setObserver(observer); }

    // The report line naming the user's line an error is on (sourceLineReport
    // against the text the image was built from); empty for an unknown line.
    std::string errorSourceLine(const ScriptErrorPlace& place) const
    {
        return sourceLineReport(place, sectionText(place.section));
    }

    // Zeros the whole image (the unit's code is deleted by sending it).
    void clearImage() { image_ = {}; }

    // A new or opened document: user names go, the counters start over.
    void clearUserNames() { names_.clearUserNames(); }

    engine::VariableStore& variables() { return variables_; }
    const engine::VariableStore& variables() const { return variables_; }
    engine::FlashStore& flash() { return flash_; }
    const engine::ProgramImage& image() const { return image_; }
    const VariableNameTable& names() const { return names_; }
    engine::Engine& engine() { return engine_; }
    Minimiser& minimiser() { return minimiser_; }
    SessionHost& host() { return host_; }

private:
    // The engine's host: every hook goes to the session's host, and an error
    // report's place is completed with the user's line.
    class EngineHooks final : public engine::EngineHost {
    public:
        explicit EngineHooks(ScriptSession& session) : session_(session) {}
        void appendDebugLine(std::string_view line) override { session_.host_.appendDebugLine(line); }
        void waitMs(uint32_t ms) override { session_.host_.waitMs(ms); }
        void stopDebugging() override { session_.host_.stopDebugging(); }
        void errorReported(int section, int reportedLine, int faultLine) override;
        void showLed(int state) override { session_.host_.showLed(state); }
        uint32_t currentTimeSeconds() override { return session_.host_.currentTimeSeconds(); }
        void outsideAction(engine::OutsideAction action, std::string_view line, std::string_view first,
                           std::string_view second) override
        {
            session_.host_.outsideAction(action, line, first, second);
        }
        std::string_view deviceId() override { return session_.host_.deviceId(); }
        uint32_t deviceNumber() override { return session_.host_.deviceNumber(); }
        float distanceFrom(float latitude, float longitude) override
        {
            return session_.host_.distanceFrom(latitude, longitude);
        }

    private:
        ScriptSession& session_;
    };

    SessionHost& host_;
    EngineHooks engineHooks_{*this};
    SectionTexts sections_;
    engine::ProgramImage image_;
    engine::VariableStore variables_;
    engine::FlashStore flash_;
    VariableNameTable names_;
    Minimiser minimiser_;
    engine::Engine engine_;
};

}  // namespace tarvolink::workbench

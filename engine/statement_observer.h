#pragma once
// A debugger's view of a running section. Installed on the engine only while
// something is to be watched, so a plain run pays one pointer test per
// statement and nothing more.

namespace tarvolink::engine {

class StatementObserver {
public:
    virtual ~StatementObserver() = default;

    // A section run begins (before its first statement).
    virtual void sectionStarted(int section) = 0;
    // Before a statement, and before each ELSE IF condition of a chain that is
    // reached: `line` is the 0-based line of the section's program text. The
    // call may block (a paused run). False ends the run here, quietly: no
    // report, the section counts as finished.
    [[nodiscard]] virtual bool beforeStatement(int section, int line) = 0;
    // The section ran to its end (not after an error report or a stop).
    virtual void sectionEnded(int section) = 0;
};

}  // namespace tarvolink::engine

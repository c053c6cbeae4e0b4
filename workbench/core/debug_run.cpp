/*
 * Implements the Debug click's state change and the bounds-checked lookup into the Simulate choice
 * table.
 */
#include "workbench/core/debug_run.h"

namespace tarvolink::workbench {

DebugClick DebugRun::click(bool sectionRunning)
{
    if (isRunning()) {
        state_ = DebugRunState::Idle;
        return DebugClick::Stopped;
    }
    // A refused start leaves the state Idle, so only the returned value tells the caller why
    // nothing began.
    if (sectionRunning)
        return DebugClick::SectionWaiting;
    state_ = DebugRunState::Running;
    return DebugClick::Started;
}

const SimulateChoice* simulateChoiceAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= kSimulateChoices.size())
        return nullptr;
    return &kSimulateChoices[static_cast<size_t>(index)];
}

}  // namespace tarvolink::workbench

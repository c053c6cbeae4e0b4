#pragma once
// The variable store as it was at one moment (a debugger pause), to tell
// which values a run has changed since: the grids mark those cells.

#include <optional>

#include "engine/variable_store.h"

namespace tarvolink::workbench {

class StoreSnapshot {
public:
    void take(const engine::VariableStore& store) { values_ = store; }
    // Nothing to compare with: no value counts as changed.
    void clear() { values_.reset(); }
    bool taken() const { return values_.has_value(); }

    // Bit patterns compared: NaN to NaN is no change, 0 to -0 is one.
    bool numberChanged(int slot, const engine::VariableStore& now) const;
    bool stringChanged(int slot, const engine::VariableStore& now) const;

private:
    std::optional<engine::VariableStore> values_;
};

}  // namespace tarvolink::workbench

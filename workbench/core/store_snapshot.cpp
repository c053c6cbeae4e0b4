/*
 * Compares the live store against the copy held in values_; with no copy taken, neither check
 * reports a change.
 */
#include "workbench/core/store_snapshot.h"

#include <cstring>

namespace tarvolink::workbench {

bool StoreSnapshot::numberChanged(int slot, const engine::VariableStore& now) const
{
    if (!values_)
        return false;
    const float before = values_->number(slot);
    const float after = now.number(slot);
    return std::memcmp(&before, &after, sizeof before) != 0;
}

bool StoreSnapshot::stringChanged(int slot, const engine::VariableStore& now) const
{
    return values_ && values_->string(slot) != now.string(slot);
}

}  // namespace tarvolink::workbench

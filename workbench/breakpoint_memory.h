#pragma once
// The breakpoint lists kept between sessions: one per script file, in the
// user's settings.

#include <QString>

#include "workbench/core/breakpoint_set.h"

namespace tarvolink::workbench {

// The list last remembered for the script file at `path`; empty when none.
BreakpointSet rememberedBreakpoints(const QString& path);
// Remembers `set` for `path`. The settings are written only when the list
// changed, so a script without breakpoints leaves them untouched.
void rememberBreakpoints(const QString& path, const BreakpointSet& set);

}  // namespace tarvolink::workbench

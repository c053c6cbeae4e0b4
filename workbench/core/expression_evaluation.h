#pragma once
// An expression of the script language evaluated on a paused unit without
// touching it: the expression is minimised with a copy of the program's name
// table and run as an assignment by a scratch engine on copies of the
// variable and flash stores. A debugger's watch and hover use it.

#include <string>
#include <string_view>

#include "engine/flash_store.h"
#include "engine/variable_store.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

enum class EvaluationOutcome {
    Number,  // text: the value as the grids show it ("2.5")
    Text,    // text: the string, quoted ("\"unit\"")
    Error,   // text: why ("no such variable: X", the engine's report)
};

struct Evaluation {
    EvaluationOutcome outcome = EvaluationOutcome::Error;
    std::string text;
};

// Evaluates one line of script expression against the stores as they are.
// Names must be names of the program (`names`); numbers show with
// `decimalSeparator`. Nothing passed in is changed.
[[nodiscard]] Evaluation evaluateExpression(std::string_view expression, const VariableNameTable& names,
                                            const engine::VariableStore& variables, const engine::FlashStore& flash,
                                            std::string_view decimalSeparator = ".");

}  // namespace tarvolink::workbench

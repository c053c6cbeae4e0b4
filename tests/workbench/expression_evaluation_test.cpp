/*
 * Checks that an expression typed against a unit's names, variables and flash is read into a
 * number, a quoted text or an error, without changing what it reads. A shared fixture holds one
 * numeric variable, one string variable and one flash value; each case evaluates against that
 * fixture and compares the outcome and text. Further cases fill every variable slot, try
 * expressions that would write to the variables or the flash, and give a comma as the decimal
 * separator. Error texts are compared by their start only, so the wording after it may grow.
 */
#include "workbench/core/expression_evaluation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvolink::workbench {
namespace {

// Fixture: COUNT holds 3, NAME$ holds "unit" and flash value 2 holds 7.5, which the case table's
// expected results are worked from.
struct Unit {
    Unit()
    {
        // The returned slot numbers are kept so values can be set and read by slot.
        count = names.addNumeric("COUNT");
        name = names.addString("NAME$");
        variables.setNumber(count, 3.0f);
        variables.setString(name, "unit");
        flash.writeValue(2, 7.5f);
    }
    // Uses the default decimal separator, so numbers come back as "6.5".
    Evaluation evaluate(std::string_view expression) const
    {
        return evaluateExpression(expression, names, variables, flash);
    }

    VariableNameTable names;
    engine::VariableStore variables;
    engine::FlashStore flash;
    int count = -1;
    int name = -1;
};

TEST(ExpressionEvaluation, EvaluatesNumbersTextsAndRefusesWhatItCannot)
{
    struct Case {
        const char* expression;
        EvaluationOutcome outcome;
        const char* text;  // whole text, or the start of an error
    };
    // "(count + 1) / 8" gives (3 + 1) / 8 = 0.5 and "FLASHREADVALUE(2) - 1" gives 7.5 - 1 = 6.5;
    // "count" and "name$" find COUNT and NAME$, so names match without regard to case. "COUNT +"
    // and "COUNT + NAME$" give 3 because only what can be read is used, while an unclosed
    // parenthesis is an error.
    const Case cases[] = {
        {"count", EvaluationOutcome::Number, "3"},
        {"COUNT * 2 + 0.5", EvaluationOutcome::Number, "6.5"},
        {"(count + 1) / 8", EvaluationOutcome::Number, "0.5"},
        {"FLASHREADVALUE(2) - 1", EvaluationOutcome::Number, "6.5"},
        {"name$", EvaluationOutcome::Text, "\"unit\""},
        {"NAME$ + \" #\" + COUNT", EvaluationOutcome::Text, "\"unit #3\""},
        {"\"a\" + \"b\"", EvaluationOutcome::Text, "\"ab\""},
        {"BOGUS + 1", EvaluationOutcome::Error, "no such variable: BOGUS"},
        {"OTHER$", EvaluationOutcome::Error, "no such variable: OTHER$"},
        {"", EvaluationOutcome::Error, "empty expression"},
        {"1\nSENDSMS(\"1\", \"x\")", EvaluationOutcome::Error, "an expression is one line"},
        // The unit's own reading of what does not fit: what it can.
        {"COUNT +", EvaluationOutcome::Number, "3"},
        {"COUNT + NAME$", EvaluationOutcome::Number, "3"},
        {"(COUNT + 1", EvaluationOutcome::Error, "Error --> (COUNT + 1; Expected: )"},
        {"FLASHREADVALUE(2", EvaluationOutcome::Error, "Error --> FLASHREADVALUE(2; Expected: )"},
    };
    Unit unit;
    for (const Case& c : cases) {
        const Evaluation result = unit.evaluate(c.expression);
        EXPECT_EQ(result.outcome, c.outcome) << c.expression << ": " << result.text;
        // rfind from position 0 returns 0 only when the result text starts with the expected text.
        if (c.outcome == EvaluationOutcome::Error)
            EXPECT_EQ(result.text.rfind(c.text, 0), 0u) << c.expression << ": " << result.text;
        else
            EXPECT_EQ(result.text, c.text) << c.expression;
    }
}

TEST(ExpressionEvaluation, LeavesTheUnitAsItWas)
{
    Unit unit;
    // Every slot and the flash compared after expressions that would write.
    const engine::VariableStore before = unit.variables;
    // Copies taken before expressions that would write a value, a flash entry or a new name, and
    // before ones that fail.
    const engine::FlashStore flashBefore = unit.flash;
    const VariableNameTable namesBefore = unit.names;
    for (const char* expression :
         {"COUNT + 1", "NAME$ + \"x\"", "FLASHWRITEVALUE(2, 99)", "FLASHWRITETEXT(0, \"x\")", "(COUNT", "BOGUS"})
        (void)unit.evaluate(expression);
    // Compared byte for byte, so any slot or flash entry changed by a write call shows up.
    EXPECT_EQ(std::memcmp(&before, &unit.variables, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&flashBefore, &unit.flash, sizeof flashBefore), 0);
    // Equal next free slots show that no name, such as BOGUS, was added to the table during
    // evaluation.
    EXPECT_EQ(unit.names.nextNumericSlot(), namesBefore.nextNumericSlot());
    EXPECT_EQ(unit.names.nextStringSlot(), namesBefore.nextStringSlot());
}

TEST(ExpressionEvaluation, WorksWithEveryUserSlotTaken)
{
    Unit unit;
    // Names N60, N61, ... and S5$, S6$, ... until the tables are full.
    const auto nameFor = [](char lead, int slot, std::string_view tail) {
        std::string name(1, lead);
        name += std::to_string(slot);
        name += tail;
        return name;
    };
    // Adds names until addNumeric returns a negative slot, meaning the table is full; the string
    // loop below does the same.
    while (unit.names.addNumeric(nameFor('N', unit.names.nextNumericSlot(), "")) >= 0) {
    }
    while (unit.names.addString(nameFor('S', unit.names.nextStringSlot(), "$")) >= 0) {
    }
    // The last slot of each kind is the one most likely to be missed by an off-by-one when names
    // are looked up.
    unit.variables.setNumber(engine::kNumericSlots - 1, 4.0f);
    unit.variables.setString(engine::kStringSlots - 1, "last");
    const std::string lastNumber(unit.names.numericName(engine::kNumericSlots - 1));
    const std::string lastString(unit.names.stringName(engine::kStringSlots - 1));
    // The last numeric slot holds 4, so 4 * 2 gives "8".
    EXPECT_EQ(unit.evaluate(lastNumber + " * 2").text, "8");
    EXPECT_EQ(unit.evaluate(lastString + " + \"!\"").text, "\"last!\"");
    // Reading the expression left the value as set.
    EXPECT_EQ(unit.variables.number(engine::kNumericSlots - 1), 4.0f);
}

TEST(ExpressionEvaluation, NumbersUseTheGivenSeparator)
{
    Unit unit;
    // COUNT / 2 = 3 / 2 = 1.5, written with the given "," as "1,5".
    EXPECT_EQ(evaluateExpression("COUNT / 2", unit.names, unit.variables, unit.flash, ",").text, "1,5");
}

}  // namespace
}  // namespace tarvolink::workbench

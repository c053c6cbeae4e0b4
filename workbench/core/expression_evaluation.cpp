#include "workbench/core/expression_evaluation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_host.h"
#include "engine/program_image.h"
#include "engine/tokenizer.h"
#include "workbench/core/minimiser.h"
#include "workbench/core/variable_display.h"

namespace tarvolink::workbench {

namespace {

// Keeps the scratch run's error report; everything else the run does goes
// nowhere.
class ScratchHost final : public engine::EngineHost {
public:
    explicit ScratchHost(std::string_view expression) : expression_(expression) {}
    // The report's first line names a line of the scratch program and
    // quotes it; the expression as typed stands there instead.
    void appendDebugLine(std::string_view line) override
    {
        if (report.empty()) {
            constexpr std::string_view kLead = "Error on line ";
            constexpr std::string_view kQuote = " --> ";
            report = "Error";
            const size_t quote = line.find(kQuote);
            if (line.starts_with(kLead) && quote != std::string_view::npos) {
                const size_t after = line.find_first_not_of("0123456789", kLead.size());
                if (after < quote)
                    report += line.substr(after, quote - after);
            }
            report += kQuote;
            report += expression_;
        } else {
            report += "; ";
            report += line;
        }
    }
    void outsideAction(engine::OutsideAction, std::string_view, std::string_view, std::string_view) override {}

    std::string report;

private:
    std::string_view expression_;
};

// The slot the scratch assignment writes: the first free one, else the last
// (its old value is read before the assignment writes it).
int resultSlot(int next, int count)
{
    return std::min(next, count - 1);
}

struct ScratchRun {
    bool ok = false;
    std::string report;
    float number = 0.0f;
    std::string text;
};

// Runs "reference = expression" as the TIMER section of a scratch image
// (STARTUP would clear the user slots).
ScratchRun runAssignment(const std::string& reference, bool isString, int slot, const std::string& minimised,
                         std::string_view expression, const engine::VariableStore& variables,
                         const engine::FlashStore& flash)
{
    ScratchRun result;
    const std::string program = reference + "=" + minimised;
    auto image = std::make_unique<engine::ProgramImage>();
    if (program.size() + 2 > image->bytes.size()) {
        result.report = "expression too long";
        return result;
    }
    std::memcpy(image->bytes.data() + 1, program.data(), program.size());
    auto vars = std::make_unique<engine::VariableStore>(variables);
    auto store = std::make_unique<engine::FlashStore>(flash);
    ScratchHost host(expression);
    auto engine = std::make_unique<engine::Engine>(*image, *vars, *store, host);
    result.ok = engine->runSection(engine::TIMER) && host.report.empty();
    result.report = host.report;
    if (isString)
        result.text = std::string(vars->string(slot));
    else
        result.number = vars->number(slot);
    return result;
}

// The first name the minimiser had to add to the copied table, or empty.
std::string newName(const VariableNameTable& before, const VariableNameTable& after)
{
    if (after.nextNumericSlot() > before.nextNumericSlot())
        return std::string(after.numericName(before.nextNumericSlot()));
    if (after.nextStringSlot() > before.nextStringSlot())
        return std::string(after.stringName(before.nextStringSlot()));
    return {};
}

// A text expression starts with a part only text has: a literal, a string
// variable or a function giving text. Numbers and numeric names read as
// text too ("count " + COUNT), so they leave the expression numeric.
bool isTextExpression(const std::string& minimised)
{
    engine::Tokenizer tok;
    tok.reset(minimised.c_str(), 0, minimised.size());
    using K = engine::TokenKind;
    constexpr std::array kTextOnly{K::String,          K::StringVariable, K::Substring,
                                   K::FlashReadString, K::DeviceId,       K::OwSearchRom};
    return std::find(kTextOnly.begin(), kTextOnly.end(), tok.nextToken()) != kTextOnly.end();
}

}  // namespace

Evaluation evaluateExpression(std::string_view expression, const VariableNameTable& names,
                              const engine::VariableStore& variables, const engine::FlashStore& flash,
                              std::string_view decimalSeparator)
{
    if (expression.find_first_of("\r\n") != std::string_view::npos)
        return {EvaluationOutcome::Error, "an expression is one line"};
    if (expression.find_first_not_of(" \t") == std::string_view::npos)
        return {EvaluationOutcome::Error, "empty expression"};
    VariableNameTable copy = names;
    std::string minimised = minimiseText(expression, copy, [](std::string_view) {});
    if (const std::string unknown = newName(names, copy); !unknown.empty())
        return {EvaluationOutcome::Error, "no such variable: " + unknown};
    while (!minimised.empty() && minimised.back() == '\n')
        minimised.pop_back();
    if (minimised.find('\n') != std::string::npos)
        return {EvaluationOutcome::Error, "an expression is one line"};

    // The unit reads what it can of an expression of the other kind (a
    // string name in a sum is 0), so the kind is told from the start.
    if (isTextExpression(minimised)) {
        const int slot = resultSlot(names.nextStringSlot(), engine::kStringSlots);
        const ScratchRun run =
            runAssignment(stringReference(slot), true, slot, minimised, expression, variables, flash);
        if (!run.ok)
            return {EvaluationOutcome::Error, run.report};
        return {EvaluationOutcome::Text, "\"" + run.text + "\""};
    }
    const int slot = resultSlot(names.nextNumericSlot(), engine::kNumericSlots);
    const ScratchRun run = runAssignment(numericReference(slot), false, slot, minimised, expression, variables, flash);
    if (!run.ok)
        return {EvaluationOutcome::Error, run.report};
    return {EvaluationOutcome::Number, formatValue(run.number, decimalSeparator)};
}

}  // namespace tarvolink::workbench

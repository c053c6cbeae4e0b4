#pragma once
// The script engine: runs one event section of the program image straight
// from its text (tokenizer, expression evaluator, statement interpreter) on
// the simulated unit. A section run allocates nothing on the heap and throws
// nothing; every failure is an error report on the debug output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/engine_host.h"
#include "engine/flash_store.h"
#include "engine/program_image.h"
#include "engine/statement_observer.h"
#include "engine/tokenizer.h"
#include "engine/variable_store.h"

namespace tarvolink::engine {

// Recursion bounds that keep any script from exhausting the stack. Deeper
// nesting ends the run with an ordinary "Error on line N --> ..." report. At
// both bounds at once the deepest run found uses under 100 KB of stack (about
// 300 KB under ASan and UBSan): a small share of the 8 MB a thread gets here,
// with room for hosts that run the engine on a smaller stack.
inline constexpr int kMaxStatementDepth = 256;   // IF statements nested in one another's branches
inline constexpr int kMaxExpressionDepth = 256;  // nested factors: "(", unary "-", function arguments

class Engine {
public:
    Engine(const ProgramImage& image, VariableStore& vars, FlashStore& flash, EngineHost& host);

    // Program start without the editor/minimiser steps: section 0 at offset 0,
    // line counter and expectation cleared, store reset, section table filled
    // from the image. The caller then runs section 0.
    void prepareProgramStart();

    // Runs one section (0..6). False after an error report, and without a
    // report for a number outside 0..6 or a call made while a run is in
    // progress (from inside the host's waitMs).
    [[nodiscard]] bool runSection(int number);
    bool isRunning() const { return running_; }

    // Writes the error report for `line` of the current section and counts it.
    void reportError(int line);

    // Called around and inside every section run while set (nullptr: none).
    // May be set or cleared during a run, from inside a host call.
    void setObserver(StatementObserver* observer) { observer_ = observer; }
    // The last run was ended by the observer before its end.
    bool wasStopped() const { return stopped_; }

    void seedRandom(uint32_t seed) { randomState_ = seed; }
    // Next raw value of the simulated unit's generator, 0..32767.
    int nextRandom();

    size_t sectionStart(int number) const;
    // Offset of the NUL that ends the section starting at `start` (the image
    // size when there is none).
    size_t sectionEnd(size_t start) const;
    int currentSection() const { return currentSection_; }
    TokenKind expectation() const { return expectation_; }
    const Tokenizer& cursor() const { return tok_; }
    int shownLed() const { return shownLed_; }
    // The LED state the host shows after changing its picture itself (from
    // the store); an assignment of another state is reported again.
    void setShownLed(int state) { shownLed_ = state; }

private:
    enum class Connective { None, And, Or };

    struct Operand {  // a string operand read in place
        const char* text;
        size_t length;
    };

    bool runSectionBody(int number);
    // The line the current token stands for: a newline token counts toward
    // the line it ends.
    int currentFaultLine() const;
    // A fault noticed without a report: the report that follows names it.
    void noteFault();
    bool accept(TokenKind k);
    void abortRun();
    // Asks the observer whether the statement at the cursor may run; false
    // (after ending the run quietly) when it is to stop.
    bool observed();
    void skipEndOfStatements();

    // Statements
    bool statement();
    bool ifStatement();
    bool braceBlock();
    bool numericAssignment();
    bool stringAssignment();
    void command();
    void waitStatement();

    // Expressions
    float factor();
    float factorBody();
    float term();
    float expression();
    float relation();
    float stringComparison();
    // Builds text into dest (room bytes, at most 160 used); returns its length.
    size_t stringExpression(char* dest, size_t room);
    // "(" string expression ")": the one-argument commands.
    void parenthesisedText(char* dest, size_t room);
    Operand stringOperand();
    Operand substring();
    float builtin();
    float owWrite();

    void outputHook(int slot);
    // Joins up to four parts into the line buffer (valid until the next line).
    std::string_view composeLine(std::string_view a, std::string_view b = {}, std::string_view c = {},
                                 std::string_view d = {});

    const ProgramImage& image_;
    VariableStore& vars_;
    FlashStore& flash_;
    EngineHost& host_;

    Tokenizer tok_;
    std::array<size_t, kSectionCount> sections_{};
    int currentSection_ = 0;
    TokenKind expectation_ = TokenKind::None;
    int faultLine_ = -1;  // line of the first fault not yet reported, -1 none
    int statementDepth_ = 0;
    int expressionDepth_ = 0;
    bool aborted_ = false;
    bool running_ = false;
    bool stopped_ = false;
    StatementObserver* observer_ = nullptr;
    uint32_t randomState_ = 1;
    int shownLed_ = -1;  // nothing shown yet

    // Report lines quote a whole program line, which may be as long as the image.
    std::array<char, kProgramImageSize + 256> lineBuffer_{};
};

// Text form of a script number as string expressions append it (PRECISION
// rules); writes at most 31 characters plus NUL into out and returns the length.
size_t formatNumber(float value, float precision, char* out);

// Clamp applied at the end of every term and expression.
float clampValue(float v);
// Truncation toward zero keeping the low 32 bits; NaN and infinities give 0.
int32_t toInt(float v);

}  // namespace tarvolink::engine

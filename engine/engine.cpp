/*
 * Interprets a program image one section at a time, executing statements straight from the text
 * through one tokenizer cursor, with no separate parse tree. runSection leads into statement,
 * which dispatches to IF chains, assignments, commands and builtins; numeric values descend
 * relation, expression, term, factor, and text is gathered by stringExpression into a bounded
 * working buffer. Numbers are floats clamped to plus or minus 2^23 after each term and expression,
 * and integer operators go through toInt's truncate-and-wrap. Failures go through reportError,
 * which writes debug lines to the host and counts PROGRAM_ERRORS. An optional observer sees
 * section starts and ends and may stop the run before any statement.
 */
#include "engine/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/number_text.h"

namespace tarvolink::engine {

namespace {

using K = TokenKind;

// Bound applied by clampValue (2^23): results of term and expression never leave plus or minus
// this value.
constexpr float kClampLimit = 8388608.0f;
constexpr size_t kWorkRoom = 160;  // string expression working buffer (plus NUL)
// The fixed 16-character text OW_SEARCH_ROM appends to a string expression.
constexpr std::string_view kRomCodeText = "0000000000000000";
constexpr float kSbNextValue = 255.0f;

// Dallas/Maxim 1-Wire CRC-8 (reflected polynomial 0x8C).
constexpr std::array<uint8_t, 256> buildCrcTable()
{
    // Entry i is the CRC after shifting byte i through all 8 bit steps, so builtin's CRC_DOW does
    // a whole byte with one lookup.
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kCrcTable = buildCrcTable();

constexpr char fold(char c)
{
    // Upper-cases ASCII letters only; every other byte is returned unchanged, so comparisons are
    // case-insensitive for A to Z alone.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr bool isTextEnd(char c)
{
    // A text ends at a NUL or at a double quote, so a literal read in place inside the program
    // text stops at its closing quote.
    return c == '\0' || c == '"';
}

// Length up to the first NUL or double quote: the extent used when texts are
// compared or searched.
size_t comparedLength(const char* s, size_t n)
{
    size_t i = 0;
    while (i < n && !isTextEnd(s[i]))
        ++i;
    return i;
}

std::string_view untilQuote(const char* s)
{
    // The caller must supply a buffer that holds a NUL or quote; the loop has no other bound.
    size_t n = 0;
    while (!isTextEnd(s[n]))
        ++n;
    return {s, n};
}

bool sameText(const char* a, const char* b)
{
    // Equal only when both texts end at the same index after matching case-insensitively: "abc"
    // and "ABC" match, "ab" and "abc" do not.
    for (size_t i = 0;; ++i) {
        const bool endA = isTextEnd(a[i]);
        const bool endB = isTextEnd(b[i]);
        if (endA || endB)
            return endA && endB;
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
}

float safeDivide(float a, float b)
{
    // A zero divisor gives NaN for 0/0 or NaN/0, else an infinity whose sign is the sign of a
    // flipped by the sign bit of b: 5/-0 gives -inf. term then clamps these, so 0/0 ends as
    // -8388608.
    if (b == 0.0f) {
        if (std::isnan(a) || a == 0.0f)
            return std::numeric_limits<float>::quiet_NaN();
        return (a > 0.0f) != std::signbit(b) ? std::numeric_limits<float>::infinity()
                                             : -std::numeric_limits<float>::infinity();
    }
    return a / b;
}

int32_t safeModulo(int32_t a, int32_t b)
{
    // Both cases would be undefined for %: division by zero, and INT32_MIN % -1, whose quotient
    // overflows. Both yield 0.
    if (b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1))
        return 0;
    return a % b;
}

bool isBuiltinFactor(K k)
{
    // Keywords that factor hands to builtin; statement also runs all of them except STRINGPOS as
    // bare statements, discarding the value.
    switch (k) {
    case K::StringPos:
    case K::StringLength:
    case K::FlashWriteValue:
    case K::FlashWriteString:
    case K::FlashReadValue:
    case K::Random:
    case K::Randomize:
    case K::DistanceFrom:
    case K::CrcDow:
    case K::I2cStart:
    case K::I2cStop:
    case K::I2cWrite:
    case K::I2cRead:
    case K::OwReset:
    case K::OwWrite:
    case K::OwRead:
    case K::SbRead:
    case K::SbNextValue:
        return true;
    default:
        return false;
    }
}

bool isStatementStart(K k)
{
    // Tokens that close or separate statements rather than begin one; statement asks the observer
    // before the others only.
    switch (k) {
    case K::EndOfStatement:
    case K::Begin:
    case K::End:
    case K::Else:
    case K::EndOfText:
        return false;
    default:
        return true;
    }
}

bool isStringPart(K k)
{
    // Tokens that stringExpression takes as a part; Number and Variable start a numeric term that
    // is formatted into the text.
    switch (k) {
    case K::String:
    case K::StringVariable:
    case K::Number:
    case K::Variable:
    case K::Plus:
    case K::Substring:
    case K::FlashReadString:
    case K::DeviceId:
    case K::OwSearchRom:
        return true;
    default:
        return false;
    }
}

// Appends up to `limit` characters to buf at *len, then caps *len at 159 as
// every part except a literal does.
void appendPart(char* buf, size_t* len, const char* text, size_t n)
{
    // take is bounded by the room left below kWorkRoom, so a part never runs past buf; a length
    // already at 160 is cut back to 159.
    const size_t take = std::min(n, kWorkRoom - *len);
    if (take > 0)
        std::memcpy(buf + *len, text, take);
    *len = std::min(*len + take, kWorkRoom - 1);
}

// Reads the longest decimal prefix of a text (leading blanks and a sign
// allowed); 0 when there is none.
float textToNumber(const char* s, size_t n)
{
    // at() reads NUL beyond n, so s need not be terminated; leading whitespace is space and tab
    // through carriage return.
    auto at = [s, n](size_t i) { return i < n ? s[i] : '\0'; };
    size_t p = 0;
    while (at(p) == ' ' || (at(p) >= '\t' && at(p) <= '\r'))
        ++p;
    bool negative = false;
    if (at(p) == '+' || at(p) == '-') {
        negative = at(p) == '-';
        ++p;
    }
    bool digits = false;
    double d = readDecimal(at, p, &digits);
    if (!digits)
        return 0.0f;
    // Values too large for a float become infinity rather than an undefined conversion; the
    // caller's term later clamps them.
    if (d > std::numeric_limits<float>::max())
        d = std::numeric_limits<float>::infinity();
    const auto f = static_cast<float>(d);
    return negative ? -f : f;
}

// Sets the flag for its lifetime and clears it on every return path out of the scope that owns it.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

// Minimised text is upper case outside literals, and every name in it is a
// keyword or a slot reference.
bool isUnnamedWordStart(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Counts one level of nesting for its lifetime; the decrement runs on every return path, so the
// depth always returns to its prior value.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

float clampValue(float v)
{
    // NaN maps to the lower bound rather than propagating, so a later comparison of a NaN result
    // sees -8388608.
    if (std::isnan(v) || v < -kClampLimit)
        return -kClampLimit;
    if (v > kClampLimit)
        return kClampLimit;
    return v;
}

int32_t toInt(float v)
{
    // Infinities and NaN read as 0.
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(static_cast<double>(v));
    // Beyond 2^63 a float is a multiple of 2^40, so its low 32 bits are 0.
    if (std::fabs(t) >= 9.2e18)
        return 0;
    // Truncation toward zero, then reduction modulo 2^32: 3e9 becomes -1294967296 and 2^32 becomes
    // 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(t)));
}

size_t formatNumber(float value, float precision, char* out)
{
    // out must hold 32 bytes; to_chars writes at most 31 and the NUL goes after. Clamping first
    // keeps any value short enough to fit.
    const double v = clampValue(value);
    char* const last = out + 31;
    if (precision == 0.0f) {
        auto r = std::to_chars(out, last, v, std::chars_format::fixed, 3);
        size_t n = static_cast<size_t>(r.ptr - out);
        // Precision 0 prints three decimals and drops trailing zeros: 3 gives "3.000" then "3"
        // (point dropped too), 2.5 gives "2.500" then "2.5", 1.25 gives "1.250" then "1.25".
        if (out[n - 1] == '0' && out[n - 2] == '0' && out[n - 3] == '0')
            n -= 4;
        else if (out[n - 1] == '0' && out[n - 2] == '0')
            n -= 2;
        else if (out[n - 1] == '0')
            n -= 1;
        out[n] = '\0';
        return n;
    }
    int p = toInt(precision);
    // Any precision outside 1 to 9, including negatives and 10 or more, prints ten decimals.
    if (p < 1 || p > 9)
        p = 10;
    auto r = std::to_chars(out, last, v, std::chars_format::fixed, p);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - out);
}

Engine::Engine(const ProgramImage& image, VariableStore& vars, FlashStore& flash, EngineHost& host)
    : image_(image), vars_(vars), flash_(flash), host_(host)
{
    // Keeps a copy of every section's start offset; prepareProgramStart refreshes it.
    for (int k = 0; k < kSectionCount; ++k)
        sections_[static_cast<size_t>(k)] = image_.sectionOffset(k);
}

void Engine::prepareProgramStart()
{
    // Section 0 always restarts at the image's beginning; every other section re-reads its offset
    // from the image, and variables get their program-start reset.
    sections_[0] = 0;
    tok_.line = 0;
    expectation_ = K::None;
    faultLine_ = -1;
    vars_.resetForProgramStart();
    for (int k = 1; k < kSectionCount; ++k)
        sections_[static_cast<size_t>(k)] = image_.sectionOffset(k);
}

size_t Engine::sectionStart(int number) const
{
    // An out-of-range section number maps to the image's end, which sectionEnd turns into an empty
    // span.
    return number >= 0 && number < kSectionCount ? sections_[static_cast<size_t>(number)] : kProgramImageSize;
}

size_t Engine::sectionEnd(size_t start) const
{
    if (start >= kProgramImageSize)
        return kProgramImageSize;
    const char* bytes = image_.bytes.data();
    // A section ends at its first NUL, or at the image's end when none follows.
    const void* nul = std::memchr(bytes + start, 0, kProgramImageSize - start);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : kProgramImageSize;
}

int Engine::nextRandom()
{
    // Linear congruential step on the 32-bit state; bits 16 to 30 are returned, giving 0 to 32767.
    randomState_ = randomState_ * 1103515245u + 12345u;
    return static_cast<int>((randomState_ >> 16) & 0x7FFF);
}

// ---------------------------------------------------------------- sections

bool Engine::runSection(int number)
{
    // One cursor serves all parsing, so a run started from inside a WAIT
    // would wreck the outer one: refuse it.
    if (number < 0 || number >= kSectionCount || running_)
        return false;
    // running_ stays set for the whole body and is cleared on each return, so the refusal above
    // lasts only while this run is active.
    RunningFlag running(running_);
    return runSectionBody(number);
}

bool Engine::runSectionBody(int number)
{
    // Every per-run field is reset here, so nothing from an earlier or aborted run carries into
    // this one.
    expectation_ = K::None;
    faultLine_ = -1;
    // Only the STARTUP section wipes the user variable slots before it runs.
    if (number == STARTUP)
        vars_.clearUserSlots();
    const size_t start = sections_[static_cast<size_t>(number)];
    // The cursor is bounded to this section's bytes, so parsing cannot run into the next section.
    tok_.reset(image_.bytes.data(), start, sectionEnd(start));
    tok_.nextToken();
    currentSection_ = number;
    statementDepth_ = 0;
    expressionDepth_ = 0;
    aborted_ = false;
    stopped_ = false;
    if (observer_)
        observer_->sectionStarted(number);

    for (;;) {
        if (aborted_) {
            reportError(tok_.line);
            return false;
        }
        // A name the minimiser could not give a slot (its table was full)
        // stays in the text as an upper-case word, which no token matches:
        // reaching it is an error, not the quiet end of the run that any
        // other unreadable character makes.
        if (tok_.kind == K::None && isUnnamedWordStart(tok_.at(tok_.tokenStart))) {
            reportError(tok_.line);
            return false;
        }
        if (tok_.kind == K::None || tok_.kind == K::EndOfText || tok_.at(tok_.tokenStart) == '\0') {
            if (observer_ && !stopped_)
                observer_->sectionEnded(number);
            return true;
        }
        // A statement that fails leads to a report here; one that aborts is reported at the next
        // loop turn through aborted_.
        if (!statement()) {
            reportError(tok_.line);
            return false;
        }
    }
}

int Engine::currentFaultLine() const
{
    // When the current token starts at a newline, the fault is given to the line before it.
    return tok_.at(tok_.tokenStart) == '\n' && tok_.line > 0 ? tok_.line - 1 : tok_.line;
}

void Engine::noteFault()
{
    // Only the first noted position is kept until reportError consumes and clears it.
    if (faultLine_ < 0)
        faultLine_ = currentFaultLine();
}

void Engine::reportError(int line)
{
    // The fault line is the first one noted by noteFault, or the cursor's line when none was; line
    // itself picks the text shown.
    const int faultLine = faultLine_ >= 0 ? faultLine_ : currentFaultLine();
    faultLine_ = -1;
    host_.stopDebugging();

    const char* bytes = image_.bytes.data();
    const size_t start = sectionStart(currentSection_);
    const size_t end = sectionEnd(start);
    size_t from = start;
    // Walks past line newlines from the section's start; if the section has fewer lines, the last
    // line found is shown.
    for (int i = 0; i < line; ++i) {
        size_t p = from;
        while (p < end && bytes[p] != '\n')
            ++p;
        if (p >= end)
            break;
        from = p + 1;
    }
    size_t to = from;
    while (to < end && bytes[to] != '\n')
        ++to;

    char number[16];
    auto r = std::to_chars(number, number + sizeof number, line);
    const std::string_view name = tokenKindName(tok_.kind);
    char* out = lineBuffer_.data();
    size_t n = 0;
    auto put = [&](std::string_view s) {
        if (s.empty())
            return;
        std::memcpy(out + n, s.data(), s.size());
        n += s.size();
    };
    // Message format: "Error on line N when processing 'NAME' --> text of that line", with the
    // name part left out when the token kind has none.
    put("Error on line ");
    put({number, static_cast<size_t>(r.ptr - number)});
    if (!name.empty()) {
        put(" when processing '");
        put(name);
        put("'");
    }
    put(" --> ");
    put({bytes + from, to - from});
    host_.appendDebugLine({out, n});

    switch (expectation_) {
    case K::Begin:
        host_.appendDebugLine("Expected: BEGIN");
        break;
    case K::End:
        host_.appendDebugLine("Expected: END");
        break;
    case K::LeftParen:
        host_.appendDebugLine("Expected: (");
        break;
    case K::RightParen:
        host_.appendDebugLine("Expected: )");
        break;
    case K::Comma:
        host_.appendDebugLine("Expected: ,");
        break;
    case K::Variable:
        host_.appendDebugLine("Expected a variable");
        break;
    default:
        break;
    }
    // Every report increments the PROGRAM_ERRORS numeric slot, and the host gets the section, the
    // line and the fault line.
    vars_.numbers()[PROGRAM_ERRORS] += 1.0f;
    host_.errorReported(currentSection_, line, faultLine);
}

bool Engine::accept(TokenKind k)
{
    if (aborted_)
        return false;  // the run is over; its one report comes from runSection
    // A match consumes the token and moves the cursor on.
    if (tok_.kind == k) {
        tok_.nextToken();
        return true;
    }
    // THEN is optional, so asking for it always succeeds, consuming it only when present.
    if (k == K::Then)
        return true;
    // A missing closing brace is allowed at the end of the text or before RETURN; the token is
    // left for the caller.
    if (k == K::End && (tok_.kind == K::EndOfText || tok_.kind == K::Return))
        return true;
    // Setting the kind to None stops every loop that tests for None, and expectation_ selects the
    // "Expected:" line of the report.
    tok_.kind = K::None;
    expectation_ = k;
    reportError(tok_.line);
    return false;
}

void Engine::abortRun()
{
    // Halting the tokenizer unwinds the parsers; runSectionBody's loop makes the report once
    // aborted_ is seen.
    aborted_ = true;
    tok_.halt();
}

bool Engine::observed()
{
    // With no observer, or one that lets the statement run, parsing goes on.
    if (!observer_ || observer_->beforeStatement(currentSection_, tok_.line))
        return true;
    // Ends the text at the cursor: every open block and IF closes as at the
    // section's end, so the run finishes without a report.
    stopped_ = true;
    tok_.halt();
    tok_.kind = K::EndOfText;
    return false;
}

void Engine::skipEndOfStatements()
{
    // Consumes any run of statement separators, including blank lines.
    while (tok_.kind == K::EndOfStatement)
        tok_.nextToken();
}

// -------------------------------------------------------------- statements

bool Engine::statement()
{
    // Braces, a stray ELSE and the text's end are no statement to stop before.
    if (isStatementStart(tok_.kind) && !observed())
        return true;
    // Only the IF and assignment paths can fail here; commands, WAIT and builtins report their
    // errors through accept.
    bool ok = true;
    switch (tok_.kind) {
    case K::If:
        ok = ifStatement();
        break;
    case K::Begin:
    case K::End:
        tok_.nextToken();
        break;
    case K::EndOfStatement:
        break;
    case K::Variable:
        ok = numericAssignment();
        break;
    case K::StringVariable:
        ok = stringAssignment();
        break;
    case K::SendSms:
    case K::MakeCall:
    case K::ReplyUssd:
    case K::ConnectWeb:
    case K::SendData:
    case K::AccelCalibrate:
        command();
        break;
    case K::Wait:
        waitStatement();
        break;
    case K::Return:
        // RETURN turns the cursor into the text's end, so every enclosing block and the section
        // finish without a report.
        tok_.kind = K::EndOfText;
        break;
    default:
        // STRINGPOS is a factor but cannot begin a statement.
        if (!isBuiltinFactor(tok_.kind) || tok_.kind == K::StringPos)
            return false;
        (void)factor();
        break;
    }
    if (!ok)
        return false;
    skipEndOfStatements();
    return true;
}

// "{", statements up to "}", "}". The closing brace may be missing at the end
// of the text or before RETURN (accept allows that).
bool Engine::braceBlock()
{
    // The loop also stops at None, so a failed accept inside the block ends it instead of looping
    // on a dead cursor.
    accept(K::Begin);
    while (tok_.kind != K::End && tok_.kind != K::EndOfText && tok_.kind != K::None) {
        if (!statement())
            return false;
    }
    accept(K::End);
    return true;
}

// IF condition [THEN] statement-or-block [ELSE statement-or-block]. An ELSE
// IF chain is walked link by link at one depth, so its length is unbounded;
// only blocks nested inside one another count toward kMaxStatementDepth.
bool Engine::ifStatement()
{
    // Only nested IFs count toward the limit; exceeding it aborts the whole run rather than this
    // statement.
    if (statementDepth_ >= kMaxStatementDepth) {
        abortRun();
        return false;
    }
    DepthGuard guard(statementDepth_);

    // A link after the first ends the way a nested IF statement would: its
    // outcome only decides whether the end-of-statement marks are skipped.
    bool chained = false;
    // The first link returns its own result; later links report success unless the cursor is dead,
    // after skipping separators on success.
    auto finish = [&](bool ok) {
        if (!chained)
            return ok;
        if (ok)
            skipEndOfStatements();
        return tok_.kind != K::None;
    };

    for (;;) {
        accept(K::If);
        // Relations combine strictly left to right with no precedence: "A OR B AND C" is evaluated
        // as (A OR B) AND C. AND and OR yield 0 or 1.
        Connective pending = Connective::None;
        int openParens = 0;
        int32_t condition = 0;
        for (;;) {
            while (tok_.kind == K::LeftParen) {
                accept(K::LeftParen);
                ++openParens;
            }
            const float r = relation();
            // Parentheses are only counted and consumed around relations; they do not group the
            // AND and OR connectives.
            switch (pending) {
            case Connective::None:
                condition = toInt(r);
                break;
            case Connective::And:
                condition = (r != 0.0f && condition != 0) ? 1 : 0;
                break;
            case Connective::Or:
                condition = (r != 0.0f || condition != 0) ? 1 : 0;
                break;
            }
            if (expectation_ != K::None || aborted_)
                return finish(false);
            while (tok_.kind == K::RightParen && openParens > 0) {
                accept(K::RightParen);
                --openParens;
            }
            if (tok_.kind == K::And || tok_.kind == K::Or) {
                pending = tok_.kind == K::And ? Connective::And : Connective::Or;
                accept(tok_.kind);
                continue;
            }
            break;
        }
        // Opening parentheses left unclosed when the condition ends fail the IF with "Expected:
        // )".
        if (openParens > 0) {
            noteFault();
            expectation_ = K::RightParen;
            return finish(false);
        }
        accept(K::Then);
        skipEndOfStatements();

        // Only a condition of exactly 1 takes this branch; after it, every following ELSE part is
        // skipped without evaluation.
        if (condition == 1) {
            if (tok_.kind == K::Begin) {
                if (!braceBlock())
                    return finish(false);
            } else {
                (void)statement();  // a lone statement's failure surfaces at the next statement
            }
            skipEndOfStatements();
            while (tok_.kind == K::Else) {
                tok_.nextToken();
                skipEndOfStatements();
                // An ELSE IF's condition is skipped up to its block or the line end; a plain
                // ELSE's single statement is skipped past its separator.
                if (tok_.kind == K::If)
                    tok_.skipUntil(K::EndOfStatement, K::Begin);
                else if (tok_.kind != K::EndOfStatement && tok_.kind != K::Begin)
                    tok_.skipPast(K::EndOfStatement);
                skipEndOfStatements();
                if (tok_.kind == K::Begin)
                    tok_.skipBlock();
                skipEndOfStatements();
            }
            return finish(tok_.kind != K::None);
        }

        // A false condition skips the THEN block, or a lone statement up to an ELSE or the line
        // end.
        if (tok_.kind == K::Begin)
            tok_.skipBlock();
        else
            tok_.skipUntil(K::Else, K::EndOfStatement);
        skipEndOfStatements();
        if (tok_.kind != K::Else)
            return finish(tok_.kind != K::None);
        tok_.nextToken();
        skipEndOfStatements();
        if (tok_.kind == K::If) {
            chained = true;  // ELSE IF: the next link, at this depth
            // Each ELSE IF link is a new statement, so the observer may stop the run before it.
            if (!observed())
                return finish(true);
            continue;
        }
        if (tok_.kind == K::Begin) {
            if (!braceBlock())
                return finish(false);
        } else {
            (void)statement();
        }
        return finish(tok_.kind != K::None);
    }
}

bool Engine::numericAssignment()
{
    // A slot outside the numeric range fails the statement, which runSectionBody reports.
    const int slot = tok_.referenceSlot(tok_.tokenStart);
    if (slot < 0 || slot >= kNumericSlots)
        return false;
    accept(K::Variable);
    float* numbers = vars_.numbers();
    if (tok_.kind == K::PlusPlus) {
        numbers[slot] += 1.0f;
        accept(K::PlusPlus);
        return true;
    }
    if (tok_.kind == K::MinusMinus) {
        numbers[slot] -= 1.0f;
        accept(K::MinusMinus);
        return true;
    }
    accept(K::Equal);
    const float value = expression();
    // Assignments to IO1, IO2 and IO3 leave the stored value unchanged, though the value is still
    // evaluated and the hook still runs.
    if (slot != IO1 && slot != IO2 && slot != IO3)
        numbers[slot] = value;
    outputHook(slot);
    return true;
}

void Engine::outputHook(int slot)
{
    // Only LED assignments reach the host, and only for a state 0 to 2 that differs from the last
    // one shown; ++ and -- skip this hook.
    if (slot != LED)
        return;
    const int32_t state = toInt(vars_.numbers()[LED]);
    if (state >= 0 && state <= 2 && state != shownLed_) {
        shownLed_ = state;
        host_.showLed(state);
    }
    // OVERRIDE_LED is set on every LED assignment, even when the state is out of range or
    // unchanged.
    vars_.numbers()[OVERRIDE_LED] = 1.0f;
}

bool Engine::stringAssignment()
{
    const int slot = tok_.referenceSlot(tok_.tokenStart);
    if (slot < 0 || slot >= kStringSlots)
        return false;
    accept(K::StringVariable);
    accept(K::Equal);
    // With room kStringRoom - 1, stringExpression stores at most kStringRoom - 2 characters plus
    // the NUL.
    stringExpression(vars_.stringBuffer(slot), kStringRoom - 1);
    return true;
}

void Engine::waitStatement()
{
    accept(K::Wait);
    accept(K::LeftParen);
    const float ms = expression();
    // The delay is the argument truncated by toInt before being passed to the host.
    host_.waitMs(static_cast<uint32_t>(toInt(ms)));
    accept(K::RightParen);
}

void Engine::command()
{
    const K which = tok_.kind;
    accept(which);
    switch (which) {
    case K::SendSms: {
        // The number keeps at most 20 characters and the message 159, each NUL-terminated by
        // stringExpression.
        char number[21];
        char message[160];
        accept(K::LeftParen);
        stringExpression(number, sizeof number);
        accept(K::Comma);
        stringExpression(message, sizeof message);
        accept(K::RightParen);
        host_.outsideAction(OutsideAction::Sms, composeLine("SMS to: ", untilQuote(number), ", ", untilQuote(message)),
                            untilQuote(number), untilQuote(message));
        break;
    }
    case K::MakeCall: {
        char number[21];
        parenthesisedText(number, sizeof number);
        host_.outsideAction(OutsideAction::Call, composeLine("Calling: ", untilQuote(number)), untilQuote(number), {});
        break;
    }
    case K::ReplyUssd: {
        char text[21];
        parenthesisedText(text, sizeof text);
        host_.outsideAction(OutsideAction::UssdReply, composeLine("Replied to USSD: ", text), text, {});
        break;
    }
    case K::ConnectWeb: {
        char text[160];
        parenthesisedText(text, sizeof text);
        host_.outsideAction(OutsideAction::Web, composeLine("Connect to web: ", untilQuote(text)), untilQuote(text),
                            {});
        break;
    }
    case K::SendData: {
        char text[160];
        static constexpr char hex[] = "0123456789ABCDEF";
        const uint32_t deviceNumber = host_.deviceNumber();
        // The text starts with "?T=", the device number as eight upper-case hex digits, then
        // "&D=": 0x1A2B gives "?T=00001A2B&D=". The argument follows at offset 14.
        std::memcpy(text, "?T=", 3);
        for (int i = 0; i < 8; ++i)
            text[3 + i] = hex[(deviceNumber >> (28 - 4 * i)) & 0xF];
        std::memcpy(text + 11, "&D=", 3);
        parenthesisedText(text + 14, sizeof text - 14);
        host_.outsideAction(OutsideAction::Web, composeLine("Connect to web: ", untilQuote(text)), untilQuote(text),
                            {});
        break;
    }
    case K::AccelCalibrate:
        if (tok_.kind == K::LeftParen) {
            accept(K::LeftParen);
            accept(K::RightParen);
        }
        host_.outsideAction(OutsideAction::AccelCalibrate, "Calibrating accelerometer...", {}, {});
        break;
    default:
        break;
    }
}

void Engine::parenthesisedText(char* dest, size_t room)
{
    accept(K::LeftParen);
    stringExpression(dest, room);
    accept(K::RightParen);
}

std::string_view Engine::composeLine(std::string_view a, std::string_view b, std::string_view c, std::string_view d)
{
    // The result points into lineBuffer_, so it is valid only until the next composeLine or
    // reportError rewrites that buffer.
    char* out = lineBuffer_.data();
    size_t n = 0;
    for (std::string_view s : {a, b, c, d}) {
        if (s.empty())
            continue;  // a default view has no data pointer to copy from
        std::memcpy(out + n, s.data(), s.size());
        n += s.size();
    }
    return {out, n};
}

// ------------------------------------------------------------- expressions

float Engine::factor()
{
    if (aborted_)
        return 0.0f;
    // Exceeding the nesting limit aborts the run; the guard covers unary minus and parentheses
    // too, since both come back through factor.
    if (expressionDepth_ >= kMaxExpressionDepth) {
        abortRun();
        return 0.0f;
    }
    DepthGuard guard(expressionDepth_);
    return factorBody();
}

float Engine::factorBody()
{
    switch (tok_.kind) {
    case K::Minus:
        accept(K::Minus);
        return -factor();
    case K::Number: {
        const float v = tok_.numberValue();
        accept(K::Number);
        return v;
    }
    case K::LeftParen: {
        accept(K::LeftParen);
        const float v = expression();
        accept(K::RightParen);
        return v;
    }
    default:
        break;
    }
    if (isBuiltinFactor(tok_.kind))
        return builtin();
    // A token starting with '#' is read as a numeric slot reference; an out-of-range slot reads as
    // 0 but is still consumed.
    if (tok_.at(tok_.tokenStart) == '#') {
        const int slot = tok_.referenceSlot(tok_.tokenStart);
        const float v = slot >= 0 && slot < kNumericSlots ? vars_.numbers()[slot] : 0.0f;
        accept(K::Variable);
        return v;
    }
    if (tok_.kind == K::String || tok_.kind == K::StringVariable) {
        const Operand s = stringOperand();
        return textToNumber(s.text, s.length);
    }
    if (tok_.kind == K::Substring) {
        const Operand s = substring();
        // A substring reads as a number from at most its first 10 characters: SUBSTRING of
        // "12345678901" from 1 for 11 gives 1234567890.
        return textToNumber(s.text, std::min<size_t>(s.length, 10));
    }
    // Anything else is no factor: the fault is noted and "Expected a variable" marks the failure,
    // which ifStatement checks through expectation_.
    noteFault();
    expectation_ = K::Variable;
    return 0.0f;
}

float Engine::term()
{
    float v = factor();
    for (;;) {
        const K op = tok_.kind;
        if (op != K::Multiply && op != K::Divide && op != K::Modulo)
            break;
        tok_.nextToken();
        const float w = factor();
        if (op == K::Multiply)
            v = v * w;
        else if (op == K::Divide)
            v = safeDivide(v, w);
        else
            v = static_cast<float>(safeModulo(toInt(v), toInt(w)));
    }
    // The product is clamped once after the whole chain, not after each step.
    return clampValue(v);
}

float Engine::expression()
{
    float v = term();
    for (;;) {
        const K op = tok_.kind;
        if (op != K::Plus && op != K::Minus && op != K::BitAnd && op != K::BitOr && op != K::BitXor)
            break;
        tok_.nextToken();
        const float w = term();
        switch (op) {
        case K::Plus:
            v = v + w;
            break;
        case K::Minus:
            v = v - w;
            break;
        case K::BitAnd:
            // Bit operators work on toInt values, so fractions are dropped first: 5.7 & 3 is 5 &
            // 3, which is 1.
            v = static_cast<float>(toInt(v) & toInt(w));
            break;
        case K::BitOr:
            v = static_cast<float>(toInt(v) | toInt(w));
            break;
        default:
            v = static_cast<float>(toInt(v) ^ toInt(w));
            break;
        }
    }
    return clampValue(v);
}

float Engine::relation()
{
    const K k = tok_.kind;
    if (k == K::String || k == K::StringVariable || k == K::Substring || k == K::OwSearchRom)
        return stringComparison();
    float v = expression();
    for (;;) {
        const K op = tok_.kind;
        // The comparison kinds form one contiguous range from Equal to GreaterEqual, which this
        // test relies on.
        if (op < K::Equal || op > K::GreaterEqual)
            break;
        tok_.nextToken();
        const float w = expression();
        bool holds = false;
        switch (op) {
        case K::Equal:
            holds = v == w;
            break;
        case K::NotEqual:
            holds = v != w;
            break;
        case K::Less:
            holds = v < w;
            break;
        case K::LessEqual:
            holds = v <= w;
            break;
        case K::Greater:
            holds = v > w;
            break;
        default:
            holds = v >= w;
            break;
        }
        // A chained comparison compares the previous 0 or 1 result: 1 < 2 < 3 is (1 < 2) < 3,
        // which holds.
        v = holds ? 1.0f : 0.0f;
    }
    return v;
}

float Engine::stringComparison()
{
    char first[50];
    char second[50];
    // Both texts hold at most 49 characters, so longer texts are compared by their first 49 only.
    stringExpression(first, sizeof first);
    // Without a comparison the text alone is not a condition: it reads as 0.
    float result = 0.0f;
    while (tok_.kind == K::Equal || tok_.kind == K::NotEqual) {
        const K op = tok_.kind;
        tok_.nextToken();
        stringExpression(second, sizeof second);
        const bool equal = sameText(first, second);
        // Each further = or <> compares its text with the first one, not the previous one; the
        // last comparison decides the result.
        result = (op == K::Equal) == equal ? 1.0f : 0.0f;
    }
    return result;
}

Engine::Operand Engine::stringOperand()
{
    if (tok_.kind == K::String) {
        // A literal is returned in place, pointing just past its opening quote into the program
        // text, with its length up to the closing quote.
        const size_t begin = tok_.tokenStart + 1;
        size_t p = begin;
        while (!isTextEnd(tok_.at(p)))
            ++p;
        tok_.nextToken();
        return {tok_.text() + begin, p - begin};
    }
    if (tok_.kind == K::StringVariable) {
        const int slot = tok_.referenceSlot(tok_.tokenStart);
        tok_.nextToken();
        if (slot < 0 || slot >= kStringSlots)
            return {"", 0};
        const char* s = vars_.cString(slot);
        // A variable's length is capped at kStringRoom - 1 even if its buffer lacks a NUL within
        // that span.
        return {s, strnlen(s, kStringRoom - 1)};
    }
    noteFault();
    expectation_ = K::Variable;
    return {"", 0};
}

Engine::Operand Engine::substring()
{
    accept(K::Substring);
    accept(K::LeftParen);
    const Operand s = stringOperand();
    accept(K::Comma);
    const int32_t start = toInt(factor());
    accept(K::Comma);
    const int32_t length = toInt(factor());
    accept(K::RightParen);
    // Starts before the text, past its end and negative lengths give nothing.
    if (start < 1 || length <= 0 || static_cast<size_t>(start) > s.length)
        return {s.text, 0};
    // SUBSTRING is 1-based and cut to the text's end: "HELLO" from 2 for 10 gives offset 1, length
    // min(10, 4), so "ELLO".
    const size_t offset = static_cast<size_t>(start) - 1;
    return {s.text + offset, std::min(static_cast<size_t>(length), s.length - offset)};
}

size_t Engine::stringExpression(char* dest, size_t room)
{
    char buf[kWorkRoom + 1];
    size_t len = 0;
    buf[0] = '\0';
    // Parts join only across "+": after each part, parsing continues only if the current or
    // previous token is a plus.
    while (isStringPart(tok_.kind)) {
        switch (tok_.kind) {
        case K::String: {
            size_t p = tok_.tokenStart + 1;
            // Literal characters are copied directly and may fill all 160 places; buf has one byte
            // more for the NUL.
            for (char c = tok_.at(p); len < kWorkRoom && !isTextEnd(c); c = tok_.at(++p))
                buf[len++] = c;
            tok_.nextToken();
            break;
        }
        case K::StringVariable: {
            const int slot = tok_.referenceSlot(tok_.tokenStart);
            tok_.nextToken();
            if (slot >= 0 && slot < kStringSlots) {
                const char* s = vars_.cString(slot);
                appendPart(buf, &len, s, strnlen(s, kStringRoom - 1));
            }
            break;
        }
        case K::Number:
        case K::Variable: {
            // A Number or Variable part reads a whole term, so 2*3 appends "6", formatted with the
            // precision in the PRECISION slot.
            const float v = term();
            char text[32];
            const size_t n = formatNumber(v, vars_.numbers()[PRECISION], text);
            appendPart(buf, &len, text, n);
            break;
        }
        case K::Plus:
            tok_.nextToken();
            break;
        case K::Substring: {
            const Operand s = substring();
            appendPart(buf, &len, s.text, s.length);
            break;
        }
        case K::FlashReadString: {
            accept(K::FlashReadString);
            accept(K::LeftParen);
            const std::string_view text = flash_.text(toInt(factor()));
            appendPart(buf, &len, text.data(), text.size());
            accept(K::RightParen);
            break;
        }
        case K::DeviceId: {
            accept(K::DeviceId);
            accept(K::LeftParen);
            const std::string_view id = host_.deviceId();
            appendPart(buf, &len, id.data(), id.size());
            accept(K::RightParen);
            break;
        }
        default: {  // OW_SEARCH_ROM
            accept(K::OwSearchRom);
            accept(K::LeftParen);
            // The room is checked before the argument is parsed; the 16-character text is appended
            // only if more than 17 places remain.
            const bool fits = kWorkRoom - len > 17;
            (void)toInt(factor());  // the simulated search ignores its argument
            if (fits)
                appendPart(buf, &len, kRomCodeText.data(), kRomCodeText.size());
            len = std::min(len, kWorkRoom - 1);
            accept(K::RightParen);
            break;
        }
        }
        buf[len] = '\0';
        if (tok_.kind != K::Plus && tok_.previousKind != K::Plus)
            break;
    }
    // room counts the NUL: room 21 keeps at most 20 characters, and no destination receives more
    // than 159.
    const size_t n = std::min(len, std::min(room, kWorkRoom) - 1);
    if (n > 0)
        std::memcpy(dest, buf, n);
    dest[n] = '\0';
    return n;
}

float Engine::builtin()
{
    const K which = tok_.kind;
    switch (which) {
    case K::I2cStart:
    case K::I2cStop:
        // The unit acts on the keyword itself, before the parentheses.
        accept(which);
        accept(K::LeftParen);
        accept(K::RightParen);
        return 1.0f;
    case K::OwWrite:
        return owWrite();
    default:
        break;
    }
    // Every other builtin takes its keyword and an opening parenthesis here; most take their
    // closing parenthesis at the end.
    accept(which);
    accept(K::LeftParen);
    float result = 1.0f;
    switch (which) {
    case K::StringPos: {
        const Operand s = stringOperand();
        accept(K::Comma);
        char t[50];
        // Both lengths stop at a NUL or quote. The result is the 1-based position of the first
        // case-insensitive match, 0 for none or an empty search: "ABCD" and "cd" give 3.
        const size_t tLength = comparedLength(t, stringExpression(t, sizeof t));
        const size_t sLength = comparedLength(s.text, s.length);
        result = 0.0f;
        if (tLength > 0 && tLength <= sLength) {
            // Candidate starts run only while the search text still fits in what remains.
            for (size_t i = 0; i + tLength <= sLength; ++i) {
                size_t j = 0;
                while (j < tLength && fold(s.text[i + j]) == fold(t[j]))
                    ++j;
                if (j == tLength) {
                    result = static_cast<float>(i + 1);
                    break;
                }
            }
        }
        break;
    }
    case K::StringLength:
        result = static_cast<float>(stringOperand().length);
        break;
    case K::FlashWriteValue: {
        const float slot = expression();
        accept(K::Comma);
        const float value = expression();
        accept(K::RightParen);
        flash_.writeValue(toInt(slot), value);
        // The flash writes and RANDOMIZE take their own closing parenthesis and return 1 early,
        // skipping the accept at the end.
        return 1.0f;
    }
    case K::FlashWriteString: {
        const float slot = expression();
        accept(K::Comma);
        const Operand s = stringOperand();
        accept(K::RightParen);
        flash_.writeText(toInt(slot), {s.text, s.length});
        return 1.0f;
    }
    case K::FlashReadValue:
        result = flash_.value(toInt(expression()));
        break;
    case K::Random: {
        const float n = expression();
        // The modulus is the argument plus one, so RANDOM(6) yields 0 to 6; a modulus of 0 yields
        // 0 rather than dividing by zero.
        const int32_t modulus = toInt(n + 1.0f);
        const int32_t raw = nextRandom();
        result = static_cast<float>(modulus == 0 ? 0 : raw % modulus);
        break;
    }
    case K::Randomize:
        accept(K::RightParen);
        seedRandom(host_.currentTimeSeconds());
        return 1.0f;
    case K::DistanceFrom: {
        const float latitude = expression();
        accept(K::Comma);
        const float longitude = expression();
        result = host_.distanceFrom(latitude, longitude);
        break;
    }
    case K::CrcDow: {
        const int32_t crc = toInt(expression());
        accept(K::Comma);
        const int32_t byte = toInt(expression());
        // One CRC step for one byte: only the low 8 bits of crc xor byte select the table entry.
        result = kCrcTable[static_cast<size_t>((crc ^ byte) & 0xFF)];
        break;
    }
    case K::I2cWrite:
    // The argument is parsed and dropped, and the result stays 1.
    case K::I2cRead:
        (void)expression();
        break;
    case K::SbRead:
        result = expression();
        break;
    case K::SbNextValue:
        result = kSbNextValue;
        break;
    // OW_RESET and OW_READ take no argument here and return 1.
    default:  // OW_RESET, OW_READ
        break;
    }
    accept(K::RightParen);
    return result;
}

float Engine::owWrite()
{
    accept(K::OwWrite);
    accept(K::LeftParen);
    float result = 1.0f;
    // A text argument yields 0 when empty and 1 once any pair is read; a numeric argument is
    // parsed and dropped, giving 1.
    if (tok_.kind == K::StringVariable || tok_.kind == K::String) {
        char text[32];
        const size_t n = stringExpression(text, sizeof text);
        result = 0.0f;  // nothing written
        for (size_t i = 0; i < n; i += 2) {
            const int hi = referenceDigit(static_cast<unsigned char>(text[i]));
            // Characters pair up as high and low digits; an odd final character pairs with the
            // digit of 0.
            const int lo = referenceDigit(i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0);
            const auto byte = static_cast<uint8_t>((hi * 16 + lo) & 0xFF);
            (void)byte;  // the simulated bus accepts every byte
            result = 1.0f;
        }
    } else {
        (void)expression();
    }
    accept(K::RightParen);
    return result;
}

}  // namespace tarvolink::engine

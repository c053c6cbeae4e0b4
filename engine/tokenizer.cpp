/*
 * Splits a range of one text into tokens, one per nextToken call. nextToken skips blanks and //
 * comments, counts lines at newline tokens and hands the token's first character to classify.
 * classify sets kind and the position where the next token starts. Keywords are found through a
 * per-character index built at compile time from the shared table. numberValue reads the current
 * Number token, and the skip helpers let the interpreter pass over branches and blocks it does not
 * run.
 */
#include "engine/tokenizer.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/number_text.h"

namespace tarvolink::engine {

namespace {

// Keyword entries grouped by first character, each group in table order, so
// the front-to-back search only visits entries that can match.
struct KeywordIndex {
    std::array<uint8_t, 128> first{};  // first entry of each character's group
    std::array<uint8_t, 128> count{};
    // Holds table indices, grouped by first character.
    std::array<uint8_t, kKeywordTable.size()> order{};
};

constexpr KeywordIndex buildKeywordIndex()
{
    KeywordIndex index{};
    uint8_t next = 0;
    // Characters are visited in ascending order and entries in table order, so each group keeps
    // table order; the R group, for example, is REPLYUSSD, RANDOM, RANDOMIZE, RETURN.
    for (int c = 0; c < 128; ++c) {
        index.first[static_cast<size_t>(c)] = next;
        for (size_t i = 0; i < kKeywordTable.size(); ++i) {
            if (static_cast<unsigned char>(kKeywordTable[i].text[0]) == c) {
                index.order[next++] = static_cast<uint8_t>(i);
                ++index.count[static_cast<size_t>(c)];
            }
        }
    }
    return index;
}

constexpr KeywordIndex kKeywordIndex = buildKeywordIndex();

constexpr bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

TokenKind singleCharacterKind(char c)
{
    switch (c) {
    case '\n':
    case ';':
        return TokenKind::EndOfStatement;
    case '=':
        return TokenKind::Equal;
    case '<':
        return TokenKind::Less;
    case '>':
        return TokenKind::Greater;
    case '+':
        return TokenKind::Plus;
    case '-':
        return TokenKind::Minus;
    case '&':
        return TokenKind::BitAnd;
    case '|':
        return TokenKind::BitOr;
    case '^':
        return TokenKind::BitXor;
    case '*':
        return TokenKind::Multiply;
    case '/':
        return TokenKind::Divide;
    case '%':
        return TokenKind::Modulo;
    case '(':
        return TokenKind::LeftParen;
    case ')':
        return TokenKind::RightParen;
    case ',':
        return TokenKind::Comma;
    default:
        return TokenKind::None;
    }
}

}  // namespace

// '0'..'9' give 0..9, and letters of either case give 10 for A through 15 for F.
int referenceDigit(unsigned char c)
{
    if (c < ':')
        return c - 48;
    const int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
    return upper - 55;
}

void Tokenizer::reset(const char* text, size_t begin, size_t end)
{
    text_ = text;
    begin_ = begin;
    // An end before begin is treated as an empty range.
    end_ = end < begin ? begin : end;
    tokenStart = scanPos = begin_;
    kind = previousKind = TokenKind::None;
    line = 0;
}

int Tokenizer::referenceSlot(size_t pos) const
{
    // Both reference characters after the sign must lie before end_, or the result is -1. For
    // example, "#1F" gives 16*1 + 15 = 31.
    if (pos + 2 >= end_)
        return -1;
    return 16 * referenceDigit(static_cast<unsigned char>(text_[pos + 1])) +
           referenceDigit(static_cast<unsigned char>(text_[pos + 2]));
}

TokenKind Tokenizer::nextToken()
{
    // At the NUL the cursor stays put, so every later call returns EndOfText again without moving.
    if (at(tokenStart) == '\0') {
        kind = TokenKind::EndOfText;
        return kind;
    }
    previousKind = kind;
    tokenStart = scanPos;
    for (;;) {
        char c = at(tokenStart);
        // Skips every byte up to 32 except newline and NUL, and also bytes from 128 up, which are
        // negative as signed char.
        while (c != '\0' && c != '\n' && static_cast<signed char>(c) <= 32)
            c = at(++tokenStart);
        // The newline becomes an EndOfStatement token, so line already counts it while that token
        // is current.
        if (c == '\n')
            ++line;
        // Skips a comment up to its newline, which the next pass of the loop then returns as a
        // token.
        if (c == '/' && at(tokenStart + 1) == '/') {
            while (at(tokenStart) != '\0' && at(tokenStart) != '\n')
                ++tokenStart;
            continue;
        }
        break;
    }
    classify();
    return kind;
}

void Tokenizer::classify()
{
    const size_t start = tokenStart;
    const char c = at(start);
    auto setScan = [this](size_t pos) { scanPos = pos < end_ ? pos : end_; };

    if (c == '\0') {
        kind = TokenKind::EndOfText;
        return;
    }
    // A variable is always three characters: the sign and the two characters referenceSlot reads.
    if (c == '#' || c == '$') {
        kind = c == '#' ? TokenKind::Variable : TokenKind::StringVariable;
        setScan(start + 3);
        return;
    }
    if (c == '"') {
        size_t p = start + 1;
        while (at(p) != '\0' && at(p) != '"')
            ++p;
        kind = TokenKind::String;
        // An unclosed string runs up to the NUL and ends there.
        setScan(at(p) == '"' ? p + 1 : p);
        return;
    }
    if (isDigit(c)) {
        // A number is at most 19 letters, digits and points; 20 or more
        // give no token and leave the scan where it was.
        for (size_t n = 0; n < 20; ++n) {
            const char d = at(start + n);
            // Letters belong to the token, so "0x1F" and "1E5" each reach numberValue as one
            // Number token.
            if (!(isLetter(d) || isDigit(d) || d == '.')) {
                kind = TokenKind::Number;
                setScan(start + n);
                return;
            }
        }
        // Loops that call nextToken must watch for this case, as skipPast and skipUntil do.
        kind = TokenKind::None;
        return;
    }
    const auto uc = static_cast<unsigned char>(c);
    if (uc < 128) {
        const size_t first = kKeywordIndex.first[uc];
        const size_t count = kKeywordIndex.count[uc];
        for (size_t i = 0; i < count; ++i) {
            const Keyword& k = kKeywordTable[kKeywordIndex.order[first + i]];
            size_t n = 1;
            while (n < k.text.size() && at(start + n) == k.text[n])
                ++n;
            // No letter may follow a match. "RANDOMIZE" fails the RANDOM entry at 'I' and is taken
            // by the next entry, and "IFA" is not IF.
            if (n == k.text.size() && !isLetter(at(start + n))) {
                kind = k.kind;
                setScan(start + n);
                return;
            }
        }
    }
    // Symbol entries were tried first, so "==" and "<=" win over '=' and '<'. An unknown character
    // gives None but still moves the scan on by one.
    kind = singleCharacterKind(c);
    setScan(start + 1);
}

float Tokenizer::numberValue() const
{
    const size_t p = tokenStart;
    auto charAt = [this](size_t i) { return at(i); };
    const char c0 = at(p);
    const char c1 = at(p + 1);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (c0 == '0' && (c1 == 'x' || c1 == 'X')) {
        int64_t v = 0;
        for (size_t i = p + 2;; ++i) {
            const char d = at(i);
            int digit;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            else
                break;
            // Accumulation stops once v passes the int32 maximum, so v stays within 16 times that
            // plus 15 and cannot overflow int64. For example, "0x1F" gives 31.
            if (v <= kMax)
                v = v * 16 + digit;
        }
        return static_cast<float>(v > kMax ? kMax : v);
    }
    if (c0 == '0' && (c1 == 'b' || c1 == 'B')) {
        int64_t v = 0;
        for (size_t i = p + 2; at(i) == '0' || at(i) == '1'; ++i)
            if (v <= kMax)
                v = v * 2 + (at(i) - '0');
        return static_cast<float>(v > kMax ? kMax : v);
    }
    const double d = readDecimal(charAt, p, nullptr);
    // Out-of-range doubles must not be converted to float directly.
    if (d > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

void Tokenizer::skipPast(TokenKind k)
{
    // Consumes a whole run of k, so skipPast(EndOfStatement) leaves the cursor on the next
    // statement's first token.
    while (kind != k && kind != TokenKind::EndOfText) {
        const size_t before = tokenStart;
        nextToken();
        if (kind == TokenKind::None && tokenStart == before)
            return;  // an over-long number never advances: stop instead of spinning
    }
    while (kind == k)
        nextToken();
}

void Tokenizer::skipUntil(TokenKind a, TokenKind b)
{
    // Unlike skipPast, this stops on a or b without consuming it.
    while (kind != a && kind != b && kind != TokenKind::EndOfText) {
        const size_t before = tokenStart;
        nextToken();
        if (kind == TokenKind::None && tokenStart == before)
            return;  // see skipPast
    }
}

void Tokenizer::skipBlock()
{
    // The cursor must be just inside an opened block: depth 1 stands for that Begin, and nested
    // pairs raise and lower it.
    int depth = 1;
    // A None token also ends the walk, so an unknown character or an over-long number stops it
    // there.
    while (kind != TokenKind::EndOfText && kind != TokenKind::None && depth > 0) {
        nextToken();
        if (kind == TokenKind::End)
            --depth;
        else if (kind == TokenKind::Begin)
            ++depth;
    }
    // Steps past the matching End and any EndOfStatement tokens after it.
    nextToken();
    while (kind == TokenKind::EndOfStatement)
        nextToken();
}

}  // namespace tarvolink::engine

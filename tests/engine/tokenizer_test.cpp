/*
 * Checks the engine tokenizer by feeding it text and comparing the token kinds, line numbers,
 * number values and scan positions it reports. The scan helper resets a Tokenizer over a whole
 * string and pulls tokens until EndOfText, recording each kind together with the line counter read
 * right after that token. The parameterised suite compares whole kind sequences. The single tests
 * call nextToken directly and then inspect numberValue, tokenStart, scanPos, skipUntil/skipPast or
 * referenceSlot. Every test builds its own Tokenizer and calls reset before the first nextToken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tokenizer.h"

namespace tarvolink::engine {
namespace {

using K = TokenKind;

// Parallel lists: kinds[i] is the i-th token, and lines[i] is the tokenizer's line field read just
// after that token was scanned.
struct Scan {
    std::vector<K> kinds;
    std::vector<int> lines;
};

// The limit caps the loop, so a tokenizer that never reaches EndOfText still lets the test finish.
// EndOfText itself is never recorded.
Scan scan(std::string_view text, size_t limit = 40)
{
    Tokenizer t;
    t.reset(text.data(), 0, text.size());
    Scan s;
    for (size_t i = 0; i < limit; ++i) {
        const K k = t.nextToken();
        if (k == K::EndOfText)
            break;
        s.kinds.push_back(k);
        s.lines.push_back(t.line);
        // Two None tokens in a row are taken to mean the tokenizer is not moving, so the scan
        // stops there. That is why inputs such as "IFX", "if" and "{X" expect exactly two Nones.
        if (k == K::None && i > 0 && s.kinds[i - 1] == K::None)
            break;  // stuck
    }
    return s;
}

// One input text and the exact kind sequence that scan must return for it.
struct KindCase {
    const char* text;
    std::vector<K> kinds;
};

class TokenizerKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(TokenizerKinds, ScansTextIntoKinds)
{
    EXPECT_EQ(scan(GetParam().text).kinds, GetParam().kinds) << GetParam().text;
}

// The cases cover keywords that must not run into a following letter (IF1 splits but IFX does
// not), symbol and word spellings of the same operator, and a // comment that ends at the newline
// while the newline still gives EndOfStatement. They also cover stray non-ASCII bytes and
// whitespace between tokens that produce no token at all, and an unclosed literal that still
// counts as one String.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerKinds,
    ::testing::Values(KindCase{"RANDOMIZE", {K::Randomize}}, KindCase{"RANDOM(", {K::Random, K::LeftParen}},
                      KindCase{"IF(", {K::If, K::LeftParen}}, KindCase{"IF1", {K::If, K::Number}},
                      KindCase{"IFX", {K::None, K::None}},  // "IF" rejected before a letter, then no single-char rule
                      KindCase{"==RANDOM(3)", {K::Equal, K::Equal, K::Random, K::LeftParen, K::Number, K::RightParen}},
                      KindCase{"== 3", {K::Equal, K::Number}},
                      KindCase{"<> != && AND || OR", {K::NotEqual, K::NotEqual, K::And, K::And, K::Or, K::Or}},
                      KindCase{"!", {K::None}}, KindCase{"if", {K::None, K::None}},
                      KindCase{"a;b\nc", {K::None, K::EndOfStatement, K::None, K::EndOfStatement, K::None}},
                      KindCase{"#3C++ $05 #0", {K::Variable, K::PlusPlus, K::StringVariable, K::Variable}},
                      KindCase{"{ } BEGIN END THEN ELSE", {K::Begin, K::End, K::Begin, K::End, K::Then, K::Else}},
                      KindCase{"{X", {K::None, K::None}},
                      KindCase{"+ - ++ -- & | ^ * / % < <= > >= ( ) ,",
                               {K::Plus, K::Minus, K::PlusPlus, K::MinusMinus, K::BitAnd, K::BitOr, K::BitXor,
                                K::Multiply, K::Divide, K::Modulo, K::Less, K::LessEqual, K::Greater, K::GreaterEqual,
                                K::LeftParen, K::RightParen, K::Comma}},
                      KindCase{"1 // note + 2\n3", {K::Number, K::EndOfStatement, K::Number}},
                      KindCase{"\"a\xE9\nb\" \xE9\t\r 1", {K::String, K::Number}}, KindCase{"\"open", {K::String}},
                      KindCase{"1E-3", {K::Number, K::Minus, K::Number}},
                      KindCase{"I2C_START OW_SEARCH_ROM SB_NEXT_VALUE RETURN",
                               {K::I2cStart, K::OwSearchRom, K::SbNextValue, K::Return}}));

// Each case reads only the first token and checks its value. Hex and binary prefixes are accepted
// in either case. Trailing text is ignored: "12AB" gives 12 and "1.2.3" gives 1.2. A bare prefix
// or a dangling exponent reads as the digits before it. Huge exponents overflow to infinity or
// underflow to zero, and "0x7FFFFFFFFF" is capped at 2147483647.
TEST(Tokenizer, NumberValues)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"0x1f", 31.0f},
        {"0B101", 5.0f},
        {"1.2.3", 1.2f},
        {"12AB", 12.0f},
        {"1E5", 100000.0f},
        {"1E-3", 0.001f},
        {"0b", 0.0f},
        {"0x7FFFFFFFFF", 2147483647.0f},
        {"1.5e", 1.5f},
        {"2.", 2.0f},
        {"1e999", std::numeric_limits<float>::infinity()},
        {"1e-999", 0.0f},
        {"0", 0.0f},
        {"007", 7.0f},
        {"0.05", 0.05f},
        {"00e5", 0.0f},
        {"0.", 0.0f},
        {"1E+2", 100.0f},
    };
    for (const Case& c : cases) {
        Tokenizer t;
        const std::string text = c.text;
        t.reset(text.data(), 0, text.size());
        ASSERT_EQ(t.nextToken(), K::Number) << c.text;
        EXPECT_EQ(t.numberValue(), c.value) << c.text;
    }
}

TEST(Tokenizer, TwentyCharacterNumberGivesNoneAndStays)
{
    const std::string text = "  12345678901234567890 1";
    Tokenizer t;
    t.reset(text.data(), 0, text.size());
    EXPECT_EQ(t.nextToken(), K::None);
    // Comparing tokenStart before and after the second call shows that the tokenizer did not move
    // past the over-long digits.
    const size_t start = t.tokenStart;
    EXPECT_EQ(t.nextToken(), K::None);
    EXPECT_EQ(t.tokenStart, start);
    // Nineteen characters still make a number.
    const std::string shorter = "1234567890123456789 ";
    t.reset(shorter.data(), 0, shorter.size());
    EXPECT_EQ(t.nextToken(), K::Number);
}

TEST(Tokenizer, SkippingStopsAtAnOverLongNumber)
{
    const std::string text = "12345678901234567890123 ELSE";
    Tokenizer t;
    t.reset(text.data(), 0, text.size());
    t.nextToken();
    // Both skip calls must come back with kind None when they meet a token that does not advance.
    // The ELSE after the digits is never reached.
    t.skipUntil(K::Else, K::EndOfStatement);  // must return rather than spin
    EXPECT_EQ(t.kind, K::None);
    t.skipPast(K::EndOfStatement);
    EXPECT_EQ(t.kind, K::None);
}

TEST(Tokenizer, LinesCountNewlinesButNotSemicolonsOrLiteralNewlines)
{
    const Scan s = scan("1;2\n\"a\nb\"\n3");
    EXPECT_EQ(s.lines, (std::vector<int>{0, 0, 0, 1, 1, 2, 2}));
}

TEST(Tokenizer, StaysAtEndOfText)
{
    const std::string text = "1";
    Tokenizer t;
    t.reset(text.data(), 0, text.size());
    EXPECT_EQ(t.nextToken(), K::Number);
    EXPECT_EQ(t.nextToken(), K::EndOfText);
    // Once EndOfText is reached, further calls keep returning it without moving tokenStart.
    const size_t at = t.tokenStart;
    EXPECT_EQ(t.nextToken(), K::EndOfText);
    EXPECT_EQ(t.tokenStart, at);
}

TEST(Tokenizer, NeverReadsPastTheSectionEnd)
{
    // The bytes after `end` would be a valid continuation; they must not be seen.
    const char text[] = "#3C#3$\"ab12";
    struct Case {
        size_t end;
        std::vector<K> kinds;
    };
    // Each end cuts the section at or inside a reference, the string marker or the quoted literal.
    // Whatever kinds come out, neither scanPos nor tokenStart may pass end. The step cap keeps a
    // stuck tokenizer from hanging the loop.
    for (size_t end : {1u, 2u, 4u, 5u, 6u, 7u, 9u}) {
        Tokenizer t;
        t.reset(text, 0, end);
        size_t steps = 0;
        while (t.nextToken() != K::EndOfText && steps < 10)
            ++steps;
        EXPECT_LE(t.scanPos, end);
        EXPECT_LE(t.tokenStart, end);
    }
    Tokenizer t;
    t.reset(text, 0, 5);  // "#3C#3": the second reference is cut short
    t.nextToken();
    // With both hex digits inside the section, the first reference decodes to 0x3C. The second has
    // only one digit before end, so it still scans as Variable but referenceSlot gives -1.
    EXPECT_EQ(t.referenceSlot(t.tokenStart), 0x3C);
    t.nextToken();
    EXPECT_EQ(t.kind, K::Variable);
    EXPECT_EQ(t.referenceSlot(t.tokenStart), -1);
}

// The result is not limited to hex digits. Letters in either case continue upward from 10, so 'G'
// gives 16, and a space gives -16.
TEST(Tokenizer, ReferenceDigits)
{
    EXPECT_EQ(referenceDigit('0'), 0);
    EXPECT_EQ(referenceDigit('9'), 9);
    EXPECT_EQ(referenceDigit('A'), 10);
    EXPECT_EQ(referenceDigit('f'), 15);
    EXPECT_EQ(referenceDigit('G'), 16);
    EXPECT_EQ(referenceDigit(' '), -16);
}

}  // namespace
}  // namespace tarvolink::engine

/*
 * Runs expressions through the engine and checks the numbers and texts they yield. Most tests load
 * an assignment as the STARTUP section with the fixture's start(), then read the target slot: #3C
 * for numbers and $05 for text. Value-parameterised suites cover numeric and string expressions.
 * Separate tests cover chained relations, random numbers, string length limits, comparisons and
 * the flash builtins. The last test calls the number formatting and conversion helpers directly.
 * Results are clamped to the range -8388608 to 8388608, and a NaN lands on -8388608.
 */
#include <cmath>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace tarvolink::engine::testing {
namespace {

struct NumberCase {
    const char* expression;
    float value;
};

class NumericExpressions : public EngineTest, public ::testing::WithParamInterface<NumberCase> {};

// #3D is set to 7 first so cases such as "#3D * 2" have a known operand.
TEST_P(NumericExpressions, AssignsTheValue)
{
    const std::string text = std::string("#3D = 7\n#3C = ") + GetParam().expression;
    ASSERT_TRUE(start(text)) << text;
    EXPECT_EQ(num(0x3C), GetParam().value) << GetParam().expression;
    // The streamed message is evaluated only when the expectation fails, that is when lines is not
    // empty, so front() is never called on an empty vector.
    EXPECT_TRUE(host.lines.empty()) << host.lines.front();
}

// Worked cases. In "(4000000 * 4) / 4", the inner term clamps 16000000 to 8388608 before the
// division, which gives 2097152. "7 % 2.9" gives 1, as 7 % 2 would. "-7 % 2" keeps the left sign.
// "1 + 6 & 3" gives 7 & 3 = 3. "0 / 0" is a NaN and clamps to -8388608, while "5 % 0" gives 0. In
// "2e-1 - 1", the "-1" after "e" is read again as tokens: 0.2 - 1 - 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericExpressions,
    ::testing::Values(
        NumberCase{"10000000", 8388608.0f}, NumberCase{"-9000000", -8388608.0f},
        NumberCase{"4000000 * 4 / 4", 4000000.0f},  // clamp only at the end of the term
        NumberCase{"4000000 * 4 / 4 + 0", 4000000.0f},
        NumberCase{"(4000000 * 4) / 4", 2097152.0f},  // the parenthesised term clamps first
        NumberCase{"7 % 2.9", 1.0f}, NumberCase{"-7 % 2", -1.0f}, NumberCase{"7 % -2", 1.0f}, NumberCase{"5 & 3", 1.0f},
        NumberCase{"5 | 3", 7.0f}, NumberCase{"5 ^ 3", 6.0f}, NumberCase{"1 + 6 & 3", 3.0f},
        NumberCase{"2 + 3 * 4", 14.0f}, NumberCase{"10 - 2 - 3", 5.0f}, NumberCase{"- - 3", 3.0f},
        NumberCase{"1 / 3", 1.0f / 3.0f}, NumberCase{"#3D * 2", 14.0f},
        NumberCase{"#FF + 1", 1.0f},  // slot 255 reads as 0
        NumberCase{"\" -12.5e1xyz\"", -125.0f}, NumberCase{"\"abc\"", 0.0f},
        NumberCase{"SUBSTRING(\"x1.2345678999\", 2, 14)", 1.23456789f}, NumberCase{"1 / 0", 8388608.0f},
        NumberCase{"-1 / 0", -8388608.0f}, NumberCase{"0 / 0", -8388608.0f}, NumberCase{"5 % 0", 0.0f},
        NumberCase{"8388608 * 8388608 * 8388608 * 8388608 * 8388608 % 3", 0.0f},
        NumberCase{"1e30 * 1e30 * 0", -8388608.0f}, NumberCase{"1e30 * 1e30 - 1e30 * 1e30", 0.0f},
        NumberCase{"STRINGPOS(\"ABCabc\", \"CA\")", 3.0f}, NumberCase{"STRINGPOS(\"ABCabc\", \"\")", 0.0f},
        NumberCase{"STRINGPOS(\"ABC\", \"ABCD\")", 0.0f}, NumberCase{"STRINGPOS(\"xxABC\", \"abc\")", 3.0f},
        NumberCase{"STRINGLENGTH(\"ABC\")", 3.0f}, NumberCase{"CRCDOW(0, 1)", 94.0f},
        NumberCase{"CRCDOW(0, 2)", 188.0f}, NumberCase{"CRCDOW(0, 3)", 226.0f}, NumberCase{"CRCDOW(257, 0)", 94.0f},
        NumberCase{"RANDOM(0)", 0.0f}, NumberCase{"RANDOM(-1)", 0.0f},
        NumberCase{"DISTANCEFROM(1, 2)", 12345.677734375f}, NumberCase{"SB_READ(42)", 42.0f},
        NumberCase{"SB_NEXT_VALUE()", 255.0f}, NumberCase{"I2C_START() + I2C_WRITE(3) + OW_RESET()", 3.0f},
        NumberCase{"OW_WRITE(\"A1B\")", 1.0f}, NumberCase{"OW_WRITE(\"\")", 0.0f}, NumberCase{"OW_WRITE(9)", 1.0f},
        NumberCase{"RANDOMIZE()", 1.0f}, NumberCase{"FLASHREADVALUE(-5) + FLASHREADVALUE(999)", 0.0f},
        // The number reading takes in the sign and digits after "E" that the
        // scan leaves to the next tokens: 1E+5 reads 100000, then "+ 5" follows.
        NumberCase{"1E+5", 100005.0f}, NumberCase{"2e-1 - 1", 0.2f - 1.0f - 1.0f}, NumberCase{"0x80000000", 8388608.0f},
        NumberCase{"0x7FFFFF", 8388607.0f}, NumberCase{"0xg", 0.0f}, NumberCase{"\"  +7.5\"", 7.5f},
        NumberCase{"\"- 7\"", 0.0f}, NumberCase{"\".5x\"", 0.5f},
        NumberCase{"\"00000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000000000000000000000000000000000000000000000000000000000000007\"",
                   7.0f},  // leading zeros of a long text do not change its value
        // Only the first 10 characters of a substring are read as a number.
        NumberCase{"SUBSTRING(\"  -123456789\", 1, 12)", -1234567.0f}));

// A relation yields 1 or 0, and that value is the left operand of the next relation.
TEST_F(EngineTest, ChainedRelationsCompareLeftToRight)
{
    // 1 < 2 gives 1, then 1 < 3.
    ASSERT_TRUE(start("#3C = 5\nIF 1 < 2 < 3 #3C = 1"));
    EXPECT_EQ(num(0x3C), 1.0f);
    ASSERT_TRUE(start("#3C = 5\nIF 3 > 2 > 1 #3C = 1"));
    EXPECT_EQ(num(0x3C), 5.0f);  // 1 > 1 fails
}

// With a fixed seed, RANDOM(n) must give a whole number from 0 to n. The check allows n itself.
// The section is prepared once and run 200 times.
TEST_F(EngineTest, RandomStaysWithinRange)
{
    engine.seedRandom(99);
    load({"#3C = RANDOM(6)\n#3D = RANDOM(32767)"});
    engine.prepareProgramStart();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(engine.runSection(0));
        EXPECT_GE(num(0x3C), 0.0f);
        EXPECT_LE(num(0x3C), 6.0f);
        EXPECT_EQ(num(0x3C), std::floor(num(0x3C)));
        EXPECT_LE(num(0x3D), 32767.0f);
    }
}

// RecordingHost always reports 777 seconds, so RANDOMIZE must give the same first draw as a second
// engine seeded with 777.
TEST_F(EngineTest, RandomizeSeedsFromTheHostClock)
{
    Engine other(image, vars, flash, host);
    other.seedRandom(777);
    const int expected = other.nextRandom();
    ASSERT_TRUE(start("#3C = RANDOMIZE()\n#3D = RANDOM(32767)"));
    EXPECT_EQ(num(0x3D), static_cast<float>(expected));
}

// precision is written into #32 before the expression is assigned to $05.
struct TextCase {
    const char* precision;
    const char* expression;
    const char* text;
};

class StringExpressions : public EngineTest, public ::testing::WithParamInterface<TextCase> {};

// Sets the precision, $06 = "src" and #3D = 4 before the expression under test.
TEST_P(StringExpressions, BuildsTheText)
{
    const std::string text =
        std::string("#32 = ") + GetParam().precision + "\n$06 = \"src\"\n#3D = 4\n$05 = " + GetParam().expression;
    ASSERT_TRUE(start(text)) << text;
    EXPECT_EQ(str(5), GetParam().text) << GetParam().expression;
}

// In text, the numeric parts joined by "+" are written as text rather than added: "5 + 5" gives
// "55", while "2 * 3" is evaluated inside its part. Precision 0 gives up to three decimals, so
// "0.0005" rounds to "0.001". Precisions 12, 0.5 and -3 each give ten decimals. "\"a\" + 1 + 2 *
// 3" gives "a" + "1" + "6".
INSTANTIATE_TEST_SUITE_P(
    Cases, StringExpressions,
    ::testing::Values(
        TextCase{"0", "5 + 5", "55"}, TextCase{"0", "2 * 3", "6"}, TextCase{"0", "1 * (5 + 5)", "10"},
        TextCase{"0", "1 / 3", "0.333"}, TextCase{"0", "2", "2"}, TextCase{"0", "2.5", "2.5"},
        TextCase{"0", "1.25", "1.25"}, TextCase{"0", "0.125", "0.125"}, TextCase{"0", "10000000", "8388608"},
        TextCase{"0", "#3D * -1.5", "-6"}, TextCase{"2", "2", "2.00"}, TextCase{"9", "0.5", "0.500000000"},
        TextCase{"12", "1", "1.0000000000"}, TextCase{"0.5", "1", "1.0000000000"}, TextCase{"-3", "1", "1.0000000000"},
        TextCase{"0", "\"A\" + #3D + \"B\"", "A4B"}, TextCase{"0", "\"X=\" + 1 * RANDOM(0)", "X=0"},
        TextCase{"0", "$06 + $06", "srcsrc"}, TextCase{"0", "$1E + \"x\"", "x"},
        TextCase{"0", "SUBSTRING(\"ABCDEF\", 2, 3)", "BCD"},
        TextCase{"0", "SUBSTRING(\"ABCDEF\", 5, 9) + \"Z\"", "EFZ"}, TextCase{"0", "SUBSTRING(\"ABCDEF\", 0, 3)", ""},
        TextCase{"0", "SUBSTRING(\"ABCDEF\", 7, 3)", ""}, TextCase{"0", "SUBSTRING(\"ABCDEF\", 2, -3)", ""},
        TextCase{"0", "SUBSTRING($06, (1 + 1), 5)", "rc"}, TextCase{"0", "DEVICEID() + \"!\"", "000000000000000!"},
        TextCase{"0", "OW_SEARCH_ROM(1)", "0000000000000000"}, TextCase{"0", "\"un\" + \"closed", "unclosed"},
        TextCase{"0", "0.0005", "0.001"}, TextCase{"0", "#3D * -0.0625", "-0.25"}, TextCase{"0", "1.5 + 1.5", "1.51.5"},
        TextCase{"3", "#3D / 3", "1.333"}, TextCase{"1", "0.25", "0.2"}, TextCase{"0", "\"a\" + 1 + 2 * 3", "a16"},
        TextCase{"0", "#3D % 3 + \"x\"", "1x"}));

TEST_F(EngineTest, StringPartsSpecialCases)
{
    // A string assignment whose right side begins with "-" gives an empty text
    // and the statement level then fails on the minus.
    ASSERT_FALSE(start("$05 = \"old\"\n$05 = -1"));
    // The old text is already cleared when the statement fails.
    EXPECT_EQ(str(5), "");
    EXPECT_EQ(host.lines.front(), "Error on line 1 when processing '-' --> $05 = -1");

    // X= joined to RANDOM(5): RANDOM runs as a statement of its own.
    ASSERT_TRUE(start("$05 = \"X=\" + RANDOM(5)"));
    EXPECT_EQ(str(5), "X=");

    // (5 + 5) cannot begin a part: the text ends and "(" fails at statement level.
    ASSERT_FALSE(start("$05 = (5 + 5)"));
    EXPECT_EQ(str(5), "");
}

// A string slot keeps 159 characters, one fewer than the 160-character working text.
TEST_F(EngineTest, StringLengthsAreCut)
{
    const std::string longText(200, 'x');
    ASSERT_TRUE(start("$05 = \"" + longText + "\"\n$06 = $05 + \"y\"\n$07 = $05 + 123"));
    EXPECT_EQ(str(5).size(), 159u);
    EXPECT_EQ(str(6), std::string(159, 'x'));  // the 160-character working text is cut on copy
    EXPECT_EQ(str(7), std::string(159, 'x'));

    // A 160-character system string joined with more text still fits.
    vars.setString(0, std::string(170, 'n'));
    EXPECT_EQ(str(0).size(), 160u);
    // Runs as TIMER so the text in $00 is not touched by STARTUP's clearing. The builtins' results
    // are dropped once the working text is full.
    ASSERT_TRUE(runTimer("$05 = $00 + OW_SEARCH_ROM(1) + FLASHREADSTRING(0) + DEVICEID()"));
    EXPECT_EQ(str(5), std::string(159, 'n'));

    // The ROM code is appended only while more than 17 characters are free.
    const std::string rom(16, '0');
    // 142 characters leave 18 free, more than 17, so the 16-character ROM code is appended. With
    // 143 characters only 17 are free: the code is skipped and "z" still fits.
    ASSERT_TRUE(runTimer("$05 = \"" + std::string(142, 'r') + "\" + OW_SEARCH_ROM(0)"));
    EXPECT_EQ(str(5), std::string(142, 'r') + rom);
    ASSERT_TRUE(runTimer("$05 = \"" + std::string(143, 'r') + "\" + OW_SEARCH_ROM(0) + \"z\""));
    EXPECT_EQ(str(5), std::string(143, 'r') + "z");
}

TEST_F(EngineTest, StringComparisons)
{
    struct Case {
        const char* condition;
        bool holds;
    };
    const Case cases[] = {
        {"\"AbC\" = \"abc\"", true},
        {"\"AbC\" != \"abc\"", false},
        {"\"ab\" = \"abc\"", false},
        {"$06 = \"src\"", true},
        {"$06 == \"SRC\"", true},
        {"$06 <> \"x\"", true},
        {"\"a\" = \"a\" = \"b\"", false},  // the last comparison decides
        {"\"a\" = \"b\" = \"a\"", true},
        {"$06", false},
        {"SUBSTRING($06, 2, 2) = \"RC\"", true},
        {"OW_SEARCH_ROM(0) = \"0000000000000000\"", true},
        {"\"12\" = 12", true},  // a number part becomes text
        // Each side is built into 50 bytes: only the first 49 characters count.
        {"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxA\" = "
         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxB\"",
         true},
        {"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxA\" = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxB\"",
         false},
        {"\"[\" = \"{\"", false},  // only A..Z and a..z fold
        {"$06 = \"src\" AND 1 = 1", true},
        {"$06 = \"src\" AND \"a\" = \"b\"", false},
    };
    for (const Case& c : cases) {
        // #3C is reset to 0 first, so it reads 1 only if the condition held.
        ASSERT_TRUE(start(std::string("$06 = \"src\"\n#3C = 0\nIF ") + c.condition + " #3C = 1")) << c.condition;
        EXPECT_EQ(num(0x3C), c.holds ? 1.0f : 0.0f) << c.condition;
    }
}

// In this run, a value written at 300 reads back at 255, and a string written at 9 reads back at
// 7. The two writes with index -1 each return 1, so their sum is 2. String index 8 reads back
// empty.
TEST_F(EngineTest, FlashStoreThroughBuiltins)
{
    ASSERT_TRUE(
        start("#3C = FLASHWRITEVALUE(300, 7)\n#3D = FLASHREADVALUE(255)\n"
              "$05 = \"kept\"\n#3E = FLASHWRITESTRING(9, $05)\n$06 = FLASHREADSTRING(7)\n"
              "#3F = FLASHWRITEVALUE(-1, 9) + FLASHWRITESTRING(-1, \"x\")\n$07 = \"[\" + FLASHREADSTRING(8) + \"]\""));
    EXPECT_EQ(num(0x3C), 1.0f);
    EXPECT_EQ(num(0x3D), 7.0f);
    EXPECT_EQ(num(0x3E), 1.0f);
    EXPECT_EQ(str(6), "kept");
    EXPECT_EQ(num(0x3F), 2.0f);
    EXPECT_EQ(str(7), "[]");

    // Flash survives a new program start and STARTUP.
    ASSERT_TRUE(start("#3C = FLASHREADVALUE(255)\n$05 = FLASHREADSTRING(7)"));
    EXPECT_EQ(num(0x3C), 7.0f);
    EXPECT_EQ(str(5), "kept");
}

// formatNumber writes into out and returns the length used. A precision of 1.9 formats like 1, as
// "3.0" shows.
TEST(NumberText, FormatAndConversions)
{
    char out[32];
    EXPECT_EQ(std::string(out, formatNumber(1.0f / 3.0f, 0.0f, out)), "0.333");
    EXPECT_EQ(std::string(out, formatNumber(-0.5f, 0.0f, out)), "-0.5");
    EXPECT_EQ(std::string(out, formatNumber(-8388608.0f, 10.0f, out)), "-8388608.0000000000");
    EXPECT_EQ(std::string(out, formatNumber(NAN, 0.0f, out)), "-8388608");
    EXPECT_EQ(std::string(out, formatNumber(3.0f, 1.9f, out)), "3.0");

    // toInt truncates toward zero and gives 0 for NaN and infinity. Large finite values keep their
    // low 32 bits: 2^32 + 8192 gives 8192. A value as large as 1e30 has no low bits left, so it
    // gives 0.
    EXPECT_EQ(toInt(1.9f), 1);
    EXPECT_EQ(toInt(-1.9f), -1);
    EXPECT_EQ(toInt(NAN), 0);
    EXPECT_EQ(toInt(INFINITY), 0);
    EXPECT_EQ(toInt(4294967296.0f + 8192.0f), 8192);  // low 32 bits
    EXPECT_EQ(toInt(4294967296.0f * 2.0f + 1024.0f * 1024.0f), 1048576);
    EXPECT_EQ(toInt(-2147483648.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(toInt(1e30f), 0);

    EXPECT_EQ(clampValue(NAN), -8388608.0f);
    EXPECT_EQ(clampValue(8388609.0f), 8388608.0f);
}

}  // namespace
}  // namespace tarvolink::engine::testing

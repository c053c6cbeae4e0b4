/*
 * Runs statement texts through the engine and checks whether each run succeeds, what slot #3C ends
 * with, and what the host records. SectionRuns loads each case as STARTUP, compares the host's
 * debug lines exactly, and requires one PROGRAM_ERRORS count and one stopDebugging call per "Error
 * on line" line. Other tests check the (section, reported line, fault line) triples passed to
 * errorReported, and the quoting of reported lines. They also cover the section table, what a
 * program start and STARTUP clear, nesting bounds, long ELSE IF chains, and WAIT's argument
 * conversion. The last test checks that a run started from inside WAIT is refused. Line numbers in
 * reports count from 0.
 */
#include <algorithm>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace tarvolink::engine::testing {
namespace {

// output holds every debug line the host received, in order, including "Expected" lines and SMS
// notices.
struct RunCase {
    const char* name;
    const char* text;
    bool succeeds;
    float value;  // slot 0x3C afterwards
    Lines output;
};

class SectionRuns : public EngineTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(SectionRuns, GiveResultValueAndOutput)
{
    const RunCase& c = GetParam();
    EXPECT_EQ(start(c.text), c.succeeds) << c.name;
    EXPECT_EQ(num(0x3C), c.value) << c.name;
    EXPECT_EQ(host.lines, c.output) << c.name;
    // rfind with position 0 only matches at the start, so this counts lines that begin with the
    // error prefix.
    const int reports = static_cast<int>(std::count_if(host.lines.begin(), host.lines.end(), [](const std::string& l) {
        return l.rfind("Error on line ", 0) == 0;
    }));
    // Each report must add one to PROGRAM_ERRORS and stop debugging once.
    EXPECT_EQ(num(PROGRAM_ERRORS), static_cast<float>(reports)) << c.name;
    EXPECT_EQ(host.stops, reports) << c.name;
}

TEST_F(EngineTest, ErrorReportsNameTheLineTheFaultIsOn)
{
    using Report = RecordingHost::Report;
    struct Case {
        const char* name;
        const char* text;
        std::vector<Report> reports;  // STARTUP: section 0
    };
    for (const Case& c : {
             Case{"statement begins badly", "#3C = 1\n5 = 3", {{0, 1, 1}}},
             Case{"missing value before the newline", "#3C = 1\nIF #3D > #3E =\n#3F = 2", {{0, 2, 1}}},
             Case{"unclosed parenthesis noticed at the newline", "#3C = (1\n#3C = 2", {{0, 1, 0}}},
             Case{"unclosed parenthesis in IF", "IF (#3D > 1\n#3C = 1", {{0, 1, 0}}},
             Case{"missing value fails a later IF", "#3D =\n#3C = 1\nIF 1 #3C = 2", {{0, 2, 0}}},
             Case{"at the end of the text", "#3C = 1\n#3C = (2", {{0, 1, 1}}},
             Case{"newline before the end of the text", "#3C = 1\n#3C = (2\n", {{0, 2, 1}}},
             Case{"two reports on one line", "\nSENDSMS(\"1\" \"x\")", {{0, 1, 1}, {0, 1, 1}}},
         }) {
        // The fixture's host persists across start() calls, so earlier reports are cleared.
        host.reports.clear();
        (void)start(c.text);
        EXPECT_EQ(host.reports, c.reports) << c.name;
    }
}

// A bare value holds only when it truncates to 1: 1.9 holds, but 2, 0.5 and -1 do not. AND and OR
// join left to right, so "0 OR 1 AND 0" is false. A failing statement keeps whatever #3C held
// before it. A missing comma or parenthesis in SENDSMS or WAIT is reported, yet the call still
// runs and the section still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionRuns,
    ::testing::Values(
        RunCase{"empty", "", true, 0, {}}, RunCase{"no token first", "?#3C = 1", true, 0, {}},
        RunCase{"lower case ends the run", "#3C = 1\nfoo\n#3C = 2", true, 1, {}},
        // A name left unnamed by a full name table is upper case: an error.
        RunCase{
            "unnamed word as a statement", "#3C = 1\nEXTRA = 2\n#3C = 2", false, 1, {"Error on line 1 --> EXTRA = 2"}},
        RunCase{"unnamed word in an expression",
                "#3C = 1\n#3C = EXTRA + 4\n#3C = 2",
                false,
                0,
                {"Error on line 1 --> #3C = EXTRA + 4", "Expected a variable"}},
        RunCase{
            "unnamed string", "$05 = \"a\" + EXTRA$\n#3C = 2", false, 0, {"Error on line 0 --> $05 = \"a\" + EXTRA$"}},
        // The scan cannot pass a word no token matches, skipping or not.
        RunCase{"unnamed word in a skipped branch",
                "IF 0 { EXTRA = 1 }\n#3C = 2",
                false,
                0,
                {"Error on line 0 --> IF 0 { EXTRA = 1 }"}},
        RunCase{"IF 2 does not hold", "IF 2 #3C = 1", true, 0, {}},
        RunCase{"IF 1.9 holds", "IF 1.9 #3C = 1", true, 1, {}},
        RunCase{"IF 2 AND 1 holds", "IF 2 AND 1 #3C = 1", true, 1, {}},
        RunCase{"IF 0 OR 0.5", "IF 0 OR 0.5 #3C = 1", true, 1, {}},
        RunCase{"AND false", "IF 1 AND 0 #3C = 1", true, 0, {}},
        RunCase{"THEN and BEGIN END", "IF 1 THEN BEGIN #3C = 4 END", true, 4, {}},
        RunCase{"parenthesised conditions", "IF ((1 = 1) AND (2 > 3)) OR (1) { #3C = 6 }", true, 6, {}},
        RunCase{"else on one line", "IF 0 #3C = 1 ELSE #3C = 2", true, 2, {}},
        RunCase{"else skipped", "IF 1 #3C = 1 ELSE #3C = 2\n#3C++", true, 2, {}},
        RunCase{"else if chain",
                "IF 0 { #3C = 1 }\nELSE IF 0 { #3C = 2 }\nELSE IF 1 { #3C = 3 }\nELSE { #3C = 4 }",
                true,
                3,
                {}},
        RunCase{"else if chain first", "IF 1 { #3C = 1 }\nELSE IF 1 { #3C = 2 }\nELSE { #3C = 4 }\n#3C++", true, 2, {}},
        RunCase{"nested blocks skipped", "IF 0 {\nIF 1 { #3C = 9 }\n#3C = 8\n}\n#3C++", true, 1, {}},
        RunCase{"missing closing brace at end", "IF 1 {\n#3C = 5\n#3C++", true, 6, {}},
        RunCase{"RETURN in a block", "IF 1 {\n#3C = 5\nRETURN\n#3C = 6\n}\n#3C = 7", true, 5, {}},
        RunCase{"RETURN before missing brace", "IF 1 { #3C = 5 RETURN", true, 5, {}},
        RunCase{"semicolons", "#3C = 1; #3C++;;#3C++", true, 3, {}},
        RunCase{"increment and decrement", "#3C++\n#3C++\n#3C--\n#3C++", true, 2, {}},
        RunCase{"comments", "// start\n#3C = 1 // one\n// #3C = 2", true, 1, {}},
        RunCase{"braces alone pass", "{\n#3C = 1\n}", true, 1, {}},
        RunCase{"builtin as statement", "RANDOM(5)\nFLASHWRITEVALUE(1, 2)\n#3C = FLASHREADVALUE(1)", true, 2, {}},
        RunCase{"number starts a statement",
                "#3C = 1\n5 = 3",
                false,
                1,
                {"Error on line 1 when processing 'number' --> 5 = 3"}},
        RunCase{"functions that cannot begin a statement",
                "#3C = 1\nSTRINGPOS(\"a\", \"a\")",
                false,
                1,
                {"Error on line 1 --> STRINGPOS(\"a\", \"a\")"}},
        RunCase{"text functions cannot begin a statement", "DEVICEID()", false, 0, {"Error on line 0 --> DEVICEID()"}},
        RunCase{"else alone", "ELSE #3C = 1", false, 0, {"Error on line 0 when processing 'ELSE' --> ELSE #3C = 1"}},
        RunCase{"missing = before number", "#3C = 4\n#3C 5", true, 0, {"Error on line 1 --> #3C 5"}},
        RunCase{"unclosed parenthesis in IF",
                "IF (#3D > 1\n#3C = 1",
                false,
                0,
                {"Error on line 1 --> #3C = 1", "Expected: )"}},
        RunCase{"error on the newline reports the next line",
                "#3C = (1\n#3C = 2",
                true,
                1,
                {"Error on line 1 --> #3C = 2", "Expected: )"}},
        RunCase{
            "bad factor in IF", "IF ? #3C = 1", false, 0, {"Error on line 0 --> IF ? #3C = 1", "Expected a variable"}},
        RunCase{"string slot too high",
                "$1E = \"x\"",
                false,
                0,
                {"Error on line 0 when processing 'string variable' --> $1E = \"x\""}},
        RunCase{"numeric slot 255",
                "#3C = 1\n\n#FF = 1",
                false,
                1,
                {"Error on line 2 when processing 'variable' --> #FF = 1"}},
        RunCase{
            "bad reference digits", "#G0 = 1", false, 0, {"Error on line 0 when processing 'variable' --> #G0 = 1"}},
        RunCase{"failing statement in else block",
                "IF 0 { #3C = 1 } ELSE { #3C = 2\n5\n}",
                false,
                2,
                {"Error on line 1 when processing 'number' --> 5"}},
        RunCase{"failing statement in then block",
                "IF 1 {\n#3C = 3\n)\n}",
                false,
                3,
                {"Error on line 2 when processing ')' --> )"}},
        RunCase{"missing comma still sends",
                "SENDSMS(\"123\" \"x\")",
                true,
                0,
                {"Error on line 0 --> SENDSMS(\"123\" \"x\")", "Expected: ,",
                 "Error on line 0 --> SENDSMS(\"123\" \"x\")", "Expected: )", "SMS to: 123, "}},
        RunCase{"missing parenthesis in WAIT",
                "WAIT 5\n#3C = 1",
                true,
                0,
                {"Error on line 0 --> WAIT 5", "Expected: (", "Error on line 0 --> WAIT 5", "Expected: )"}},
        RunCase{"error on the last newline quotes an empty line",
                "#3C = 1\n#3C = (2\n",
                true,
                2,
                {"Error on line 2 --> ", "Expected: )"}},
        RunCase{"bad factor alone makes no report", "#3C = 1 -", true, 1, {}},
        RunCase{"connectives join left to right", "IF 0 OR 1 AND 0 #3C = 1", true, 0, {}},
        RunCase{"OR after a false AND", "IF 1 AND 0 OR 1 #3C = 1", true, 1, {}},
        RunCase{"&& and || as connectives", "IF 1 && 0 || 1 #3C = 1", true, 1, {}},
        RunCase{"relation value 1 holds", "IF 3 - 2 #3C = 1", true, 1, {}},
        RunCase{"0.5 does not hold", "IF 0.5 #3C = 1 ELSE #3C = 2", true, 2, {}},
        RunCase{"-1 does not hold", "IF -1 #3C = 1", true, 0, {}},
        RunCase{"else block on later lines", "IF 0\n#3C = 1\nELSE\n{\n#3C = 2\n}\n#3C++", true, 3, {}},
        RunCase{"else after a taken block is skipped", "IF 1 {\n#3C = 1\n}\nELSE {\n#3C = 2\n}\n#3C++", true, 2, {}},
        RunCase{"true branch on the next line", "IF 1\n#3C = 4\n#3C++", true, 5, {}},
        RunCase{"false branch on the next line is skipped", "IF 0\n#3C = 4\n#3C++", true, 1, {}},
        RunCase{"RETURN as the taken branch", "IF 1 RETURN\n#3C = 1", true, 0, {}},
        RunCase{"RETURN in a skipped branch", "IF 0 RETURN\n#3C = 1", true, 1, {}},
        RunCase{"unclosed parenthesis names the current kind",
                "IF (1 SENDSMS(\"1\", \"2\")",
                false,
                0,
                {"Error on line 0 when processing 'sendSMS' --> IF (1 SENDSMS(\"1\", \"2\")", "Expected: )"}},
        RunCase{"a bad factor earlier in the run fails a later IF",
                "#3D =\nIF 1 #3C = 1",
                false,
                0,
                {"Error on line 1 when processing 'variable' --> IF 1 #3C = 1", "Expected a variable"}},
        RunCase{"missing closing brace before more text",
                "IF 1 { #3C = 1\n#3C = 2 ) #3C = 3",
                false,
                2,
                {"Error on line 1 when processing ')' --> #3C = 2 ) #3C = 3"}},
        RunCase{"kinds without a name",
                "#3C = 1\nWAIT(1) SUBSTRING(\"a\", 1, 1)",
                false,
                1,
                {"Error on line 1 --> WAIT(1) SUBSTRING(\"a\", 1, 1)"}},
        RunCase{"semicolon keeps the line",
                "#3C = 1; 7",
                false,
                1,
                {"Error on line 0 when processing 'number' --> #3C = 1; 7"}},
        RunCase{"IO assignment still runs the expression",
                "#0E = FLASHWRITEVALUE(3, 4)\n#3C = FLASHREADVALUE(3)",
                true,
                4,
                {}}));

// A line number beyond the section quotes its last line and still counts as an error.
TEST_F(EngineTest, ReportForALinePastTheEndQuotesTheLastLine)
{
    load({"#3C = 1\n#3C = 2"});
    engine.prepareProgramStart();
    ASSERT_TRUE(engine.runSection(STARTUP));
    engine.reportError(7);
    EXPECT_EQ(host.lines, (Lines{"Error on line 7 --> #3C = 2"}));
    EXPECT_EQ(num(PROGRAM_ERRORS), 1.0f);
}

TEST_F(EngineTest, ReportQuotesTheCurrentSectionLine)
{
    load({"#3C = 1", "#3C = 2\n\n  #3D = (2"});
    engine.prepareProgramStart();
    ASSERT_TRUE(engine.runSection(STARTUP));
    ASSERT_TRUE(engine.runSection(TIMER));
    EXPECT_EQ(host.lines, (Lines{"Error on line 2 -->   #3D = (2", "Expected: )"}));
    EXPECT_EQ(engine.currentSection(), TIMER);
}

TEST_F(EngineTest, StartupClearsUserSlotsOnly)
{
    vars.setString(2, "sms text");
    load({"#3C = 5\n$05 = \"a\"", "#3D = #3C"});
    engine.prepareProgramStart();
    // These values are set after prepareProgramStart, so any clearing seen below comes from
    // running STARTUP: user number and string slots are reset, while RTC_HOUR and string 2 stay.
    vars.setNumber(0x3C, 9);
    vars.setNumber(RTC_HOUR, 12);
    vars.setString(6, "b");
    ASSERT_TRUE(engine.runSection(STARTUP));
    EXPECT_EQ(num(0x3C), 5.0f);
    EXPECT_EQ(str(6), "");
    EXPECT_EQ(num(RTC_HOUR), 12.0f);
    EXPECT_EQ(str(2), "sms text");
    // Other sections keep user values from run to run.
    ASSERT_TRUE(engine.runSection(TIMER));
    ASSERT_TRUE(engine.runSection(TIMER));
    EXPECT_EQ(num(0x3D), 5.0f);
}

TEST_F(EngineTest, ProgramStartResetsNumbersAndDefaults)
{
    // prepareProgramStart zeroes numeric slots, including PROGRAM_ERRORS and 0x80, then sets the
    // default timer interval and thresholds.
    vars.setNumber(PROGRAM_ERRORS, 3);
    vars.setNumber(0x80, 3);
    load({""});
    engine.prepareProgramStart();
    EXPECT_EQ(num(PROGRAM_ERRORS), 0.0f);
    EXPECT_EQ(num(0x80), 0.0f);
    EXPECT_EQ(num(TIMER_INTERVAL), 1000.0f);
    EXPECT_EQ(num(PULSE_THRESHOLD1), 2.0f);
    EXPECT_EQ(num(PULSE_THRESHOLD2), 2.0f);
    EXPECT_EQ(num(ACC_THRESHOLD), 0.02f);
}

TEST_F(EngineTest, SectionsComeFromTheSectionTable)
{
    // Seven NUL-ended texts fill the section table in order. Each section s sets #3C to s, apart
    // from the empty fourth one.
    load({"#3C = 0", "#3C = 1", "#3C = 2", "", "#3C = 4", "#3C = 5", "#3C = 6"});
    engine.prepareProgramStart();
    for (int s : {1, 2, 4, 5, 6}) {
        ASSERT_TRUE(engine.runSection(s));
        EXPECT_EQ(num(0x3C), static_cast<float>(s));
    }
    vars.setNumber(0x3C, 42);
    // Running an empty section succeeds and changes nothing.
    ASSERT_TRUE(engine.runSection(SMS));  // empty section
    EXPECT_EQ(num(0x3C), 42.0f);
    // Numbers outside the table, such as 7 or -1, are refused.
    EXPECT_FALSE(engine.runSection(7));
    EXPECT_FALSE(engine.runSection(-1));
}

// ';' is an empty statement, so the filled image runs cleanly up to the trailing text. The bare
// "#3D" at the very last byte must not lead to a read past the image.
TEST_F(EngineTest, SectionAtTheVeryEndOfTheImage)
{
    // No NUL anywhere: section 0 runs to the last byte, the others are empty.
    image.bytes.fill(';');
    const char tail[] = "#3C = 1\n#3D";
    std::memcpy(image.bytes.data() + kProgramImageSize - (sizeof tail - 1), tail, sizeof tail - 1);
    engine.prepareProgramStart();
    EXPECT_TRUE(engine.runSection(STARTUP));
    EXPECT_EQ(num(0x3C), 1.0f);
    for (int s = 1; s < kSectionCount; ++s) {
        EXPECT_EQ(engine.sectionStart(s), kProgramImageSize);
        EXPECT_TRUE(engine.runSection(s));
    }
}

// Each text stops mid-reference. #3C must still read 0.
TEST_F(EngineTest, TruncatedReferencesAtTheEnd)
{
    for (const char* text : {"#", "#3", "$", "$0", "#3C = #", "#3C = #3", "$05 = $0", "IF #3"}) {
        start(text);  // outcome is free; reading must stay inside the section
        EXPECT_EQ(num(0x3C), 0.0f) << text;
    }
}

// Each deep nesting, whether parentheses, unary minus or IF blocks, stops the run with exactly one
// report. Statements after it never run.
TEST_F(EngineTest, NestingBeyondTheBoundEndsWithOneReport)
{
    std::string deepParens = "#3C = ";
    for (int i = 0; i < 10000; ++i)
        deepParens += "(";
    deepParens += "1";
    EXPECT_FALSE(start(deepParens + "\n#3D = 1"));
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].rfind("Error on line 0 --> #3C = (((", 0), 0u);
    EXPECT_EQ(num(0x3D), 0.0f);

    std::string deepMinus = "#3C = ";
    for (int i = 0; i < 5000; ++i)
        deepMinus += "- ";
    host.lines.clear();
    EXPECT_FALSE(start(deepMinus + "1"));
    EXPECT_EQ(host.lines.size(), 1u);

    std::string deepIf;
    for (int i = 0; i < 2000; ++i)
        deepIf += "IF 1 { ";
    host.lines.clear();
    EXPECT_FALSE(start(deepIf + "#3C = 1"));
    EXPECT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(num(0x3C), 0.0f);
}

std::string repeated(std::string_view part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// parens(levels) uses levels - 1 pairs because the innermost number is a level itself, so
// parens(kMaxExpressionDepth) sits exactly at the bound. One more level on either kind gives one
// report and leaves both slots at 0.
TEST_F(EngineTest, NestingUpToTheBoundWorksAndOneMoreLevelIsReported)
{
    // The innermost number is a factor of its own.
    const auto parens = [](int levels) {
        return "#3C = " + repeated("(", levels - 1) + "2" + repeated(")", levels - 1);
    };
    const auto blocks = [](int levels) { return repeated("IF 1 { ", levels) + "#3D = 3"; };
    // Parentheses inside the innermost block: both bounds at once.
    host.lines.clear();
    EXPECT_TRUE(start(blocks(kMaxStatementDepth) + "\n" + parens(kMaxExpressionDepth)));
    EXPECT_EQ(num(0x3C), 2.0f);
    EXPECT_EQ(num(0x3D), 3.0f);
    EXPECT_TRUE(host.lines.empty());

    for (const std::string& text : {parens(kMaxExpressionDepth + 1), blocks(kMaxStatementDepth + 1)}) {
        host.lines.clear();
        EXPECT_FALSE(start(text));
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_EQ(host.lines[0].rfind("Error on line 0 --> ", 0), 0u);
        EXPECT_EQ(num(0x3C) + num(0x3D), 0.0f);
    }
}

// An ELSE IF chain of `links` IF parts, one per line; link k (0-based) holds
// when #3E equals k, and sets #3C to k + 1. The final ELSE sets 1000.
std::string elseIfChain(int links, bool blocks)
{
    std::string text;
    for (int k = 0; k < links; ++k) {
        if (k > 0)
            text += "ELSE ";
        const std::string body = "#3C = " + std::to_string(k + 1);
        text += "IF #3E = " + std::to_string(k) + " " + (blocks ? "{ " + body + " }" : body) + "\n";
    }
    text += blocks ? "ELSE { #3C = 1000 }\n" : "ELSE #3C = 1000\n";
    return text + "#3D = 7";
}

// Chains longer than kMaxStatementDepth must run, so ELSE IF links do not deepen the nesting. A
// holding value of links or more falls through to the final ELSE.
TEST_F(EngineTest, ElseIfChainsOfAnyLengthTakeTheirOneBranch)
{
    struct Case {
        int links;
        int holding;  // value of #3E; >= links: none holds
        float result;
    };
    // As long as a section holds comfortably, and longer than the nesting bound.
    const int longest = kMaxStatementDepth + 44;
    for (const bool blocks : {true, false}) {
        for (const Case c : {Case{3, 0, 1}, Case{3, 2, 3}, Case{65, 64, 65}, Case{65, 99, 1000}, Case{longest, 0, 1},
                             Case{longest, longest / 2, longest / 2 + 1},
                             Case{longest, longest - 1, static_cast<float>(longest)}, Case{longest, longest, 1000}}) {
            SCOPED_TRACE(::testing::Message() << c.links << " links, #3E = " << c.holding << ", blocks " << blocks);
            host.lines.clear();
            const std::string chain = elseIfChain(c.links, blocks);
            ASSERT_TRUE(start("#3E = " + std::to_string(c.holding) + "\n" + chain));
            EXPECT_EQ(num(0x3C), c.result);
            EXPECT_EQ(num(0x3D), 7.0f) << "the statement after the chain runs";
            EXPECT_TRUE(host.lines.empty());
        }
    }
    // A long chain nested at the deepest block level still counts one level.
    host.lines.clear();
    // With kMaxStatementDepth - 1 enclosing blocks, the chain sits at the deepest allowed level.
    // #3E = 299 selects link 299, which sets 300.
    EXPECT_TRUE(start("#3E = 299\n" + repeated("IF 1 { ", kMaxStatementDepth - 1) + elseIfChain(300, true)));
    EXPECT_EQ(num(0x3C), 300.0f);
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(EngineTest, AnErrorInsideAnElseIfChainIsReportedOnItsLine)
{
    EXPECT_FALSE(start("IF 0 #3C = 1\nELSE IF 0 #3C = 2\nELSE IF 1 { #3C = (3 }\n#3D = 1"));
    ASSERT_FALSE(host.lines.empty());
    EXPECT_EQ(host.lines[0].rfind("Error on line 2", 0), 0u) << host.lines[0];
    EXPECT_EQ(num(0x3D), 0.0f) << "the run stopped there";
}

TEST_F(EngineTest, OverLongNumberInASkippedBranchDoesNotHang)
{
    // The over-long number fails the run whether it sits in the skipped branch or the skipped
    // ELSE. #3C keeps the taken branch's 1.
    EXPECT_FALSE(start("IF 0 #3C = 123456789012345678901234 ELSE #3C = 2"));
    EXPECT_FALSE(start("IF 1 #3C = 1 ELSE #3C = 123456789012345678901234"));
    EXPECT_EQ(num(0x3C), 1.0f);
}

TEST_F(EngineTest, WaitPassesTheUnsignedCount)
{
    // The count is converted to unsigned: -1 becomes 4294967295 and 1.9 becomes 1. 0x7FFFFFFF * 1
    // is clamped to 8388608 first.
    ASSERT_TRUE(start("WAIT(250)\nWAIT(-1)\nWAIT(1.9)\nWAIT(0x7FFFFFFF * 1)"));
    EXPECT_EQ(host.waits, (std::vector<uint32_t>{250u, 4294967295u, 1u, 8388608u}));
}

}  // namespace
}  // namespace tarvolink::engine::testing

namespace tarvolink::engine::testing {
namespace {

// A host whose WAIT tries to start another run, as a careless event loop might.
class ReentrantHost : public RecordingHost {
public:
    // Records the wait, then tries to run TIMER while the outer section is still inside WAIT. The
    // engine's answer is kept in nestedResult.
    void waitMs(uint32_t ms) override
    {
        RecordingHost::waitMs(ms);
        if (engine)
            nestedResult = engine->runSection(TIMER);
    }
    Engine* engine = nullptr;
    bool nestedResult = true;
};

TEST(EngineReentry, RunStartedDuringWaitIsRefused)
{
    ProgramImage image;
    // The embedded "\0" ends STARTUP and starts TIMER. sizeof also copies the final NUL that ends
    // TIMER.
    const char text[] = "#3C = 1\nWAIT(5)\n#3C++\0#3C = 100";
    std::memcpy(image.bytes.data(), text, sizeof text);
    VariableStore vars;
    FlashStore flash;
    ReentrantHost host;
    Engine engine(image, vars, flash, host);
    host.engine = &engine;
    engine.prepareProgramStart();
    EXPECT_TRUE(engine.runSection(STARTUP));
    EXPECT_FALSE(host.nestedResult);
    // 2 rather than 100: the nested TIMER run was refused, and the outer run continued after WAIT
    // with #3C++.
    EXPECT_EQ(vars.number(0x3C), 2.0f);
    EXPECT_FALSE(engine.isRunning());
}

}  // namespace
}  // namespace tarvolink::engine::testing

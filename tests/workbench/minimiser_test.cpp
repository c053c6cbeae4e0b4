/*
 * Tests the minimiser, which rewrites script text into a compact form. Keywords are upper-cased,
 * THEN is dropped, BEGIN and END become braces, and comments and surplus blank lines go. User
 * numeric names become "#" slots from #3C (60), string names become "$" slots from $05, and system
 * names keep their own slots. minimiseText does this for one text, while
 * Minimiser::minimiseSection also places the result in an engine::ProgramImage, logs a title, the
 * lines, a rule and the memory share, and returns a SectionFit. MinimiserRun drives all seven
 * sections in order through one name table, and replaceWholeWord is tested on its own.
 */
#include "workbench/core/minimiser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarvolink::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Minimises seven sections into one image, keeping the log.
struct MinimiserRun {
    engine::ProgramImage image;
    VariableNameTable names;
    Minimiser minimiser{"."};
    std::vector<std::string> log;
    std::vector<SectionFit> fits;

    // Minimises every section from 0 to kSectionCount - 1, passing empty text for sections the
    // caller left out, so construction alone yields the whole log. The separator is the decimal
    // mark used in the memory lines.
    explicit MinimiserRun(const std::vector<std::string>& sections, std::string separator = ".")
        : minimiser(std::move(separator))
    {
        const LineSink sink = [this](std::string_view line) { log.emplace_back(line); };
        for (int k = 0; k < engine::kSectionCount; ++k)
            fits.push_back(minimiser.minimiseSection(
                k, k < static_cast<int>(sections.size()) ? sections[static_cast<size_t>(k)] : "", image, names, sink));
    }

    // Reads the NUL-terminated text starting at the section's offset in the image.
    std::string section(int k) const { return image.bytes.data() + image.sectionOffset(k); }
};

// A fresh name table per call, so the first numeric name always takes #3C.
std::string minimised(std::string_view source)
{
    VariableNameTable names;
    return minimiseText(source, names, [](std::string_view) {});
}

struct TextCase {
    const char* name;
    std::string source;
    std::string expected;
};

class MinimiseText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MinimiseText, GivesTheMinimisedForm)
{
    EXPECT_EQ(minimised(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MinimiseText,
    ::testing::Values(TextCase{"ThenDroppedBracesForBeginEnd", "IF A THEN BEGIN A = 1 END", "IF #3C  { #3C = 1 }"},
                      TextCase{"SystemVariableKeepsItsSlot", "timer_interval = 500", "#03 = 500"},
                      TextCase{"StringNames", "a$ = SMS_MESSAGE$ + b$", "$05 = $02 + $06"},
                      TextCase{"NumericAndStringNamesDiffer", "A = 1\r\nA$ = \"x\"", "#3C = 1\n$05 = \"x\""},
                      TextCase{"HexNumberUpperCased", "X = 0xff", "#3C = 0XFF"},
                      TextCase{"LetterInsideNumberIsAName", "X = 1e5 + E5", "#3C = 1E5 + #3D"},
                      TextCase{"OneLetterNameAtTheEnd", "X = Y", "#3C = #3D"},
                      TextCase{"LiteralKeepsSlashesAndCaseCommentGoes", "url$ = \"http://Example.org/x\" // the server",
                               "$05 = \"http://Example.org/x\" "},
                      TextCase{"CommentOnlyFirstLineLeavesOneLf", "// setup\r\ncount = 1", "\n#3C = 1"},
                      TextCase{"LineOfBlanksBeforeCommentKeepsBlanks", "A = 1\r\n   // note\r\nB = 2",
                               "#3C = 1\n   \n#3D = 2"},
                      TextCase{"BlankLinesCollapse", "A = 1\r\n\r\n\r\n\nB = 2", "#3C = 1\n#3D = 2"},
                      TextCase{"TrimmedAtBothEnds", "\r\n \t A = 1 \r\n\t", "#3C = 1"},
                      TextCase{"IndentationStays", "if a\r\n\tb = 1", "IF #3C\n\t#3D = 1"},
                      TextCase{"KeywordsStayAndAreUpperCased", "sendsms(\"0820\", \"Hi\")\r\nrandomize\r\nwait(10)",
                               "SENDSMS(\"0820\", \"Hi\")\nRANDOMIZE\nWAIT(10)"},
                      TextCase{"NameStartingWithKeywordIsAName", "random_x = random(5)", "#3C = RANDOM(5)"},
                      TextCase{"UnclosedLiteralRunsToTheEnd", "a$ = \"abc // x\r\nb = c", "$05 = \"abc // x\nb = c"},
                      TextCase{"ThenInsideAWordStays", "THENX = 1", "#3C = 1"},
                      TextCase{"SemicolonsAndOperatorsStay", "a++;b--;c=a<>b", "#3C++;#3D--;#3E=#3C<>#3D"},
                      TextCase{"NulBecomesBlank", std::string("A\0B", 3), "#3C #3D"},
                      TextCase{"OnlyComment", "// nothing here", ""}, TextCase{"Empty", "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The hex digits "FF" are registered as a name in slot 61 even though the text keeps 0XFF, so Y
// gets #3E and the next free slot is 63.
TEST(Minimiser, HexLetterNamesTakeSlotsButStayInTheirNumber)
{
    MinimiserRun run({"X = 0xff\r\nY = 1"});
    EXPECT_EQ(run.section(0), "#3C = 0XFF\n#3E = 1");
    EXPECT_EQ(run.names.numericName(61), "FF");
    EXPECT_EQ(run.names.nextNumericSlot(), 63);
}

TEST(Minimiser, NameSharedAcrossSectionsKeepsOneSlot)
{
    // Names match regardless of case and the table is shared, so COUNT in section 1 reuses slot
    // 60.
    MinimiserRun run({"count = Count + 1", "COUNT = 0"});
    EXPECT_EQ(run.section(0), "#3C = #3C + 1");
    EXPECT_EQ(run.section(1), "#3C = 0");
    EXPECT_EQ(run.names.numericName(60), "COUNT");
    EXPECT_EQ(run.names.nextNumericSlot(), 61);
}

// A second section-0 run clears the names: Z takes slot 60, A's and B$'s slots are free, and the
// image text is replaced.
TEST(Minimiser, SectionZeroStartsTheNamesOver)
{
    engine::ProgramImage image;
    VariableNameTable names;
    Minimiser minimiser;
    const LineSink quiet = [](std::string_view) {};
    minimiser.minimiseSection(0, "A = 1\r\nB$ = \"x\"", image, names, quiet);
    minimiser.minimiseSection(0, "Z = 2", image, names, quiet);
    EXPECT_EQ(names.numericName(60), "Z");
    EXPECT_EQ(names.numericName(61), "");
    EXPECT_EQ(names.stringName(5), "");
    EXPECT_EQ(std::string(image.bytes.data()), "#3C = 2");
}

TEST(Minimiser, LaterNameSpelledLikeAReferenceLeavesEarlierReferencesAlone)
{
    // Slot 160 (0xA0) is written "#A0"; the name A0, met later, must not
    // rewrite that reference.
    std::string source;
    // V0 to V99 take slots 60 to 159 (0x3C to 0x9F), so LAST gets 160 (0xA0) and A0 gets 0xA1.
    for (int i = 0; i < 100; ++i)
        source.append("V").append(std::to_string(i)).append(" = 1\r\n");
    source += "LAST = 2\r\nA0 = LAST";
    MinimiserRun run({source});
    const std::string text = run.section(0);
    EXPECT_EQ(run.names.numericName(0xA0), "LAST");
    EXPECT_EQ(run.names.numericName(0xA1), "A0");
    EXPECT_NE(text.find("\n#A0 = 2\n#A1 = #A0"), std::string::npos) << text;
}

TEST(Minimiser, EmptySectionsLogAndTakeOneNulEach)
{
    // Each empty section logs a title, the rule, a memory line and two empty lines, five lines in
    // all; seven sections give 35, plus the total line.
    MinimiserRun run({}, ",");
    const std::vector<std::string> expectedStart{"---------- Minimising STARTUP code ----------",
                                                 "----------------------------------", "Memory used: 0,0%", "", ""};
    ASSERT_GE(run.log.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(run.log.begin(), run.log.begin() + 5), expectedStart);
    EXPECT_EQ(run.log.size(), 7u * 5u + 1u);  // and the total line
    // The total line comes before the last section's two empty lines, hence the third from the
    // end.
    EXPECT_EQ(run.log[run.log.size() - 3], "Total Memory used: 0,0%");
    // Each empty section takes just its NUL, so section k starts at byte k.
    for (int k = 0; k < engine::kSectionCount; ++k)
        EXPECT_EQ(run.image.sectionOffset(k), static_cast<size_t>(k));
    for (size_t i = 0; i < engine::kProgramImageSize; ++i)
        ASSERT_EQ(run.image.bytes[i], '\0') << i;
}

TEST(Minimiser, LogsTitleLinesRuleAndMemory)
{
    // Section 2's lines start at log index 10, after the first two empty sections' five lines
    // each; its comment-only first line leaves an empty output line.
    MinimiserRun run({"", "", "// c\r\nmakecall(\"1\")\r\nA=1", "", "", "", "x = 1"});
    const std::vector<std::string> expectedCall{"---------- Minimising Incoming Call code ----------",
                                                "",
                                                "MAKECALL(\"1\")",
                                                "#3C=1",
                                                "----------------------------------",
                                                "Memory used: 0.1%",
                                                "",
                                                ""};
    EXPECT_EQ(std::vector<std::string>(run.log.begin() + 10, run.log.begin() + 18), expectedCall);
    EXPECT_THAT(std::vector<std::string>(run.log.end() - 7, run.log.end()),
                ElementsAre("---------- Minimising GPRS code ----------", "#3D = 1",
                            "----------------------------------", "Memory used: 0.0%", "Total Memory used: 0.2%", "",
                            ""));
    EXPECT_EQ(run.section(2), "\nMAKECALL(\"1\")\n#3C=1");
    EXPECT_EQ(run.section(6), "#3D = 1");
}

TEST(Minimiser, MemoryPercentRoundsHalfAwayFromZero)
{
    struct Case {
        size_t length;
        const char* separator;
        const char* expected;
    };
    // The share is length over 16384: 1024 gives 6.25, which rounds half away from zero to 6.3,
    // and 9 gives about 0.055, which rounds to 0.1. Lengths beyond the image still print their
    // share, such as 244.1.
    for (const Case& c :
         {Case{0, ".", "0.0"}, Case{8, ".", "0.0"}, Case{9, ".", "0.1"}, Case{1024, ".", "6.3"}, Case{1000, ",", "6,1"},
          Case{16377, ".", "100.0"}, Case{16384, ".", "100.0"}, Case{40000, ".", "244.1"}})
        EXPECT_EQ(memoryPercent(c.length, c.separator), c.expected) << c.length;
}

TEST(Minimiser, TooManyNumericNamesWarnOncePerNameBeforeTheTitle)
{
    std::string source;
    // 197 names against 195 user slots (60 to 254), so V195 and V196 find no slot.
    for (int i = 0; i < 197; ++i)  // two more than the 195 user slots
        source.append("V").append(std::to_string(i)).append(" = V").append(std::to_string(i)).append("\r\n");
    // Section 1 meets V196 again, which warns again before that section's title, while V0 still
    // maps to #3C.
    MinimiserRun run({source, "V196 = 1\r\nV0 = 2"});
    // Warnings come before the title, one for each name that found no slot.
    EXPECT_THAT(std::vector<std::string>(run.log.begin(), run.log.begin() + 3),
                ElementsAre("Warning: Maximum variables used!", "Warning: Maximum variables used!",
                            "---------- Minimising STARTUP code ----------"));
    EXPECT_EQ(run.names.numericName(254), "V194");
    EXPECT_EQ(run.names.nextNumericSlot(), 255);
    // Names without a slot stay as written; no reference beyond #FE appears.
    const std::string text = run.section(0);
    // V194 gets the last slot, #FE; names without a slot are left as written, with no reference
    // past #FE.
    EXPECT_NE(text.find("\n#FE = #FE\nV195 = V195\nV196 = V196"), std::string::npos);
    EXPECT_EQ(text.find("#FF"), std::string::npos);
    EXPECT_EQ(run.section(1), "V196 = 1\n#3C = 2");
    const auto timerTitle = std::find(run.log.begin(), run.log.end(), std::string(minimiserTitle(1)));
    ASSERT_NE(timerTitle, run.log.end());
    EXPECT_EQ(*(timerTitle - 1), "Warning: Maximum variables used!");
}

TEST(Minimiser, TooManyStringNamesWarnAndStayAsWritten)
{
    std::string source;
    // String slots run from 5 to 29, 25 in all, so the 26th name, S25$, has none and stays as
    // written while S24$ ends in $1D.
    for (int i = 0; i < 26; ++i)
        source.append("S").append(std::to_string(i)).append("$ = \"\"\r\n");
    MinimiserRun run({source});
    EXPECT_EQ(run.log.front(), "Warning: Maximum string variables used!");
    EXPECT_EQ(run.log[1], "---------- Minimising STARTUP code ----------");
    EXPECT_EQ(run.names.stringName(29), "S24$");
    const std::string text = run.section(0);
    EXPECT_NE(text.find("$1D = \"\"\nS25$ = \"\""), std::string::npos) << text;
}

TEST(Minimiser, SectionsThatDoNotFitAreLeftOutAndLaterOnesStillPlaced)
{
    // Each literal minimises to "$05 = \"" plus 9000 characters and the quote, 9008 bytes, about
    // 55.0% of 16384. A second one no longer fits after the first, but the small "B = 1" still
    // does.
    std::string literal = "S$ = \"" + std::string(9000, 'x') + "\"";
    MinimiserRun run({literal, literal, "B = 1", literal});
    EXPECT_THAT(run.fits, ElementsAre(SectionFit::Stored, SectionFit::TooBig, SectionFit::Stored, SectionFit::TooBig,
                                      SectionFit::Stored, SectionFit::Stored, SectionFit::Stored));
    EXPECT_EQ(run.section(0), "$05 = \"" + std::string(9000, 'x') + "\"");
    EXPECT_EQ(run.section(1), "");
    EXPECT_EQ(run.section(2), "#3C = 1");
    EXPECT_EQ(run.section(3), "");
    // The error follows the section's two empty lines.
    const auto error = std::find(run.log.begin(), run.log.end(), std::string(kTooBigError));
    ASSERT_NE(error, run.log.end());
    EXPECT_EQ(*(error - 1), "");
    EXPECT_EQ(*(error - 2), "");
    EXPECT_EQ(*(error - 3), "Memory used: 55.0%");
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), std::string(kTooBigError)), 2);
    // The total counts the left-out sections too, three literals' worth, about 165%.
    EXPECT_EQ(run.log[run.log.size() - 3], "Total Memory used: 165.0%");
    // Past the last section's terminator the image stays zero, so the left-out sections wrote
    // nothing.
    const size_t end = run.image.sectionOffset(6) + 1;
    for (size_t i = end; i < engine::kProgramImageSize; ++i)
        ASSERT_EQ(run.image.bytes[i], '\0') << i;
}

TEST(Minimiser, SectionsThatExactlyFillTheImageFit)
{
    // Literals of a known length: "$05=\"...\"" is 6 + content characters.
    std::vector<std::string> sections;
    size_t total = 0;
    for (int k = 0; k < 7; ++k) {
        // Six sections of 2340 bytes and a seventh of 2337 make 16377; with the seven NUL
        // terminators that is 16384 bytes.
        const size_t length = k < 6 ? 2340 : 16377 - 6 * 2340;
        sections.push_back("A$=\"" + std::string(length - 6, 'q') + "\"");
        total += length;
    }
    ASSERT_EQ(total, 16377u);
    MinimiserRun run(sections);
    for (const SectionFit fit : run.fits)
        EXPECT_EQ(fit, SectionFit::Stored);
    EXPECT_EQ(run.log[run.log.size() - 3], "Total Memory used: 100.0%");
    EXPECT_EQ(run.image.bytes[engine::kProgramImageSize - 1], '\0');
    EXPECT_EQ(run.section(6).size(), sections[6].size() + 1);  // "A$" became "$05"

    // One extra byte in the last section pushes the total past the image.
    sections[6] += "x";  // one byte more no longer fits
    MinimiserRun over(sections);
    EXPECT_EQ(over.fits[6], SectionFit::TooBig);
}

TEST(Minimiser, OutOfRangeSectionDoesNothing)
{
    engine::ProgramImage image;
    VariableNameTable names;
    Minimiser minimiser;
    int lines = 0;
    // Indices outside 0 to 6 return NoSuchSection without logging and without using any name slot.
    EXPECT_EQ(minimiser.minimiseSection(7, "A = 1", image, names, [&](std::string_view) { ++lines; }),
              SectionFit::NoSuchSection);
    EXPECT_EQ(minimiser.minimiseSection(-1, "A = 1", image, names, [&](std::string_view) { ++lines; }),
              SectionFit::NoSuchSection);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(names.nextNumericSlot(), 60);
}

TEST(WholeWordReplace, ReplacesWholeWordsOutsideLiterals)
{
    struct Case {
        const char* text;
        const char* name;
        const char* replacement;
        const char* expected;
    };
    // A$ and AB are not matches for A; literal contents are left alone, and an unclosed quote
    // protects the rest of the text. Braces, # and parentheses count as word boundaries, but _ and
    // digits are word characters, and an empty replacement deletes the word.
    for (const Case& c : {
             Case{"A + A$ + AB + BA + A", "A", "#3C", "#3C + A$ + AB + BA + #3C"},
             Case{"A$+A", "A$", "$05", "$05+A"},
             Case{"X=\"A\"+A", "A", "#3C", "X=\"A\"+#3C"},
             Case{"A \"A", "A", "B", "B \"A"},
             Case{"{A}#A(A)", "A", "Q", "{Q}#Q(Q)"},
             Case{"_A A_ 1A", "A", "Q", "_A A_ 1A"},
             Case{"THEN X THEN", "THEN", "", " X "},
             Case{"A", "A", "#3C", "#3C"},
         })
        EXPECT_EQ(replaceWholeWord(c.text, c.name, c.replacement), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvolink::workbench

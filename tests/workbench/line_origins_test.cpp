/*
 * Checks that minimising reports, for each output line, the 0-based source line it came from. The
 * first test runs table cases through minimiseText and compares the origins vector it fills. It
 * also checks that the vector holds exactly one entry per output line. The second test drives
 * Minimiser::minimiseSection and reads lineOrigins back per section, including that a new
 * section-0 run clears what earlier sections stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/program_image.h"
#include "workbench/core/minimiser.h"

namespace tarvolink::workbench {
namespace {

TEST(LineOrigins, EachMinimisedLineNamesItsSourceLine)
{
    struct Case {
        const char* name;
        const char* source;
        std::vector<int> origins;
    };
    for (const Case& c : {
             Case{"plain", "A = 1\r\nB = 2\r\nC = 3", {0, 1, 2}},
             Case{"leading blank lines and comments", "\r\n\r\n  // note\r\nA = 1\r\n// x\r\n\r\nB = 2", {2, 3, 6}},
             Case{"comment first keeps an empty line", "// c\r\n\r\nA = 1", {0, 2}},
             Case{"blank line with spaces stays", "A = 1\r\n   \r\nB = 2", {0, 1, 2}},
             Case{"THEN alone on a line", "IF A = 1\r\nTHEN\r\nB = 2", {0, 2}},
             Case{"LF only and a lone CR", "A = 1\nB = 2\rC = 3\nD = 4", {0, 1, 3}},
             Case{"literal over two lines", "S$ = \"a\r\nb\"\r\nX = 1", {0, 1, 2}},
             Case{"trailing comment", "A = 1\r\n// end", {0, 1}},
             Case{"empty", "", {0}},
         }) {
        VariableNameTable names;
        std::vector<int> origins;
        const std::string text = minimiseText(
            c.source, names, [](std::string_view) {}, &origins);
        EXPECT_EQ(origins, c.origins) << c.name;
        // Output lines number the '\n' count plus one, so even the empty case's empty output has
        // one origin.
        EXPECT_EQ(origins.size(), static_cast<size_t>(std::count(text.begin(), text.end(), '\n') + 1)) << c.name;
    }
}

TEST(LineOrigins, MinimiserKeepsThemPerSection)
{
    Minimiser minimiser;
    engine::ProgramImage image;
    VariableNameTable names;
    // Discards log lines; only the origins matter here.
    const LineSink quiet = [](std::string_view) {};
    (void)minimiser.minimiseSection(0, "A = 1", image, names, quiet);
    (void)minimiser.minimiseSection(1, "\r\n// t\r\nB = 2\r\nC = 3", image, names, quiet);
    EXPECT_EQ(minimiser.lineOrigins(1), (std::vector<int>{1, 2, 3}));  // the comment line stays as an empty line
    // A section index that was never minimised gives an empty list rather than failing.
    EXPECT_TRUE(minimiser.lineOrigins(9).empty());
    (void)minimiser.minimiseSection(0, "A = 1", image, names, quiet);
    EXPECT_TRUE(minimiser.lineOrigins(1).empty());  // a new start forgets the old sections
}

}  // namespace
}  // namespace tarvolink::workbench

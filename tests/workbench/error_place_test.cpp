// An error report's place in the user's text: the line the fault is on, not
// the later line the engine noticed it on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/program_image.h"
#include "workbench/core/script_session.h"

namespace tarvolink::workbench {
namespace {

// Records each debug line and each error place the session reports, so a case can check the
// engine's own message and the marked place together.
class PlaceHost : public SessionHost {
public:
    void appendDebugLine(std::string_view line) override { lines.emplace_back(line); }
    void scriptErrorAt(const ScriptErrorPlace& place) override { places.push_back(place); }
    std::vector<std::string> lines;
    std::vector<ScriptErrorPlace> places;
};

TEST(ErrorPlace, ReportedAndMarkedLineIsTheUsersLine)
{
    // One faulty script per case: the section it sits in, the engine's report about the minimised
    // text and the line and report in the user's text that the place must lead back to.
    struct Case {
        const char* name;
        int section;
        const char* source;
        const char* engineReport;  // the engine's own line, about the minimised text
        int sourceLine;            // 0-based, what the editor marks
        const char* sourceReport;
    };
    for (const Case& c : {
             Case{"missing value at the line end", engine::STARTUP, "A = 1\r\nIF X > THEN Y =\r\nB = 2",
                  "Error on line 2 --> #3F = 2", 1, "Source line 2 of STARTUP --> IF X > THEN Y ="},
             Case{"comments and blank lines before", engine::STARTUP,
                  "// first comment\r\nA = 1\r\n\r\n// more\r\n5 = 3\r\nC = 3",
                  "Error on line 2 when processing 'number' --> 5 = 3", 4, "Source line 5 of STARTUP --> 5 = 3"},
             Case{"unclosed parenthesis, blank lines after", engine::TIMER, "T = (1\r\n\r\n\r\nU = 2",
                  "Error on line 1 --> #3D = 2", 0, "Source line 1 of TIMER --> T = (1"},
             Case{"missing value fails a later IF", engine::SMS, "Y =\r\n// note\r\nIF 1 THEN Z = 1",
                  "Error on line 1 when processing 'variable' --> IF 1  #3D = 1", 0, "Source line 1 of SMS --> Y ="},
             Case{"lone CR and LF line ends", engine::MOVEMENT, "A = 1\rB = 2\nC = (3", "Error on line 1 --> #3E = (3",
                  2, "Source line 3 of MOVEMENT --> C = (3"},
         }) {
        PlaceHost host;
        ScriptSession session(host);
        SectionTexts sections;
        // Only the case's section gets text; every other section keeps its default.
        sections[static_cast<size_t>(c.section)] = c.source;
        session.setSections(sections);
        // A fault outside STARTUP does not stop the program starting, so the section is run on its
        // own, with the start's debug lines dropped first; a fault in STARTUP makes the start
        // itself fail.
        if (c.section != engine::STARTUP) {
            ASSERT_TRUE(session.startProgram()) << c.name;
            host.lines.clear();
            (void)session.runSection(c.section);  // a missing ")" is reported and the run goes on
        } else {
            EXPECT_FALSE(session.startProgram()) << c.name;
        }
        // Exactly one place per case: a second report, or none, fails before the front place is
        // read.
        ASSERT_EQ(host.places.size(), 1u) << c.name;
        const ScriptErrorPlace& place = host.places.front();
        EXPECT_EQ(place.section, c.section) << c.name;
        EXPECT_EQ(place.sourceLine, c.sourceLine) << c.name;
        // On a miss the message shows the first debug line that did come, to make a changed engine
        // report easy to read.
        EXPECT_NE(std::find(host.lines.begin(), host.lines.end(), c.engineReport), host.lines.end())
            << c.name << ": " << (host.lines.empty() ? std::string() : host.lines.front());
        // The report is rebuilt from the place and the user's own text, and must quote the faulty
        // line as typed.
        EXPECT_EQ(sourceLineReport(place, c.source), c.sourceReport) << c.name;
    }
}

TEST(ErrorPlace, UnknownLinesGiveNoSourceReport)
{
    // A negative last field or section 9 gives no report, while a line past the end of "A\r\nB"
    // still names the section and line, with nothing after the arrow.
    EXPECT_EQ(sourceLineReport({engine::STARTUP, 0, 0, -1}, "A = 1"), "");
    EXPECT_EQ(sourceLineReport({9, 0, 0, 0}, "A = 1"), "");
    EXPECT_EQ(sourceLineReport({engine::GPRS, 3, 3, 3}, "A\r\nB"), "Source line 4 of GPRS --> ");
}

}  // namespace
}  // namespace tarvolink::workbench

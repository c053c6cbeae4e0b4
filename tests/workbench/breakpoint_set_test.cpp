/*
 * Tests the debugger's breakpoint store and variable snapshot. A BreakpointSet keeps per-section
 * lines sorted and without duplicates, and it round-trips through a "section:line,line;…" text
 * form that fromText reads leniently. splitByCode splits breakpoint lines into those on statements
 * and those that are not. StoreSnapshot compares a VariableStore against the values held when
 * take() ran.
 */
#include "workbench/core/breakpoint_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/core/script_debugger.h"
#include "workbench/core/store_snapshot.h"

namespace tarvolink::workbench {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BreakpointSet, LinesAreKeptSortedOncePerSection)
{
    BreakpointSet set;
    // Lines are sorted, duplicates and negatives dropped (12,3,12,-1,0 gives 0,3,12); sections 7
    // and -1 are ignored, while the text cases show section 6 kept.
    set.setLines(1, {12, 3, 12, -1, 0});
    set.setLines(7, {1});
    set.setLines(-1, {1});
    EXPECT_THAT(set.lines(1), ElementsAre(0, 3, 12));
    EXPECT_THAT(set.lines(0), IsEmpty());
    EXPECT_THAT(set.lines(7), IsEmpty());
    EXPECT_FALSE(set.empty());
    set.clear();
    EXPECT_TRUE(set.empty());
}

TEST(BreakpointSet, TextFormRoundTrips)
{
    struct Case {
        std::vector<std::vector<int>> sections;
        std::string text;
    };
    // Empty sections are left out of the text, and lines are written sorted, so 40,7 reads back as
    // 7,40.
    const Case cases[] = {
        {{}, ""},
        {{{2, 5}, {11}}, "0:2,5;1:11"},
        {{{}, {}, {}, {}, {}, {}, {0}}, "6:0"},
        {{{}, {40, 7}, {}, {1}}, "1:7,40;3:1"},
    };
    for (const Case& c : cases) {
        BreakpointSet set;
        for (size_t s = 0; s < c.sections.size(); ++s)
            set.setLines(static_cast<int>(s), c.sections[s]);
        EXPECT_EQ(set.toText(), c.text);
        EXPECT_EQ(BreakpointSet::fromText(c.text), set) << c.text;
    }
}

TEST(BreakpointSet, UnreadablePartsOfTheTextAreSkipped)
{
    struct Case {
        std::string text;
        std::string readBack;
    };
    // Only well-formed non-negative lines in sections 0 to 6 survive, so "1:x,4,,-2,5y" keeps just
    // 4; repeated sections merge, as in "0:3;0:1", which becomes 0:1,3.
    const Case cases[] = {
        {"garbage", ""},      {"9:1;1:2", "1:2"}, {"1:x,4,,-2,5y;2", "1:4"},
        {"0:3;0:1", "0:1,3"}, {";;1:1;", "1:1"},  {"-1:3;a:1;1:", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakpointSet::fromText(c.text).toText(), c.readBack) << c.text;
}

TEST(BreakpointSet, OnlyLinesWithAStatementAreActive)
{
    const std::string section =
        "// counts\r\nA = 1\r\n\r\nIF A > 0 THEN\r\nBEGIN\r\n  B = 2\r\nEND\r\nELSE\r\n  B = 3\r\n";
    const BreakpointLines split = splitByCode({0, 1, 2, 3, 4, 5, 6, 7, 8, 20}, codeLines(section));
    EXPECT_THAT(split.active, ElementsAre(1, 3, 5, 8));
    EXPECT_THAT(split.inactive, ElementsAre(0, 2, 4, 6, 7, 20));
}

TEST(StoreSnapshot, TellsWhichValuesChangedSinceItWasTaken)
{
    engine::VariableStore store;
    StoreSnapshot snapshot;
    store.setNumber(60, 1);
    EXPECT_FALSE(snapshot.numberChanged(60, store));  // nothing taken: nothing marked
    snapshot.take(store);
    EXPECT_TRUE(snapshot.taken());

    store.setNumber(60, 2);
    store.setNumber(61, -0.0f);
    store.setString(5, "x");
    EXPECT_TRUE(snapshot.numberChanged(60, store));
    // Slot 61 was unset at the snapshot; writing -0.0 counts as a change, so -0 is told apart from
    // 0.
    EXPECT_TRUE(snapshot.numberChanged(61, store));  // 0 to -0
    EXPECT_FALSE(snapshot.numberChanged(62, store));
    EXPECT_TRUE(snapshot.stringChanged(5, store));
    EXPECT_FALSE(snapshot.stringChanged(6, store));

    // The comparison is against the snapshot's value, not the history of writes, so restoring the
    // value clears the mark.
    store.setNumber(60, 1);  // changed and back: no change
    EXPECT_FALSE(snapshot.numberChanged(60, store));
    snapshot.clear();
    EXPECT_FALSE(snapshot.stringChanged(5, store));
}

}  // namespace
}  // namespace tarvolink::workbench

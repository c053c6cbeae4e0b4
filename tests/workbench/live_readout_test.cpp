/*
 * Tests LiveReadout, which turns device reply lines into values in an engine::VariableStore and
 * keeps a firmware version and a status banner. "+?v," replies fill the system numeric slots 0 to
 * 59, "+?uv," replies fill the user slots 60 to 159, and "+?s," replies set one string slot from 0
 * to 29. The first field of every reply is a version; 6 is accepted, while 5, 0, -3 and 7 give an
 * error banner and leave the store unchanged. The fixture pairs one store with a readout bound to
 * it, and tests seed the store with sentinels to see which slots a reply wrote.
 */
#include "workbench/core/live_readout.h"

#include <gtest/gtest.h>

#include <string>

#include "devicelink/core/line_dispatch.h"
#include "engine/system_variables.h"

namespace tarvolink::workbench {
namespace {

// Builds "+?v,<version>,firstValue,firstValue+1,..." with count values; the default of 60 covers
// every system slot.
std::string systemReply(const std::string& version, int firstValue, int count = 60)
{
    std::string line = "+?v,";
    line.append(version);
    for (int i = 0; i < count; ++i)
        line.append(",").append(std::to_string(firstValue + i));
    return line;
}

class LiveReadoutTest : public ::testing::Test {
protected:
    // Marks every numeric slot with a sentinel so a test can tell written slots from untouched
    // ones.
    void fillNumbers(float value)
    {
        for (int slot = 0; slot < engine::kNumericSlots; ++slot)
            store.setNumber(slot, value);
    }
    engine::VariableStore store;
    // Declared after store, so the store is constructed before the readout that refers to it.
    LiveReadout readout{store};
};

TEST_F(LiveReadoutTest, SystemReplySetsEverySlotAndTheNormalBanner)
{
    fillNumbers(-1);
    // PROGRAM_ERRORS (slot 0) is 0 here, so the banner stays normal.
    std::string line = "+?v,6,0";
    // Slots 1 to 59 get 1.5 to 59.5 after the leading 0 for slot 0.
    for (int i = 1; i < 60; ++i)
        line.append(",").append(std::to_string(i)).append(".5");
    EXPECT_EQ(readout.handleLine(line), ReadoutLine::SystemVariables);
    EXPECT_EQ(store.number(0), 0.0f);
    EXPECT_EQ(store.number(1), 1.5f);
    EXPECT_EQ(store.number(59), 59.5f);
    EXPECT_EQ(store.number(60), -1.0f);  // user slots untouched
    EXPECT_EQ(readout.banner().text, kBannerNormal);
    EXPECT_EQ(readout.banner().colour, BannerColour::Normal);
    EXPECT_TRUE(readout.versionMatches());
}

TEST_F(LiveReadoutTest, WrongVersionSetsTheBannerAndChangesNoValue)
{
    struct Case {
        const char* version;
        std::string_view banner;
    };
    // Versions below 6, including 0 and negatives, read as firmware too old; a version above 6
    // reads as outdated software.
    for (const Case& c : {Case{"5", kBannerFirmwareTooOld}, Case{"0", kBannerFirmwareTooOld},
                          Case{"7", kBannerSoftwareOutdated}, Case{"-3", kBannerFirmwareTooOld}}) {
        fillNumbers(-1);
        EXPECT_EQ(readout.handleLine(systemReply(c.version, 10)), ReadoutLine::WrongVersion) << c.version;
        EXPECT_EQ(readout.banner().text, c.banner) << c.version;
        EXPECT_EQ(readout.banner().colour, BannerColour::Error);
        // Had the reply been applied, slot 5 would hold 15, since systemReply starts at 10.
        EXPECT_EQ(store.number(5), -1.0f);
        EXPECT_FALSE(readout.versionMatches());
    }
    // The next good reply restores text and colour.
    EXPECT_EQ(readout.handleLine(systemReply("6", 0)), ReadoutLine::SystemVariables);
    EXPECT_EQ(readout.banner().text, kBannerNormal);
    EXPECT_EQ(readout.banner().colour, BannerColour::Normal);
}

TEST_F(LiveReadoutTest, VersionFieldRules)
{
    // Blanks before the number are skipped; an unreadable version keeps the last one.
    for (const char* version : {"6", " 6", "6abc"}) {
        // A new readout per case, so each version is parsed from the readout's initial state: " 6"
        // shows leading blanks are skipped and "6abc" shows trailing characters are ignored.
        LiveReadout fresh(store);
        std::string line = "+?v,";
        line.append(version).append(",1");
        (void)fresh.handleLine(line);
        EXPECT_EQ(fresh.version(), 6) << version;
    }
    (void)readout.handleLine("+?v,6,1");
    (void)readout.handleLine("+?uv,0x,1");  // conversion fails: keeps 6
    EXPECT_EQ(readout.version(), 6);
    (void)readout.handleLine("+?uv,,1");  // empty: 0
    EXPECT_EQ(readout.version(), 0);
    // Version 0 no longer matches, so later replies would be rejected.
    EXPECT_FALSE(readout.versionMatches());
}

TEST_F(LiveReadoutTest, ProgramErrorsGiveTheWarningBanner)
{
    // The first value, 1, lands in slot 0 (PROGRAM_ERRORS); any nonzero count there switches to
    // the program-errors banner.
    EXPECT_EQ(readout.handleLine(systemReply("6", 1)), ReadoutLine::SystemVariables);
    EXPECT_EQ(store.number(engine::PROGRAM_ERRORS), 1.0f);
    EXPECT_EQ(readout.banner().text, kBannerProgramErrors);
    EXPECT_EQ(readout.banner().colour, BannerColour::Error);
}

TEST_F(LiveReadoutTest, ShortSystemReplySetsMissingSlotsToZero)
{
    fillNumbers(-1);
    (void)readout.handleLine("+?v,6,3,4");
    EXPECT_EQ(store.number(0), 3.0f);
    EXPECT_EQ(store.number(1), 4.0f);
    EXPECT_EQ(store.number(2), 0.0f);
    EXPECT_EQ(store.number(59), 0.0f);
    EXPECT_EQ(store.number(60), -1.0f);
}

TEST_F(LiveReadoutTest, UnstorableValueEndsTheSystemLoopButOnlySkipsAUserSlot)
{
    fillNumbers(-1);
    (void)readout.handleLine("+?v,6,1,2,1e39,4");
    EXPECT_EQ(store.number(1), 2.0f);
    EXPECT_EQ(store.number(2), -1.0f);
    EXPECT_EQ(store.number(3), -1.0f);  // the loop ended at slot 2

    (void)readout.handleLine("+?uv,6,1,-1e40,3");
    EXPECT_EQ(store.number(60), 1.0f);
    EXPECT_EQ(store.number(61), -1.0f);  // only its own slot is skipped
    EXPECT_EQ(store.number(62), 3.0f);
    EXPECT_EQ(store.number(63), 0.0f);
}

TEST_F(LiveReadoutTest, UserReplyFillsSlots60To159Only)
{
    fillNumbers(-1);
    std::string line = "+?uv,6";
    for (int j = 0; j < 110; ++j)  // ten more values than the reply carries
        line.append(",").append(std::to_string(j));
    EXPECT_EQ(readout.handleLine(line), ReadoutLine::UserVariables);
    EXPECT_EQ(store.number(60), 0.0f);
    EXPECT_EQ(store.number(159), 99.0f);
    EXPECT_EQ(store.number(160), -1.0f);
    // Slots above 159 are outside the user range and keep their sentinel.
    EXPECT_EQ(store.number(254), -1.0f);
    // A wrong version in a user reply writes nothing, so slot 60 keeps the 0 from the previous
    // reply.
    EXPECT_EQ(readout.handleLine("+?uv,5,1,2"), ReadoutLine::WrongVersion);
    EXPECT_EQ(store.number(60), 0.0f);
}

TEST_F(LiveReadoutTest, ValueRule)
{
    struct Case {
        const char* field;
        bool stored;
        float value;
    };
    // readReplyValue returns false only when the number overflows float. Empty or non-numeric
    // fields ("", "abc", "-") store 0, leading blanks are skipped, and trailing characters after
    // the number ("+3e2x", "12abc") are ignored.
    for (const Case& c :
         {Case{"", true, 0}, Case{"abc", true, 0}, Case{"  -2.5", true, -2.5f}, Case{"+3e2x", true, 300},
          Case{"7.", true, 7}, Case{".5", true, 0.5f}, Case{"1e38", true, 1e38f}, Case{"1e39", false, 0},
          Case{"-", true, 0}, Case{"12abc", true, 12}}) {
        float value = -99;
        EXPECT_EQ(readReplyValue(c.field, value), c.stored) << c.field;
        if (c.stored) {
            EXPECT_EQ(value, c.value) << c.field;
        }
    }
}

TEST_F(LiveReadoutTest, StringReplies)
{
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        store.setString(slot, "old");
    // Index 0 empties every string slot before writing, so slots 1 to 29 lose "old".
    EXPECT_EQ(readout.handleLine("+?s,6,0,0820000000"), ReadoutLine::String);
    EXPECT_EQ(store.string(0), "0820000000");
    EXPECT_EQ(store.string(1), "");
    EXPECT_EQ(store.string(29), "");

    // Everything after the index field is the text, commas and quotes included.
    EXPECT_EQ(readout.handleLine("+?s,6,5,a,b \"q\""), ReadoutLine::String);
    EXPECT_EQ(store.string(5), "a,b \"q\"");
    EXPECT_EQ(store.string(0), "0820000000");  // only index 0 empties the set

    std::string longText = "+?s,6,29,";
    longText.append(300, 'x');
    (void)readout.handleLine(longText);
    // The 300 characters are cut to 160.
    EXPECT_EQ(store.string(29).size(), 160u);

    (void)readout.handleLine("+?s,6,7");  // no text: empty string
    EXPECT_EQ(store.string(7), "");
}

TEST_F(LiveReadoutTest, BadStringIndexWritesNothing)
{
    store.setString(0, "keep");
    // Each index is outside 0 to 29 or fails to convert; none of them may touch slot 0.
    for (const char* line : {"+?s,6,30,x", "+?s,6,-1,x", "+?s,6,999999999999,x", "+?s,6,0x,x", "+?s,6,0x7FFFFFFF,x",
                             "+?s,6,2147483647,x"}) {
        EXPECT_EQ(readout.handleLine(line), ReadoutLine::BadStringIndex) << line;
        EXPECT_EQ(store.string(0), "keep") << line;
    }
    // A wrong version is reported ahead of the index, and still nothing is written.
    EXPECT_EQ(readout.handleLine("+?s,5,0,x"), ReadoutLine::WrongVersion);
    EXPECT_EQ(store.string(0), "keep");
    // A field without digits reads as empty, and an empty index is 0.
    EXPECT_EQ(readout.handleLine("+?s,6,abc,x"), ReadoutLine::String);
    EXPECT_EQ(store.string(0), "x");
}

TEST_F(LiveReadoutTest, OtherLinesAreIgnored)
{
    // Lines with a leading control character or blank, an unknown tag or no reply prefix all read
    // as ignored.
    for (const char* line : {"", "\x01+?v,6,1", "+INFO:Version:1.0", "?", "+?x,6,1", " +?v,6,1"})
        EXPECT_EQ(readout.handleLine(line), ReadoutLine::Ignored) << line;
    // What the link does not hand on never reaches a readout reply.
    for (const char* line : {"", "\x1f", "\x1f+?v,6,1", "\x85+?v,6,1"}) {
        EXPECT_FALSE(link::handedOn(line)) << line;
        EXPECT_EQ(readout.handleLine(line), ReadoutLine::Ignored) << line;
    }
    EXPECT_TRUE(link::handedOn("+INFO:x"));
    // None of the ignored lines set a version, so it stays at its initial 0.
    EXPECT_EQ(readout.version(), 0);
}

TEST_F(LiveReadoutTest, CutAndOverlongLinesStayInsideTheStore)
{
    const std::string full = systemReply("6", 3);
    // Feeds every prefix of a valid reply, from empty to whole, cutting through numbers and
    // separators; each must be handled without writing outside the store.
    for (size_t cut = 0; cut <= full.size(); ++cut)
        (void)readout.handleLine(std::string_view(full).substr(0, cut));
    // A thousand values, far more than the 100 user slots.
    std::string huge = "+?uv,6";
    for (int j = 0; j < 1000; ++j)
        huge += ",1";
    EXPECT_EQ(readout.handleLine(huge), ReadoutLine::UserVariables);
    EXPECT_EQ(store.number(159), 1.0f);
    // Slot 160 keeps the store's initial 0, so writing stopped at slot 159.
    EXPECT_EQ(store.number(160), 0.0f);
}

}  // namespace
}  // namespace tarvolink::workbench

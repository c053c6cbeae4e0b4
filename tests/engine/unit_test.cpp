/*
 * Runs short engine programs through the EngineTest fixture and compares what the host recorded:
 * output lines for the SMS, call, USSD, web and data commands, LED pictures, and the slot values
 * left behind. Parameterised cases go through start(text). The direct tests load the program as
 * the second section, call prepareProgramStart, seed slots through vars where needed, and run it
 * with runSection(TIMER). The last two tests exercise VariableStore and FlashStore on their own.
 */
#include <string>

#include "tests/engine/engine_fixture.h"

namespace tarvolink::engine::testing {
namespace {

// A program text and the full list of host lines it must produce, in order.
struct CommandCase {
    const char* text;
    Lines output;
};

class Commands : public EngineTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AppendTheUnitOutput)
{
    ASSERT_TRUE(start(GetParam().text)) << GetParam().text;
    EXPECT_EQ(host.lines, GetParam().output) << GetParam().text;
}

// The cases fix the cuts on shown texts: a phone number and a USSD reply each keep their first 20
// characters. SENDDATA puts ?T= with an eight-digit field and &D= before its data. Numbers joined
// to texts print without trailing zeros (5, 1.5). ACCELCALIBRATE works with or without
// parentheses. In a fresh fixture DEVICEID() is fifteen zeros and FLASHREADSTRING(0) is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Commands,
    ::testing::Values(
        CommandCase{"SENDSMS(\"0820000000\", \"Hello\")", {"SMS to: 0820000000, Hello"}},
        CommandCase{"SENDSMS(\"123456789012345678901234\", \"m\" + 5)", {"SMS to: 12345678901234567890, m5"}},
        CommandCase{"MAKECALL(\"123456789012345678901234\")", {"Calling: 12345678901234567890"}},
        CommandCase{"REPLYUSSD(\"*123#\")", {"Replied to USSD: *123#"}},
        CommandCase{"REPLYUSSD(\"abcdefghijklmnopqrstuvwxyz\")", {"Replied to USSD: abcdefghijklmnopqrst"}},
        CommandCase{"CONNECTWEB(\"http://x/?a=1\")", {"Connect to web: http://x/?a=1"}},
        CommandCase{"SENDDATA(\"X\")", {"Connect to web: ?T=00000000&D=X"}},
        CommandCase{"SENDDATA(\"v=\" + 1.5)", {"Connect to web: ?T=00000000&D=v=1.5"}},
        CommandCase{"ACCELCALIBRATE", {"Calibrating accelerometer..."}},
        CommandCase{"ACCELCALIBRATE()\nACCELCALIBRATE",
                    {"Calibrating accelerometer...", "Calibrating accelerometer..."}},
        CommandCase{"SENDSMS(DEVICEID(), FLASHREADSTRING(0) + \"!\")", {"SMS to: 000000000000000, !"}}));

TEST_F(EngineTest, TextsWithDoubleQuotesAreShownUpToTheQuote)
{
    // A double quote ends the shown text for CONNECTWEB, SENDSMS and MAKECALL, but REPLYUSSD shows
    // the text whole.
    vars.setString(5, "ab\"cd");
    load({"", "CONNECTWEB($05)\nREPLYUSSD($05)\nSENDSMS($05, $05)\nMAKECALL($05)"});
    engine.prepareProgramStart();
    ASSERT_TRUE(engine.runSection(TIMER));
    EXPECT_EQ(host.lines, (Lines{"Connect to web: ab", "Replied to USSD: ab\"cd", "SMS to: ab, ab", "Calling: ab"}));
}

TEST_F(EngineTest, SendDataKeepsAtMost145DataCharacters)
{
    // 160 characters is the longest a string slot holds. After the prefix, only 145 of them go
    // out.
    vars.setString(5, std::string(160, 'd'));
    load({"", "SENDDATA($05)"});
    engine.prepareProgramStart();
    ASSERT_TRUE(engine.runSection(TIMER));
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0], "Connect to web: ?T=00000000&D=" + std::string(145, 'd'));
}

TEST_F(EngineTest, LedAssignments)
{
    // The expected lists grow across start calls. Assigning the same picture again adds nothing.
    // The value 5 has no picture but still sets LED and the override. An increment changes LED
    // without a picture or override. Assigning 1 and then 0 adds both, and shownLed ends at 0.
    ASSERT_TRUE(start("#0D = 2"));
    EXPECT_EQ(host.leds, (std::vector<int>{2}));
    EXPECT_EQ(num(OVERRIDE_LED), 1.0f);

    ASSERT_TRUE(start("#0D = 2\n#0D = 5"));  // same picture, then no picture for 5
    EXPECT_EQ(host.leds, (std::vector<int>{2}));
    EXPECT_EQ(num(LED), 5.0f);
    EXPECT_EQ(num(OVERRIDE_LED), 1.0f);

    ASSERT_TRUE(start("#0D++"));  // neither picture nor override
    EXPECT_EQ(host.leds, (std::vector<int>{2}));
    EXPECT_EQ(num(LED), 1.0f);
    EXPECT_EQ(num(OVERRIDE_LED), 0.0f);

    ASSERT_TRUE(start("#0D = 1\n#0D = 0"));
    EXPECT_EQ(host.leds, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(engine.shownLed(), 0);
}

TEST_F(EngineTest, InputsIgnoreAssignmentsButNotIncrements)
{
    load({"", "#0E = 5\n#0F = 6\n#10 = 1\n#14 = 3"});
    engine.prepareProgramStart();
    vars.setNumber(IO1, 12.5f);
    // The input slots keep their values despite the assignments: IO1 stays at its seeded 12.5, and
    // IO2 and IO3 stay at zero. VOLT_BATT takes the assigned 3.
    ASSERT_TRUE(engine.runSection(TIMER));
    EXPECT_EQ(num(IO1), 12.5f);
    EXPECT_EQ(num(IO2), 0.0f);
    EXPECT_EQ(num(IO3), 0.0f);
    EXPECT_EQ(num(VOLT_BATT), 3.0f);
}

TEST_F(EngineTest, IncrementsAreNotClamped)
{
    load({"", "#3C++"});
    engine.prepareProgramStart();
    // 8388608 is 2^23. Two runs of ++ give exactly 8388610, so the increment acts on the float
    // value with no limit at this size.
    vars.setNumber(0x3C, 8388608.0f);
    ASSERT_TRUE(engine.runSection(TIMER));
    ASSERT_TRUE(engine.runSection(TIMER));
    EXPECT_EQ(num(0x3C), 8388610.0f);
}

TEST(VariableStoreTest, SlotsAndCuts)
{
    // Strings are cut to 160 characters and at an embedded NUL. String slot 30 and -1, and number
    // slot 255, are outside the store: writes to them are dropped, and reads give empty or zero.
    // clearUserSlots keeps number 59 and string 4 but clears number 60 and string 5.
    VariableStore store;
    store.setString(0, std::string(300, 'a'));
    EXPECT_EQ(store.string(0).size(), 160u);
    store.setString(29, std::string("ab\0cd", 5));
    EXPECT_EQ(store.string(29), "ab");
    store.setString(30, "x");
    store.setString(-1, "x");
    EXPECT_EQ(store.string(30), "");
    EXPECT_STREQ(store.cString(-1), "");
    store.setNumber(255, 1);
    EXPECT_EQ(store.number(255), 0.0f);
    store.setNumber(59, 4);
    store.setNumber(60, 4);
    store.setString(4, "sys");
    store.setString(5, "user");
    store.clearUserSlots();
    EXPECT_EQ(store.number(59), 4.0f);
    EXPECT_EQ(store.number(60), 0.0f);
    EXPECT_EQ(store.string(4), "sys");
    EXPECT_EQ(store.string(5), "");
}

TEST(FlashStoreTest, WritesAboveTheTopLandInTheTopSlot)
{
    // Value writes above the top land in slot 255, while negative ones are dropped. Text writes
    // above the top land in text slot 7, the highest readable one (8 reads empty). Negative text
    // writes are dropped, and text is cut to 160 characters. clear resets the values.
    FlashStore flash;
    flash.writeValue(300, 7);
    flash.writeValue(-3, 9);
    flash.writeText(9, "t");
    flash.writeText(-1, "u");
    flash.writeText(2, std::string(200, 'z'));
    EXPECT_EQ(flash.value(255), 7.0f);
    EXPECT_EQ(flash.value(256), 0.0f);
    EXPECT_EQ(flash.value(0), 0.0f);
    EXPECT_EQ(flash.text(7), "t");
    EXPECT_EQ(flash.text(0), "");
    EXPECT_EQ(flash.text(2).size(), 160u);
    EXPECT_EQ(flash.text(8), "");
    flash.clear();
    EXPECT_EQ(flash.value(255), 0.0f);
}

}  // namespace
}  // namespace tarvolink::engine::testing

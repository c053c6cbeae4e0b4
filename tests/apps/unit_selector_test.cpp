// --unit SELECTOR: what it parses to, why a bad one is refused, and which of
// the units found it picks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/common/unit_selector.h"

namespace tarvolink::link {
namespace {

using Kind = UnitSelector::Kind;

// Each text must give Parsed and exactly the selector listed. Zero-padded numbers such as 001:007
// parse the same as 1:7, while a four-digit bus like 0001 is refused in the next test.
TEST(UnitSelectorTest, Parses)
{
    struct Case {
        const char* text;
        UnitSelector selector;
    };
    // Fields that a kind does not use are given as 0 and empty text, and the comparison below
    // expects exactly these values.
    const Case cases[] = {
        {"1:7", {Kind::BusAddress, 1, 7, ""}},
        {"001:007", {Kind::BusAddress, 1, 7, ""}},
        {"255:127", {Kind::BusAddress, 255, 127, ""}},
        {"358811047623914", {Kind::DeviceId, 0, 0, "358811047623914"}},
        {"all", {Kind::All, 0, 0, ""}},
    };
    for (const Case& c : cases) {
        UnitSelector selector;
        std::string error;
        EXPECT_EQ(parseUnitSelector(c.text, selector, error), SelectorParse::Parsed) << c.text << ": " << error;
        EXPECT_EQ(selector, c.selector) << c.text;
    }
}

// Each refusal must give Invalid and this exact message, so rewording a message in the parser
// means changing these cases too.
TEST(UnitSelectorTest, RefusesWithAReason)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // "ALL" is refused, so the keyword is matched with exact letter case. "1:7:9" fails on the
    // address because everything after the first colon is taken as the address. A wrong-length ID
    // reports its digit count, 14 or 16 here.
    const Case cases[] = {
        {"", "--unit takes bus:address (1:7), a 15-digit device ID or all, not \"\""},
        {"ALL", "--unit takes bus:address (1:7), a 15-digit device ID or all, not \"ALL\""},
        {"1:", "bus:address needs the address number"},
        {":7", "bus:address needs the bus number"},
        {"1:x", "the address in bus:address is a number, not \"x\""},
        {"0001:7", "the bus in bus:address is a number, not \"0001\""},
        {"0:7", "the bus 0 is not one of 1 to 255"},
        {"1:128", "the address 128 is not one of 1 to 127"},
        {"1:7:9", "the address in bus:address is a number, not \"7:9\""},
        {"35881104762391", "a device ID has 15 digits, \"35881104762391\" has 14"},
        {"3588110476239140", "a device ID has 15 digits, \"3588110476239140\" has 16"},
    };
    for (const Case& c : cases) {
        UnitSelector selector;
        std::string error;
        EXPECT_EQ(parseUnitSelector(c.text, selector, error), SelectorParse::Invalid) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// chooseUnits fills chosen with indexes into the found list and returns which case applied.
TEST(UnitSelectorTest, Chooses)
{
    const std::vector<PresentUnit> two = {
        {{1, 7, 0x16d0, 0x06af}, OpenCheck::Openable, "358811047623914"},
        {{2, 3, 0xeb03, 0x0920}, OpenCheck::Busy, std::nullopt},
    };
    const std::vector<PresentUnit> one = {two.front()};
    const UnitSelector byAddress{Kind::BusAddress, 2, 3, ""};
    const UnitSelector byId{Kind::DeviceId, 0, 0, "358811047623914"};
    const UnitSelector otherId{Kind::DeviceId, 0, 0, "111111111111111"};
    // A default selector means all: two units give Several with both indexes, one unit gives One,
    // and none gives NoneMatches.
    const UnitSelector all{};
    struct Case {
        const std::vector<PresentUnit>* found;
        std::optional<UnitSelector> selector;
        UnitChoice choice;
        std::vector<size_t> chosen;
    };
    const std::vector<PresentUnit> none;
    // With no selector, a single present unit is taken, while two give SeveralUnselected with
    // nothing chosen. A selector that matches nothing gives NoneMatches, including byAddress
    // against the one-unit list.
    const Case cases[] = {
        {&one, std::nullopt, UnitChoice::One, {0}},
        {&two, std::nullopt, UnitChoice::SeveralUnselected, {}},
        {&none, std::nullopt, UnitChoice::NoneMatches, {}},
        {&two, byAddress, UnitChoice::One, {1}},
        {&two, byId, UnitChoice::One, {0}},
        {&two, otherId, UnitChoice::NoneMatches, {}},
        {&one, byAddress, UnitChoice::NoneMatches, {}},
        {&two, all, UnitChoice::Several, {0, 1}},
        {&one, all, UnitChoice::One, {0}},
        {&none, all, UnitChoice::NoneMatches, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // chosen starts as {99}, so each case proves that chooseUnits replaces the vector rather
        // than appending to it, even when it chooses nothing.
        std::vector<size_t> chosen{99};
        EXPECT_EQ(chooseUnits(*cases[i].found, cases[i].selector, chosen), cases[i].choice) << "case " << i;
        EXPECT_EQ(chosen, cases[i].chosen) << "case " << i;
    }
    // Each unit is listed with the --unit text that picks it, vendor:product as four hex digits,
    // its ID or "unknown" when none was read, and its open check.
    EXPECT_EQ(unitListText(two), "  --unit 1:7  16d0:06af  ID 358811047623914  can be opened\n"
                                 "  --unit 2:3  eb03:0920  ID unknown  busy\n");
}

}  // namespace
}  // namespace tarvolink::link

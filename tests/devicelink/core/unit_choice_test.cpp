// The chooser's decisions over a sequence of bus listings and user choices:
// what it lists, which entry is current, what is pinned, what the title names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelink/core/unit_choice.h"
#include "tests/devicelink/fake_transport.h"

namespace tarvolink::link {
namespace {

// Value-initialized, so its address is 0 and matches pinnedAddress 0 when pin() holds nothing.
constexpr UsbDeviceEntry kNoPin{};

// A listed unit: "3=358811047623915" (address 3, its device ID), "3" (ID
// unknown), "3=358811047623915!busy" (the unit held by another program).
PresentUnit unit(const std::string& text)
{
    // The unit sits on bus 1 with the first listed identity. The address is read with stoi from
    // the text before '='; with no '=', the whole text is read.
    PresentUnit u;
    const size_t equals = text.find('=');
    u.device = UsbDeviceEntry{1, static_cast<uint8_t>(std::stoi(text.substr(0, equals))), kUnitIdentities[0].vendorId,
                              kUnitIdentities[0].productId};
    // Without '=' the device ID stays unset, so the chooser has to tell units apart by bus and
    // address.
    if (equals != std::string::npos) {
        std::string id = text.substr(equals + 1);
        // Any text after '!' marks the unit Busy and is cut from the ID.
        if (const size_t bang = id.find('!'); bang != std::string::npos) {
            u.access = OpenCheck::Busy;
            id.resize(bang);
        }
        u.deviceId = id;
    }
    return u;
}

// change is the Pin result expected from that step. title is the expected titleName(), and shown()
// is expected to be true exactly when title is non-empty.
struct Step {
    std::vector<std::string> listed;  // a listing; empty with choose >= 0
    int choose = -1;                  // the user chooses this entry instead
    UnitChooserState::Pin change;
    std::string entries;  // "A*|B|C (unplugged)": '*' marks the current entry
    int pinnedAddress;    // 0: nothing pinned
    std::string title;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Joins entry texts with '|' and appends '*' to the current index. For example, entries A and B
// with current 1 give "A|B*".
std::string shownEntries(const UnitChooserState& state)
{
    std::string text;
    const std::vector<UnitChooserState::Entry> entries = state.entries();
    for (size_t k = 0; k < entries.size(); ++k)
        text += (k > 0 ? "|" : "") + entries[k].text + (state.current() == k ? "*" : "");
    return text;
}

using Pin = UnitChooserState::Pin;
constexpr auto kSame = Pin::Same;
constexpr auto kNew = Pin::Changed;

// Each case starts from a fresh chooser and runs its steps in order, so a later step's
// expectations rest on the pin that earlier steps left. In these rows the title is empty whenever
// only one entry is shown.
const Case kCases[] = {
    {"no unit: nothing listed, nothing pinned", {{{}, -1, kSame, "", 0, ""}}},
    {"the first unit is pinned at once and a second never takes over",
     {{{"2=A"}, -1, kNew, "A*", 2, ""},
      {{"2=A", "3=B"}, -1, kSame, "A*|B", 2, "A"},
      {{"3=B", "2=A"}, -1, kSame, "B|A*", 2, "A"}}},
    {"several at once: the first in bus order", {{{"2=A", "3=B", "4=C"}, -1, kNew, "A*|B|C", 2, "A"}}},
    {"the user chooses another",
     {{{"2=A", "3=B", "4=C"}, -1, kNew, "A*|B|C", 2, "A"},
      {{}, 2, kNew, "A|B|C*", 4, "C"},
      {{"2=A", "3=B", "4=C"}, -1, kSame, "A|B|C*", 4, "C"},
      {{}, 2, kSame, "A|B|C*", 4, "C"}}},
    {"the chosen unit leaves and comes back at a new address",
     {{{"2=A", "3=B", "4=C"}, -1, kNew, "A*|B|C", 2, "A"},
      {{}, 2, kNew, "A|B|C*", 4, "C"},
      {{"2=A", "3=B"}, -1, kSame, "A|B|C (unplugged)*", 4, "C"},
      {{}, 2, kSame, "A|B|C (unplugged)*", 4, "C"},
      {{"2=A", "3=B", "7=C"}, -1, kNew, "A|B|C*", 7, "C"}}},
    {"the user leaves an unplugged unit for one present",
     {{{"2=A", "3=B"}, -1, kNew, "A*|B", 2, "A"},
      {{"3=B"}, -1, kSame, "B|A (unplugged)*", 2, "A"},
      {{}, 0, kNew, "B*", 3, ""}}},
    {"after several, a lone newcomer does not take over",
     {{{"2=A", "3=B"}, -1, kNew, "A*|B", 2, "A"},
      {{}, -1, kSame, "A (unplugged)*", 2, ""},
      {{"6=D"}, -1, kSame, "D|A (unplugged)*", 2, "A"}}},
    {"one unit at a time: the choice follows it, as without a choice",
     {{{"2=A"}, -1, kNew, "A*", 2, ""},
      {{}, -1, kSame, "A (unplugged)*", 2, ""},
      {{"5=B"}, -1, kNew, "B*", 5, ""},
      {{"6=B"}, -1, kNew, "B*", 6, ""}}},
    {"IDs unknown: units go by bus and address",
     {{{"2", "3"}, -1, kNew, "1:2*|1:3", 2, "1:2"},
      {{"3"}, -1, kSame, "1:3|1:2 (unplugged)*", 2, "1:2"},
      {{"3", "2"}, -1, kSame, "1:3|1:2*", 2, "1:2"}}},
    {"a unit another program holds is marked", {{{"2=A", "3=B!busy"}, -1, kNew, "A*|B (busy)", 2, "A"}}},
};

TEST(UnitChooserState, DecidesOverListingsAndChoices)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UnitChooserState state;
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            const Step& step = c.steps[s];
            // A choice indexes into the entries the previous step left, not into the listing.
            Pin change = Pin::Same;
            if (step.choose >= 0) {
                change = state.choose(static_cast<size_t>(step.choose));
            } else {
                std::vector<PresentUnit> listed;
                for (const std::string& text : step.listed)
                    listed.push_back(unit(text));
                change = state.update(listed);
            }
            EXPECT_EQ(change, step.change);
            EXPECT_EQ(shownEntries(state), step.entries);
            // An empty pin reads as address 0 through kNoPin.
            EXPECT_EQ(state.pin().value_or(kNoPin).address, step.pinnedAddress);
            EXPECT_EQ(state.titleName(), step.title);
            EXPECT_EQ(state.shown(), !step.title.empty());
        }
    }
}

// The ID is joined to the title with " - ". An empty ID leaves the title unchanged.
TEST(UnitChooserState, TitleNamesTheUnitOnlyWhenThereIsOne)
{
    EXPECT_EQ(titleWithUnit("demo.txt - Tarvolink Control", "358811047623916"),
              "demo.txt - Tarvolink Control - 358811047623916");
    EXPECT_EQ(titleWithUnit("Tarvolink Track", ""), "Tarvolink Track");
}

// listedUnits drops the device whose vendor and product match no unit identity. It does not call
// checkOpen: the unit at address 4 is set Busy, yet it is listed as Openable with no device ID.
TEST(UnitChooserState, ListsUnitsWithoutCheckingThem)
{
    testing::FakeTransport bus;
    bus.devices.push_back({testing::entry(2, 0x16D0, 0x06AF)});
    bus.devices.push_back({testing::entry(3, 0x1234, 0x5678)});  // no unit
    bus.devices.push_back({testing::entry(4, 0xEB03, 0x0920)});
    bus.devices[2].check = OpenCheck::Busy;
    const std::vector<PresentUnit> units = listedUnits(bus);
    ASSERT_EQ(units.size(), 2U);
    EXPECT_EQ(units[0].device.address, 2);
    EXPECT_EQ(units[1].device.address, 4);
    EXPECT_EQ(units[1].access, OpenCheck::Openable);  // not asked
    EXPECT_FALSE(units[1].deviceId);
}

}  // namespace
}  // namespace tarvolink::link

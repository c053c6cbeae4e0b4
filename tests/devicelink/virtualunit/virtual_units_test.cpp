/*
 * Checks how a text of comma-separated options becomes one set of options per virtual unit, and
 * how the resulting VirtualUnits set behaves on a simulated bus. Option text goes through
 * parseVirtualUnitsOptions into VirtualUnitOptions, or through VirtualUnits::fromOptions into a
 * set of units. Tests then read that set with present(), open one unit with transport(index), and
 * exchange AT lines over a UnitWire. The makeUnits and connectTo helpers expect each of these
 * steps to succeed. They record a failure rather than stop the test. The last test puts the whole
 * bus behind a PinnedTransport and checks that only the chosen unit is reachable.
 */
#include "devicelink/virtualunit/virtual_units.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/pinned_transport.h"
#include "devicelink/virtualunit/virtual_unit_options.h"
#include "tests/devicelink/virtualunit/unit_wire.h"

namespace tarvolink::link {
namespace {

using Prefixes = std::vector<std::string>;
using testing::UnitWire;

// Items with no "unitN:" prefix apply to every unit, wherever they stand in the text. Prefixed
// items then add to or override that one unit. With id=100000000000009, unit 2 takes the next id,
// 100000000000010. "unit2:id=42" replaces only unit 2's id.
TEST(VirtualUnitsOptions, CountAndUnitPrefixes)
{
    // One row per option text: the expected id, "error=" prefixes in order, and slow delay for
    // each unit, indexed from unit 1.
    struct Case {
        const char* text;
        std::vector<std::string> ids;
        std::vector<Prefixes> refused;  // a unit's "error=" rules
        std::vector<unsigned> slowMs;
    };
    const Case cases[] = {
        {"count=3", {"358811047623914", "358811047623915", "358811047623916"}, {{}, {}, {}}, {0, 0, 0}},
        {"count=2,unit2:error=AT+SOURCE", {"358811047623914", "358811047623915"}, {{}, {"AT+SOURCE"}}, {0, 0}},
        // Unprefixed items reach every unit, whatever their place; a unit's own come after.
        {"unit1:error=ATI,error=AT+TRACK=,count=2,slow=5",
         {"358811047623914", "358811047623915"},
         {{"AT+TRACK=", "ATI"}, {"AT+TRACK="}},
         {5, 5}},
        {"count=2,id=100000000000009,unit2:slow=9", {"100000000000009", "100000000000010"}, {{}, {}}, {0, 9}},
        {"count=2,unit2:id=42", {"358811047623914", "42"}, {{}, {}}, {0, 0}},
        {"count=1", {"358811047623914"}, {{}}, {0}},
        {"unit1:slow=3", {"358811047623914"}, {{}}, {3}},
    };
    // Sizes are checked first with ASSERT so the per-unit loop never indexes past either vector.
    for (const Case& c : cases) {
        std::vector<VirtualUnitOptions> units;
        std::string error;
        ASSERT_TRUE(parseVirtualUnitsOptions(c.text, units, &error)) << c.text << ": " << error;
        ASSERT_EQ(units.size(), c.ids.size()) << c.text;
        for (size_t k = 0; k < units.size(); ++k) {
            EXPECT_EQ(units[k].deviceId, c.ids[k]) << c.text << " unit " << k + 1;
            EXPECT_EQ(units[k].faults.refuse, c.refused[k]) << c.text << " unit " << k + 1;
            EXPECT_EQ(units[k].faults.slowMs, c.slowMs[k]) << c.text << " unit " << k + 1;
        }
    }
}

// The error text has the form: bad virtual unit option "<item>": <reason>. The item is the last
// comma-separated piece of the input.
TEST(VirtualUnitsOptions, BadItemsSayWhichAndWhy)
{
    const struct {
        std::string_view text, why;  // the last item is the bad one
    } cases[] = {
        {"count=0", "expects 1 to 16 units"},
        {"count=17", "expects 1 to 16 units"},
        {"count=x", "expects 1 to 16 units"},
        {"count", "expects 1 to 16 units"},
        {"count=2,count=3", "count given twice"},
        {"count=2,unit3:slow=1", "no such unit (count=2)"},
        {"unit2:slow=1", "no such unit (count=1)"},
        {"count=2,unit0:slow=1", "expects unit1 to unit16 before \":\""},
        {"count=2,unitx:slow=1", "expects unit1 to unit16 before \":\""},
        {"count=2,unit2:count=3", "count is for all units"},
        {"count=2,unit2:slow=x", "expects milliseconds, 0 to 600000"},
        {"count=2,unit2:bogus", "unknown option"},
        {"count=2,unit2:", "empty item"},
        {"count=2,slow=-1", "expects milliseconds, 0 to 600000"},
    };
    for (const auto& c : cases) {
        // Starts with two entries so the size check below shows that a failed parse leaves the
        // output vector unchanged.
        std::vector<VirtualUnitOptions> units(2);
        std::string error;
        EXPECT_FALSE(parseVirtualUnitsOptions(c.text, units, &error)) << c.text;
        EXPECT_EQ(units.size(), 2u) << c.text;
        std::string expected("bad virtual unit option \"");
        // With no comma, rfind gives npos, and npos + 1 wraps to 0, so the whole text is the item.
        // For example, "count=0" quotes "count=0", while "count=2,unit2:" quotes "unit2:".
        expected.append(c.text.substr(c.text.rfind(',') + 1)).append("\": ").append(c.why);
        EXPECT_EQ(error, expected) << c.text;
    }
}

// Without count=, the multi-unit parser must give exactly one unit, equal field by field to the
// single-unit parser's result. This includes the empty text.
TEST(VirtualUnitsOptions, WithoutCountOneUnitAsTheSingleReading)
{
    for (const char* text : {"", "error=ATI@once,slow=30,identity=2,fw=2.10,id=ABC", "charge,busy=2"}) {
        VirtualUnitOptions single;
        ASSERT_TRUE(parseVirtualUnitOptions(text, single)) << text;
        std::vector<VirtualUnitOptions> units;
        ASSERT_TRUE(parseVirtualUnitsOptions(text, units)) << text;
        ASSERT_EQ(units.size(), 1u) << text;
        EXPECT_EQ(units[0].faults, single.faults) << text;
        EXPECT_EQ(units[0].identity, single.identity) << text;
        EXPECT_EQ(units[0].firmwareVersion, single.firmwareVersion) << text;
        EXPECT_EQ(units[0].deviceId, single.deviceId) << text;
    }
}

// Adds k to the run of decimal digits at the end of the id, carrying into a longer number. For
// example, "999" + 2 gives "1001" and "A9" + 1 gives "A10". An id with no trailing digits gets k
// appended, so "ABC" + 2 gives "ABC2". k = 0 leaves the id unchanged.
TEST(VirtualUnitsOptions, NthDeviceIdAddsToTheTrailingDigits)
{
    const struct {
        const char* id;
        int k;
        const char* expected;
    } cases[] = {
        {"358811047623914", 0, "358811047623914"},
        {"358811047623914", 15, "358811047623929"},
        {"358811047623999", 1, "358811047624000"},
        {"999", 2, "1001"},
        {"A9", 1, "A10"},
        {"ABC", 2, "ABC2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nthDeviceId(c.id, c.k), c.expected) << c.id << " + " << c.k;
}

// Records a failure, with the parser's message, when the set is not made, and returns whatever
// units then holds.
std::unique_ptr<VirtualUnits> makeUnits(std::string_view text)
{
    std::unique_ptr<VirtualUnits> units;
    std::string error;
    EXPECT_EQ(VirtualUnits::fromOptions(text, units, error), VirtualUnits::Made::Made) << error;
    return units;
}

// A connected wire to unit `index` through its own transport.
struct UnitLine {
    // The wire is built on *transport, so the transport must outlive it. Declaring transport first
    // means it is destroyed after wire.
    std::unique_ptr<UsbTransport> transport;
    std::unique_ptr<UnitWire> wire;
};

// Opens unit `index` through its own transport and connects a wire to it. An open or connect
// failure is recorded but does not end the test.
UnitLine connectTo(const VirtualUnits& units, size_t index)
{
    UnitLine line;
    EXPECT_EQ(units.transport(index, line.transport), UnitOpen::Opened);
    line.wire = std::make_unique<UnitWire>(*line.transport);
    EXPECT_TRUE(line.wire->connect()) << "unit " << index + 1;
    return line;
}

// Units sit on bus 1 at addresses 2, 3, 4 in list order. All share the first identity's vendor and
// product ids, and every one is openable with a distinct id.
TEST(VirtualUnits, EachUnitHasItsOwnIdAndAddress)
{
    auto units = makeUnits("count=3");
    ASSERT_EQ(units->size(), 3u);
    const std::vector<PresentUnit> found = units->present();
    ASSERT_EQ(found.size(), 3u);
    std::set<std::string> ids;
    for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].device.bus, 1);
        EXPECT_EQ(found[k].device.address, static_cast<int>(2 + k));
        EXPECT_EQ(found[k].device.vendorId, kUnitIdentities[0].vendorId);
        EXPECT_EQ(found[k].device.productId, kUnitIdentities[0].productId);
        EXPECT_EQ(found[k].access, OpenCheck::Openable);
        ASSERT_TRUE(found[k].deviceId.has_value());
        ids.insert(*found[k].deviceId);
        // The transport by index reaches the unit listed at that place, and only it.
        UnitLine line = connectTo(*units, k);
        // A per-unit transport lists only its own unit, at the address present() gave it.
        const auto listed = line.transport->enumerate();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].address, found[k].device.address);
        EXPECT_EQ(UnitWire::find(line.wire->ask("ATI"), "+INFO:ID:"), "+INFO:ID:" + *found[k].deviceId);
    }
    EXPECT_EQ(ids.size(), 3u);

    // Index 3 is one past the last unit: the call reports NoSuchUnit and leaves the pointer empty.
    std::unique_ptr<UsbTransport> none;
    EXPECT_EQ(units->transport(3, none), UnitOpen::NoSuchUnit);
    EXPECT_EQ(none, nullptr);
}

// Only unit 1 is replugged, 70 times. Each round its address must differ from unit 2's and stay at
// or below 127, the highest USB device address.
TEST(VirtualUnits, AddressesStayApartOverReplugs)
{
    auto units = makeUnits("count=2");
    for (int round = 0; round < 70; ++round) {
        units->unit(0).unplug();
        units->unit(0).plug();
        const auto found = units->present();
        ASSERT_EQ(found.size(), 2u);
        ASSERT_NE(found[0].device.address, found[1].device.address) << "round " << round;
        ASSERT_LE(found[0].device.address, 127);
    }
    // After unit 2 is unplugged, only unit 1 remains, with the default first id.
    units->unit(1).unplug();
    const auto found = units->present();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].deviceId, "358811047623914");
}

// Settings and stored trips changed through unit 2 must not reach unit 1. Unit 1's received lines
// hold only its own two queries.
TEST(VirtualUnits, StateIsPerUnit)
{
    auto units = makeUnits("count=2");
    UnitLine first = connectTo(*units, 0);
    UnitLine second = connectTo(*units, 1);
    const std::string defaults = UnitWire::find(first.wire->ask("AT+TRACK?"), "+TRACK,");

    EXPECT_EQ(second.wire->ask("AT+TRACK=100,200,300,400,500").back(), "OK");
    EXPECT_EQ(second.wire->ask("AT+DELETE_ALL_TRIPS").back(), "OK");

    EXPECT_EQ(UnitWire::find(second.wire->ask("AT+TRACK?"), "+TRACK,"), "+TRACK,100,200,300,400,500");
    EXPECT_EQ(UnitWire::find(first.wire->ask("AT+TRACK?"), "+TRACK,"), defaults);
    // inspect runs the callable on that unit's model and returns its result.
    EXPECT_TRUE(units->unit(1).inspect([](const UnitModel& m) { return m.trips().empty(); }));
    EXPECT_FALSE(units->unit(0).inspect([](const UnitModel& m) { return m.trips().empty(); }));
    EXPECT_EQ(units->unit(0).receivedLines(), (std::vector<std::string>{"AT+TRACK?", "AT+TRACK?"}));
}

// "unit2:error=AT+TRACK?" fails that query on unit 2 only. The unprefixed
// "error=AT+LOWPOWER?@once" reaches all units, and "unit3:busy" makes unit 3 report Busy when
// listed.
TEST(VirtualUnits, PrefixedFaultOnlyOnItsUnitUnprefixedOnEvery)
{
    auto units = makeUnits("count=3,unit2:error=AT+TRACK?,error=AT+LOWPOWER?@once,unit3:busy");
    const auto found = units->present();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].access, OpenCheck::Openable);
    EXPECT_EQ(found[1].access, OpenCheck::Openable);
    EXPECT_EQ(found[2].access, OpenCheck::Busy);

    // Only units 1 and 2 are connected here.
    for (size_t k = 0; k < 2; ++k) {
        UnitLine line = connectTo(*units, k);
        EXPECT_EQ(line.wire->ask("AT+TRACK?").back(), k == 1 ? "ERROR" : "OK") << "unit " << k + 1;
        // Each unit counts its own matching lines.
        EXPECT_EQ(line.wire->ask("AT+LOWPOWER?").back(), "ERROR") << "unit " << k + 1;
        EXPECT_EQ(line.wire->ask("AT+LOWPOWER?").back(), "OK") << "unit " << k + 1;
    }
}

// A set made without count= must match a standalone VirtualUnit in bus, address, device id, and
// address after a replug.
TEST(VirtualUnits, WithoutCountTheOneUnitOfToday)
{
    auto units = makeUnits("slow=1");
    VirtualUnit alone;
    ASSERT_EQ(units->size(), 1u);
    const auto found = units->present();
    const auto entries = alone.enumerate();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(found[0].device.bus, entries[0].bus);
    EXPECT_EQ(found[0].device.address, entries[0].address);
    EXPECT_EQ(found[0].deviceId, alone.inspect([](const UnitModel& m) { return m.deviceId(); }));
    // A re-plug moves it on by one address, as the lone unit does.
    units->unit(0).unplug();
    units->unit(0).plug();
    alone.unplug();
    alone.plug();
    EXPECT_EQ(units->present()[0].device.address, alone.enumerate()[0].address);
}

// A program's link sees the whole bus through a pinned transport: it opens
// the chosen unit only, waits rather than take another when that one goes,
// and a new choice ends the open handle so the next open reaches the new unit.
TEST(VirtualUnits, APinnedBusOpensTheChosenUnitOnly)
{
    // The bus transport lists all three units until a device is pinned.
    auto units = makeUnits("count=3");
    PinnedTransport pinned(units->busTransport());
    ASSERT_EQ(pinned.enumerate().size(), 3u);

    const std::vector<PresentUnit> present = units->present();
    // Pinning unit 2 narrows the list to that one device.
    pinned.pin(present[1].device);
    ASSERT_EQ(pinned.enumerate().size(), 1u);
    UnitWire wire(pinned);
    ASSERT_TRUE(wire.connect());
    EXPECT_EQ(UnitWire::find(wire.ask("ATI"), "+INFO:ID:"), "+INFO:ID:" + *present[1].deviceId);

    // Changing the pin while a handle is open makes reads and writes on it return
    // kTransportNoDevice. A fresh connect after close() reaches the newly pinned unit.
    pinned.pin(present[2].device);
    uint8_t area[64];
    EXPECT_EQ(pinned.bulkRead(kUnitEndpointIn, area, sizeof area, 10), kTransportNoDevice);
    EXPECT_EQ(wire.write("ATI\r"), kTransportNoDevice);
    pinned.close();
    UnitWire again(pinned);
    ASSERT_TRUE(again.connect());
    EXPECT_EQ(UnitWire::find(again.ask("ATI"), "+INFO:ID:"), "+INFO:ID:" + *present[2].deviceId);
    pinned.close();

    // With the pinned unit unplugged, nothing is listed and opening another unit fails. Only
    // pin(std::nullopt) brings back the two remaining units.
    units->unit(2).unplug();
    EXPECT_TRUE(pinned.enumerate().empty()) << "another unit is never listed in the chosen one's place";
    EXPECT_FALSE(pinned.open(present[0].device));
    pinned.pin(std::nullopt);
    EXPECT_EQ(pinned.enumerate().size(), 2u);
    EXPECT_EQ(units->indexOf(present[1].device), 1u);
    // indexOf returns size() for a device no longer present.
    EXPECT_EQ(units->indexOf(present[2].device), units->size());
}

}  // namespace
}  // namespace tarvolink::link

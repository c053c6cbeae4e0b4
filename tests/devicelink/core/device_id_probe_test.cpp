// Asking a unit for its device ID over the transport a listing hands out:
// virtual units that answer, stay silent, are held elsewhere or have gone.

#include "devicelink/core/device_id_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "devicelink/core/pinned_transport.h"
#include "devicelink/virtualunit/virtual_units.h"

namespace tarvolink::link {
namespace {

std::unique_ptr<VirtualUnits> makeUnits(const char* text)
{
    std::unique_ptr<VirtualUnits> units;
    std::string error;
    EXPECT_EQ(VirtualUnits::fromOptions(text, units, error), VirtualUnits::Made::Made) << error;
    return units;
}

std::unique_ptr<UsbTransport> transportTo(const VirtualUnits& units, size_t index)
{
    std::unique_ptr<UsbTransport> transport;
    EXPECT_EQ(units.transport(index, transport), UnitOpen::Opened);
    return transport;
}

TEST(DeviceIdProbe, EachUnitTellsItsOwnIdOrWhyNot)
{
    auto units = makeUnits(
        "count=8,unit2:noanswer=ATI,unit3:busy,unit4:noaccess,unit5:error=ATI,unit6:identity=2,unit7:slow=1000,"
        "unit8:readerror=io");
    const struct {
        IdProbe outcome;
        std::optional<std::string> id;
    } expected[] = {
        {IdProbe::Read, "358811047623914"},    {IdProbe::NoAnswer, std::nullopt}, {IdProbe::Busy, std::nullopt},
        {IdProbe::NoPermission, std::nullopt}, {IdProbe::NoAnswer, std::nullopt}, {IdProbe::Read, "358811047623919"},
        {IdProbe::NoAnswer, std::nullopt},  // answers after the probe has given up
        {IdProbe::NoAnswer, std::nullopt},  // reads fail until the handle counts as lost
    };
    for (size_t k = 0; k < std::size(expected); ++k) {
        auto transport = transportTo(*units, k);
        const DeviceIdAnswer answer = probeDeviceId(*transport, 300);
        EXPECT_EQ(answer.outcome, expected[k].outcome) << "unit " << k + 1;
        EXPECT_EQ(answer.deviceId, expected[k].id) << "unit " << k + 1;
    }
}

TEST(DeviceIdProbe, TheIdIsTheReplysNotTheListings)
{
    // The listing knows every virtual unit's ID; the probe reports only what
    // the unit wrote: an ID set for it, its ID without the closing "OK", and
    // nothing from a reply cut off in its first line ("+INFO:Version:...").
    auto units = makeUnits("count=3,unit1:id=100000000000042,unit2:noack=ATI,unit3:cut=ATI");
    auto first = transportTo(*units, 0);
    EXPECT_EQ(probeDeviceId(*first, 300).deviceId, "100000000000042");
    auto second = transportTo(*units, 1);
    const DeviceIdAnswer unacknowledged = probeDeviceId(*second, 300);
    EXPECT_EQ(unacknowledged.outcome, IdProbe::Read);
    EXPECT_EQ(unacknowledged.deviceId, "358811047623915");
    auto third = transportTo(*units, 2);
    const DeviceIdAnswer cut = probeDeviceId(*third, 300);
    EXPECT_EQ(cut.outcome, IdProbe::NoAnswer);
    EXPECT_EQ(cut.deviceId, std::nullopt);
}

TEST(DeviceIdProbe, LeavesTheUnitClosedForTheNextOpen)
{
    auto units = makeUnits("count=1");
    auto transport = transportTo(*units, 0);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(probeDeviceId(*transport).outcome, IdProbe::Read) << "round " << round;
    EXPECT_EQ(transport->checkOpen(transport->enumerate().at(0)), OpenCheck::Openable);
}

TEST(DeviceIdProbe, AnUnpluggedUnitIsNotThere)
{
    auto units = makeUnits("count=2");
    auto transport = transportTo(*units, 1);
    units->unit(1).unplug();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(probeDeviceId(*transport, 300).outcome, IdProbe::NoUnit);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "nothing to wait for";
}

TEST(DeviceIdProbe, APinnedBusTransportAsksThePinnedUnit)
{
    auto units = makeUnits("count=3");
    PinnedTransport pinned(units->busTransport());
    const auto present = units->present();
    pinned.pin(present.at(2).device);
    EXPECT_EQ(probeDeviceId(pinned).deviceId, "358811047623916");
    pinned.pin(present.at(1).device);
    EXPECT_EQ(probeDeviceId(pinned).deviceId, "358811047623915");
}

}  // namespace
}  // namespace tarvolink::link

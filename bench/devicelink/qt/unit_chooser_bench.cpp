// What one listing of the unit chooser costs the GUI thread: the virtual
// units' listing, the decision and the drop-down, with N units on the bus
// and the first one open by a running link.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/common/bench_app.h"
#include "devicelink/core/pinned_transport.h"
#include "devicelink/qt/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/unit_chooser.h"
#include "devicelink/virtualunit/virtual_units.h"

namespace {

using namespace tarvolink::link;

void BM_ChooserListing(benchmark::State& state)
{
    (void)tarvolink::bench::benchApplication();
    std::unique_ptr<VirtualUnits> units;
    std::string error;
    (void)VirtualUnits::fromOptions("count=" + std::to_string(state.range(0)), units, error);
    auto bus = std::make_unique<PinnedTransport>(units->busTransport());
    PinnedTransport& pinned = *bus;
    DeviceLink link(std::move(bus), CommsTiming{20, 300, 50});
    UnitChooser chooser([&units] { return units->present(); }, pinned);
    link.start();
    (void)pumpWaitUntil(5000, [&] { return link.isConnected(); });
    for (auto _ : state)
        chooser.refresh();
    state.counters["units"] = static_cast<double>(chooser.count());
    (void)link.stop();
}
BENCHMARK(BM_ChooserListing)->Arg(3)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

// The console's map: the first paint of a view from a warm tile cache (the
// tiles come from the disk cache, the server is not asked), and a pan or
// zoom repaint with 500 trips and a four-hour trail drawn.
// Goals: first paint under 150 ms, a repaint under 16 ms.

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/common/bench_app.h"
#include "console/qt/map_tab.h"
#include "console/qt/map_widget.h"
#include "console/qt/tile_layer.h"
#include "devicelink/qt/pump_wait.h"
#include "tests/console/qt/tile_server.h"

using namespace tarvolink;
using namespace tarvolink::console;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const map::MapView kView{{58.38, 26.72}, 13, kWidth, kHeight};

bool settled(const TileLayer& layer)
{
    return layer.inFlight() == 0 && layer.queued() == 0;
}

// A map widget on `tiles`, at kView, waited for until every tile has come.
std::unique_ptr<MapWidget> loadedMap(const map::MapTrail& trail, const QString& addressTemplate,
                                     const QString& cacheFolder)
{
    auto widget = std::make_unique<MapWidget>(trail, new TileLayer(addressTemplate, cacheFolder, MapTab::userAgent()));
    widget->resize(kWidth, kHeight);
    widget->setView(kView);
    while (!settled(widget->tiles()))
        link::pumpWait(1);
    return widget;
}

void BM_FirstPaintFromWarmCache(benchmark::State& state)
{
    bench::benchApplication();
    testing::TileServer server;
    QTemporaryDir cache;
    const map::MapTrail trail;
    (void)loadedMap(trail, server.addressTemplate(), cache.path());  // the cache warmed
    const qsizetype asked = server.paths.size();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        const std::unique_ptr<MapWidget> widget = loadedMap(trail, server.addressTemplate(), cache.path());
        widget->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["tiles"] = static_cast<double>(asked);
    state.counters["requests_after_warm"] = static_cast<double>(server.paths.size() - asked);
}
BENCHMARK(BM_FirstPaintFromWarmCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 trips round the view, a four-hour trail (one fix a second) winding
// through it, tiles from a folder.
struct BusyMap {
    QTemporaryDir folder;
    map::MapTrail trail;
    std::unique_ptr<MapWidget> widget;

    BusyMap()
    {
        const int64_t start = 1'700'000'000'000;
        for (int i = 0; i < 4 * 3600; ++i) {
            const double t = i / 600.0;
            map::TrailFix fix;
            fix.timeMs = start + i * 1000LL;
            fix.position = {58.38 + 0.03 * std::sin(t), 26.72 + 0.06 * std::cos(t * 0.7) + i * 1e-6};
            fix.speedKmh = 50;
            trail.add(fix);
        }
        const QString address = "file://" + folder.path() + "/{z}/{x}/{y}.png";
        for (const map::TileSlot& slot : map::tilesCovering(kView).tileSlots) {
            const QString path =
                folder.path() + QString("/%1/%2/%3.png").arg(slot.tile.zoom).arg(slot.tile.x).arg(slot.tile.y);
            QDir().mkpath(QFileInfo(path).path());
            testing::mapLikeTile(slot.tile.zoom, slot.tile.x, slot.tile.y).save(path);
        }
        widget = loadedMap(trail, address, folder.path());
        std::vector<map::TripPoints> trips;
        for (int row = 1; row <= 500; ++row) {
            const double a = row * 0.37;
            trips.push_back({row, map::LatLon{58.38 + 0.04 * std::sin(a), 26.72 + 0.08 * std::cos(a)},
                             map::LatLon{58.38 + 0.04 * std::cos(a * 1.3), 26.72 + 0.08 * std::sin(a * 0.9)}, "Home",
                             "Office"});
        }
        widget->setTrips(std::move(trips));
        widget->setHighlightedRow(250);
    }
};

// range(0): 0 pans by a few pixels to and fro, 1 zooms in and out a level.
void BM_RepaintBusyMap(benchmark::State& state)
{
    bench::benchApplication();
    BusyMap busy;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const bool zoom = state.range(0) == 1;
    int step = 0;
    for (auto _ : state) {
        const int sign = (step++ % 2 == 0) ? 1 : -1;
        if (zoom)
            busy.widget->zoomBy(sign);
        else
            busy.widget->setView(busy.widget->view().panned(6 * sign, 3 * sign));
        busy.widget->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetLabel(zoom ? "zoom" : "pan");
    state.counters["trail_fixes"] = static_cast<double>(busy.trail.size());
}
BENCHMARK(BM_RepaintBusyMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

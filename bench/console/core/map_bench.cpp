// The map's per-frame arithmetic: thinning a four-hour trail (one report a
// second, driving for two hours and standing for two) for drawing at a zoom,
// and the tiles covering a full-screen view. Each iteration is one frame's
// worth; the counters give how many points and tiles the frame draws.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "console/core/map_trail.h"
#include "console/core/web_mercator.h"

namespace {

using namespace tarvolink::console::map;

const MapTrail& fourHourTrail()
{
    static const MapTrail trail = [] {
        MapTrail t;
        constexpr int kSeconds = 4 * 3600;
        for (int s = 0; s < kSeconds; ++s) {
            // A winding road at 50 km/h, then parked with a metre of jitter.
            const double km = std::min(s, 7200) * 50.0 / 3600;
            const double jitter = s > 7200 ? (s % 2) * 0.00001 : 0;
            const double wiggle = 0.002 * ((s / 60) % 2 == 0 ? 1 : -1) * (s % 60) / 60.0;
            t.add(TrailFix{int64_t{s} * 1000, {58.0 + wiggle + jitter, 20.0 + km / 59.0}, 50, {}});
        }
        return t;
    }();
    return trail;
}

void BM_TrailThinned(benchmark::State& state)
{
    const MapTrail& trail = fourHourTrail();
    const auto zoom = static_cast<double>(state.range(0));
    size_t points = 0;
    for (auto _ : state) {
        const std::vector<TrailPoint> thinned = trail.thinned(zoom, 3, 14'400'000);
        points = thinned.size();
        benchmark::DoNotOptimize(thinned.data());
    }
    state.counters["fixes"] = static_cast<double>(trail.size());
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TrailThinned)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_TilesCovering(benchmark::State& state)
{
    const MapView view{{52.52, 13.405}, 12.3, 1920, 1080};
    size_t tiles = 0;
    for (auto _ : state) {
        const TileCover cover = tilesCovering(view);
        tiles = cover.tileSlots.size();
        benchmark::DoNotOptimize(cover.tileSlots.data());
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_TilesCovering)->Unit(benchmark::kMicrosecond);

}  // namespace

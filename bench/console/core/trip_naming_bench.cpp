// Trip records arriving one after another, each followed by the naming pass
// over the whole list: 500 records against 200 named places, as a unit with a
// full trip memory answers "AT+TRIPS". Each iteration is the whole answer.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/core/coord_names.h"
#include "console/core/trip_table.h"

namespace {

using namespace tarvolink::console;

constexpr int kPlaces = 200;
constexpr int kTrips = 500;

std::string coordinate(double lat, double lon)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", lat, lon);
    return text;
}

// 200 places; `band` spreads them in latitude (degrees). A narrow band puts
// every place within reach of every trip point's latitude, the worst case.
struct Fixture {
    std::filesystem::path file;
    CoordNameStore store;
    std::vector<std::string> records;

    Fixture(double band, double namedShare)
        : file(std::filesystem::temp_directory_path() / ("trip_naming_bench_" + std::to_string(::getpid()) + ".txt")),
          store(file)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lat(58.0, 58.0 + band), lon(26.0, 27.5), share(0, 1);
        std::vector<std::string> places;
        {
            std::ofstream out(file);
            for (int i = 0; i < kPlaces; ++i) {
                places.push_back(coordinate(lat(random), lon(random)));
                out << "Place " << i << "," << places.back() << "\n";
            }
        }
        (void)store.reloadNames();
        std::filesystem::remove(file);
        // Trip ends near a named place (about 50 m off) or at a random point.
        const auto point = [&] {
            if (share(random) < namedShare) {
                double a = 0, b = 0;
                (void)parseCoordinate(places[random() % places.size()], a, b);
                return coordinate(a + 0.0004, b);
            }
            return coordinate(lat(random), lon(random));
        };
        for (int i = 0; i < kTrips; ++i)
            records.push_back("+TRIPS," + std::to_string(i) + ",07/12/26,07:42,07:58," + point() + "," + point() +
                              ",3.9,62");
    }
};

void tripRecordsArriving(benchmark::State& state, double band, double namedShare)
{
    Fixture f(band, namedShare);
    int named = 0;
    for (auto _ : state) {
        TripTable table;
        for (const std::string& line : f.records)
            (void)table.applyRecordLine(line, f.store);
        benchmark::DoNotOptimize(table.rowCount());
        named = 0;
        for (int r = 1; r < table.rowCount(); ++r)
            named += !isCoordinate(table.cell(r, kColStartPlace)) + !isCoordinate(table.cell(r, kColEndPlace));
    }
    state.counters["rows"] = kTrips;
    state.counters["named_cells"] = named;
    state.SetLabel("500 records, 200 places");
}

void nameAllRowsAfterAChange(benchmark::State& state)
{
    Fixture f(0.01, 0.5);
    TripTable table;
    for (const std::string& line : f.records)
        (void)table.applyRecordLine(line, f.store);
    for (auto _ : state) {
        table.nameAllRows(f.store);
        benchmark::DoNotOptimize(table.cell(1, kColStartPlace));
    }
    state.SetLabel("500 rows, 200 places");
}

}  // namespace

// Places over half a degree of latitude, half the trip ends at a named place.
BENCHMARK_CAPTURE(tripRecordsArriving, spread_half_named, 0.5, 0.5)->Unit(benchmark::kMillisecond);
// No trip end near any place: every row stays a coordinate and is looked up.
BENCHMARK_CAPTURE(tripRecordsArriving, spread_none_named, 0.5, 0.0)->Unit(benchmark::kMillisecond);
// All places within 0.01 degree of latitude of every point: no cheap skip.
BENCHMARK_CAPTURE(tripRecordsArriving, one_band_none_named, 0.01, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK(nameAllRowsAfterAChange)->Unit(benchmark::kMillisecond);

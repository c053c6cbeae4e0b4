// Reads a coords.txt file's bytes as the place names store does, looks every
// place up, and (for small files) runs a rename and a removal on a real copy
// of the file, checking that no other place is lost or changed.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "console/core/coord_names.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::console;

const std::filesystem::path& scratchFile()
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_coords_file_" + std::to_string(::getpid()) + ".txt");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<NamedPlace> places = CoordNameStore::parseNames(text);
    for (const NamedPlace& p : places) {
        CHECK(p.name.find(',') == std::string::npos);
        CHECK(p.coordinate.find_first_of("\r\n") == std::string::npos);
        CHECK(std::count(p.coordinate.begin(), p.coordinate.end(), ',') >= 1);
    }
    if (size > 4096)
        return 0;

    const auto& file = scratchFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));
    CoordNameStore store(file);
    CHECK(store.reloadNames() == StoreOutcome::Done);
    CHECK(store.names().size() == places.size());
    for (const NamedPlace& p : store.names()) {
        const std::string found = store.lookupName(p.coordinate);
        // A place is found at its own coordinate unless it lies nowhere (NaN).
        if (std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= 90)
            CHECK(!isCoordinate(found) || found == p.coordinate);
    }
    if (places.empty())
        return 0;

    // Renaming the first place keeps every other record, in order.
    const std::string first = places.front().name;
    const StoreOutcome renamed = store.renameName(first, "Renamed place");
    if (renamed == StoreOutcome::Done) {
        CHECK(store.reloadNames() == StoreOutcome::Done);
        CHECK(store.names().size() == places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            CHECK(store.names()[i].coordinate == places[i].coordinate);
            if (!sameName(places[i].name, first))
                CHECK(store.names()[i].name == places[i].name);
        }
        CHECK(store.renameName("Renamed place", "") == StoreOutcome::Done);
        CHECK(store.reloadNames() == StoreOutcome::Done);
        CHECK(!store.nameExists("Renamed place"));
    } else {
        // Only names the user could not type fail: empty ones, or ones a
        // reader cannot find again.
        CHECK(renamed == StoreOutcome::Missing);
    }
    CHECK(store.addName("Added", "1,2") == StoreOutcome::Done || store.nameExists("Added"));
    std::filesystem::remove(file);
    return 0;
}

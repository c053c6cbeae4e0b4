#include "console/core/coord_names.h"

namespace tarvolink::console {

bool isCoordinate(std::string_view text) noexcept { return text.find(',') != std::string_view::npos; }
bool parseCoordinate(std::string_view, double&, double&) noexcept { return false; }
double distanceKm(std::string_view, std::string_view) noexcept { return 0; }
bool sameName(std::string_view a, std::string_view b) { return a == b; }

CoordNameStore::CoordNameStore(std::filesystem::path file) : file_(std::move(file)) {}
StoreOutcome CoordNameStore::open() { return StoreOutcome::Done; }
StoreOutcome CoordNameStore::reloadNames() { return StoreOutcome::Missing; }
bool CoordNameStore::nameExists(std::string_view) const { return false; }
StoreOutcome CoordNameStore::addName(std::string_view, std::string_view) { return StoreOutcome::WriteFailed; }
StoreOutcome CoordNameStore::renameName(std::string_view, std::string_view) { return StoreOutcome::Missing; }
std::string CoordNameStore::lookupName(std::string_view coordinate) const { return std::string(coordinate); }
std::vector<NamedPlace> CoordNameStore::parseNames(std::string_view) { return {}; }

}  // namespace tarvolink::console

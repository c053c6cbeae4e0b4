#pragma once
// The place names store: the user's names for coordinates, kept in a small
// text file ("name,latitude,longitude" a line, UTF-8) and in memory for the
// lookups. A coordinate is named by the first place in file order that lies
// within 0.2 km of it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::console {

// True when `text` holds a comma (so it is a coordinate, not a name).
bool isCoordinate(std::string_view text) noexcept;

// "lat,lon" in decimal degrees, each read as readDecimal does. False (and the
// outputs untouched) without a comma.
[[nodiscard]] bool parseCoordinate(std::string_view text, double& latitude, double& longitude) noexcept;

// Great-circle distance in km by the spherical law of cosines; 0 for texts
// without a comma (read as 0,0).
double distanceKm(std::string_view a, std::string_view b) noexcept;

// Upper-case folding used to compare names: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters; other bytes compare as they are.
bool sameName(std::string_view a, std::string_view b);

inline constexpr double kNameRadiusKm = 0.2;

struct NamedPlace {
    std::string name;
    std::string coordinate;  // "lat,lon" as it stood in the file
    // Pre-computed for the lookups.
    double latitude = 0, longitude = 0;
    double sinLat = 0, cosLat = 0, lonRad = 0;
};

enum class StoreOutcome {
    Done,               // changed (or, for reload/open, read)
    Missing,            // reload: the file does not exist; rename: no such name
    Exists,             // add: the name is taken (in any letter case)
    InvalidName,        // add/rename: empty, or holds a comma, double quote, CR, LF or NUL
    InvalidCoordinate,  // add: not "lat,lon" with one comma and no line break
    WriteFailed,        // the file could not be written; nothing was changed, see lastError()
};

class CoordNameStore {
public:
    // `file` is the full path of coords.txt; the caller picks the folder.
    explicit CoordNameStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // Creates the folder and an empty file when the file does not exist.
    [[nodiscard]] StoreOutcome open();

    // Reads the file into memory. Missing: the list stays as it was. A file
    // that cannot be read reads as empty (Done, with lastError() saying why).
    [[nodiscard]] StoreOutcome reloadNames();

    // Looks in the file itself, as the names may have changed since the last
    // reload.
    bool nameExists(std::string_view name) const;

    // Appends "name,coordinate". The whole file is written anew next to the
    // old one and then put in its place, so a failed write loses nothing.
    // Does not reload.
    [[nodiscard]] StoreOutcome addName(std::string_view name, std::string_view coordinate);

    // Renames every place called `oldName` (any letter case); an empty
    // `newName` removes them. Lines that are no place are dropped. Does not
    // reload.
    [[nodiscard]] StoreOutcome renameName(std::string_view oldName, std::string_view newName);

    // The name of the first place within 0.2 km of `coordinate`, or the text
    // unchanged (also for a text that is no coordinate). Memory only.
    std::string lookupName(std::string_view coordinate) const;

    const std::vector<NamedPlace>& names() const { return names_; }
    // Counts the changes of the in-memory list, so callers can cache lookups.
    uint64_t generation() const { return generation_; }
    // A one-line message for the last outcome other than Done (also set when
    // a reload met a file it could not read).
    const std::string& lastError() const { return lastError_; }

    // Reads a whole file's text into places, skipping every line that is not
    // "name,lat,lon" (exactly two commas). Exposed for tests and fuzzing.
    static std::vector<NamedPlace> parseNames(std::string_view text);

private:
    std::filesystem::path file_;
    std::vector<NamedPlace> names_;
    uint64_t generation_ = 0;
    mutable std::string lastError_;
};

}  // namespace tarvolink::console

/*
 * Keeps the user's place names for coordinates in a text file of "name,lat,lon" lines and tells
 * which name a coordinate carries. reloadNames parses the file into names_, with sines, cosines
 * and radians worked out once, and lookupName scans that list, culling by latitude before it
 * computes any spherical distance. nameExists, addName and renameName work on the file itself, not
 * on names_. addName and renameName write the whole file anew through replaceFileContents, so a
 * change shows in lookups only after the next reload. Names compare through a case fold over
 * decoded UTF-8, and lines that are not valid UTF-8 are read as the Windows code page.
 */
#include "console/core/coord_names.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <system_error>

#include "console/core/decimal.h"
#include "console/core/safe_file.h"
#include "console/core/utf8.h"
#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

namespace fs = std::filesystem;
using link::replyField;

namespace {

// Degrees to radians as the distance rule has it (pi/180 to nine digits), and
// radians to km through nautical and statute miles.
constexpr double kRadPerDegree = 0.0174532925239284;
constexpr double kNauticalMilesPerRadian = 3437.7387;
constexpr double kMilesPerNauticalMile = 1.150779;
constexpr double kKmPerMile = 1.6;

// Points further apart in latitude than this are more than 1 km apart, far
// beyond the naming radius: the lookup skips them without trigonometry.
constexpr double kLatitudeCullDegrees = 0.01;

// Angle from the spherical law of cosines: x is the cosine of the central angle, and pi/2 +
// atan(-x/sqrt(1-x²)) is its arccosine. One radian gives 3437.7387 × 1.150779 × 1.6 ≈ 6329.7 km,
// so the 0.2 km naming radius is about 3.2e-5 rad.
double kmBetween(double sinLat1, double cosLat1, double lonRad1, double sinLat2, double cosLat2, double lonRad2)
{
    const double x = sinLat1 * sinLat2 + cosLat1 * cosLat2 * std::cos(lonRad1 - lonRad2);
    double angle;
    // Rounding can push x to or past ±1, where the square root below would be zero or of a
    // negative number; those ends are set to 0 and pi directly.
    if (x >= 1)
        angle = 0;
    else if (x <= -1)
        angle = std::numbers::pi;
    else
        angle = 2 * std::atan(1.0) + std::atan(-x / std::sqrt(1 - x * x));
    double km = angle * kNauticalMilesPerRadian;
    km *= kMilesPerNauticalMile;
    km *= kKmPerMile;
    return km;
}

struct Point {
    double latitude = 0, longitude = 0;
    double sinLat = 0, cosLat = 0, lonRad = 0;
};

Point pointOf(double latitude, double longitude)
{
    const double lat = latitude * kRadPerDegree;
    return {latitude, longitude, std::sin(lat), std::cos(lat), longitude * kRadPerDegree};
}

// Text that parseCoordinate rejects (no comma) keeps the zero defaults and becomes the point 0,0;
// parts readDecimal cannot read also come out as 0.
Point pointOf(std::string_view text)
{
    double latitude = 0, longitude = 0;
    (void)parseCoordinate(text, latitude, longitude);
    return pointOf(latitude, longitude);
}

// ---- names without letter case -------------------------------------------

char32_t upper(char32_t c)
{
    // ASCII lower case lies 0x20 above upper case.
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c < 0xB5)
        return c;
    if (c == 0xB5)
        return 0x39C;  // micro sign
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower; the parity flips after U+0138.
        if (c == 0x131)
            return 'I';
        if (c == 0x17F)
            return 'S';
        // In these runs upper case is the even code and lower case the odd one, so clearing the
        // low bit folds: 0x101 becomes 0x100.
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            return c & ~char32_t{1};
        // Past the parity flip upper case is odd, so an even code steps down one (0x13A becomes
        // 0x139) and odd codes are already upper case.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1U) ? c : c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3;  // final sigma
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

// ---- the file ------------------------------------------------------------

// Windows-1252 for the bytes 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A line as UTF-8: lines of an older file written in the Windows code page
// are converted, so their names survive (and are written back as UTF-8).
std::string decodeLine(std::string_view line)
{
    // Valid UTF-8 passes unchanged; otherwise every byte is taken as one character of the code
    // page, so one stray byte converts the whole line, and ASCII bytes keep their value.
    if (isValidUtf8(line))
        return std::string(line);
    std::string out;
    out.reserve(line.size() * 2);
    for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80-0x9F go through the table; every other byte is its own code point, encoded
        // anew as UTF-8.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? char32_t{kCp1252High[b - 0x80]} : char32_t{b});
    }
    return out;
}

// Splits a whole file into lines ending at CR or LF; a last line without an
// end counts. Empty lines come out too (they are no records).
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn)
{
    // A CR LF pair ends one line and then yields an empty one between CR and LF, which isRecord
    // rejects: "a,1,2\r\nb,3,4" gives "a,1,2", "" and "b,3,4".
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            fn(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        fn(text.substr(start));
}

// A record holds exactly two commas before its end (CR, LF or NUL).
bool isRecord(std::string_view line)
{
    // Counting stops at a NUL, so commas after it do not count; a name holding a comma gives three
    // and the line is skipped.
    int commas = 0;
    for (char c : line) {
        if (c == '\0')
            break;
        commas += c == ',';
    }
    return commas == 2;
}

struct Record {
    std::string name;
    std::string coordinate;
};

// Only called on lines that isRecord accepted. The coordinate is rebuilt from the second and third
// fields with one comma between them, so it always holds a comma and parseCoordinate on it
// succeeds.
Record recordOf(std::string_view line)
{
    const std::string decoded = decodeLine(line);
    Record r;
    r.name = std::string(replyField(decoded, 0));
    r.coordinate = std::string(replyField(decoded, 1));
    r.coordinate += ',';
    r.coordinate += replyField(decoded, 2);
    return r;
}

enum class ReadResult { Read, Missing, Unreadable };

// text is cleared first, so any outcome other than Read leaves it empty. Missing sets no error;
// Unreadable covers an existence check that failed itself, a file that would not open, and a read
// that set badbit.
ReadResult readWhole(const fs::path& file, std::string& text, std::string& error)
{
    text.clear();
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        if (ec) {
            error = "cannot look at " + file.string() + ": " + ec.message();
            return ReadResult::Unreadable;
        }
        return ReadResult::Missing;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return ReadResult::Unreadable;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return ReadResult::Unreadable;
    }
    return ReadResult::Read;
}

// Each rejected character would break the stored line: a comma changes the count isRecord checks,
// CR and LF split the line, and NUL cuts the count short.
bool nameIsUsable(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c == ',' || c == '"' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

}  // namespace

bool isCoordinate(std::string_view text) noexcept
{
    return text.find(',') != std::string_view::npos;
}

bool parseCoordinate(std::string_view text, double& latitude, double& longitude) noexcept
{
    // Splits at the first comma; the longitude part keeps any later commas, and readDecimal takes
    // only its leading number, so "1,2,3" gives 1 and 2.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    latitude = readDecimal(text.substr(0, comma));
    longitude = readDecimal(text.substr(comma + 1));
    return true;
}

double distanceKm(std::string_view a, std::string_view b) noexcept
{
    const Point p = pointOf(a);
    const Point q = pointOf(b);
    return kmBetween(p.sinLat, p.cosLat, p.lonRad, q.sinLat, q.cosLat, q.lonRad);
}

bool sameName(std::string_view a, std::string_view b)
{
    // Each pass decodes one character from each side at its own index and compares them folded, so
    // characters of different byte lengths can still match. The names are equal only when both run
    // out together: "Home" and "HOME" match, "Home" and "Homes" do not.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (upper(decodeUtf8(a, i)) != upper(decodeUtf8(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

CoordNameStore::CoordNameStore(fs::path file) : file_(std::move(file)) {}

std::vector<NamedPlace> CoordNameStore::parseNames(std::string_view text)
{
    std::vector<NamedPlace> places;
    forEachLine(text, [&](std::string_view line) {
        if (!isRecord(line))
            return;
        Record r = recordOf(line);
        NamedPlace place;
        (void)parseCoordinate(r.coordinate, place.latitude, place.longitude);
        const Point p = pointOf(place.latitude, place.longitude);
        place.sinLat = p.sinLat;
        place.cosLat = p.cosLat;
        place.lonRad = p.lonRad;
        place.name = std::move(r.name);
        place.coordinate = std::move(r.coordinate);
        places.push_back(std::move(place));
    });
    return places;
}

StoreOutcome CoordNameStore::open()
{
    std::error_code ec;
    // An existing file is left as it is and not read; a failed existence check sets ec and falls
    // through to the creating steps.
    if (fs::exists(file_, ec))
        return StoreOutcome::Done;
    if (file_.has_parent_path())
        fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        lastError_ = "cannot create the folder " + file_.parent_path().string() + ": " + ec.message();
        return StoreOutcome::WriteFailed;
    }
    if (!replaceFileContents(file_, {}, lastError_))
        return StoreOutcome::WriteFailed;
    return StoreOutcome::Done;
}

StoreOutcome CoordNameStore::reloadNames()
{
    lastError_.clear();
    std::string text;
    switch (readWhole(file_, text, lastError_)) {
    // A missing file keeps names_ and generation_ as they were, so the earlier list still serves
    // lookups.
    case ReadResult::Missing:
        lastError_ = file_.string() + " does not exist";
        return StoreOutcome::Missing;
    case ReadResult::Unreadable:
        // Read as an empty file; lastError_ says why.
        names_.clear();
        ++generation_;
        return StoreOutcome::Done;
    case ReadResult::Read:
        break;
    }
    // Even an unchanged file replaces the list and bumps generation_, so every successful read
    // invalidates callers' caches.
    names_ = parseNames(text);
    ++generation_;
    return StoreOutcome::Done;
}

bool CoordNameStore::nameExists(std::string_view name) const
{
    std::string text;
    // Any failure to read counts as no such name; only an unreadable file writes lastError_, which
    // is mutable so this const method can set it.
    if (readWhole(file_, text, lastError_) != ReadResult::Read)
        return false;
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        // Once a match is found, later lines are neither decoded nor compared.
        if (!found && isRecord(line))
            found = sameName(recordOf(line).name, name);
    });
    return found;
}

StoreOutcome CoordNameStore::addName(std::string_view name, std::string_view coordinate)
{
    // The checks run in this order: name, then coordinate, then the duplicate check that reads the
    // file. The first check that fails decides the outcome.
    if (!nameIsUsable(name)) {
        lastError_ = "A place name may not be empty or contain a comma, a double quote or a line break.";
        return StoreOutcome::InvalidName;
    }
    // A coordinate must hold exactly one comma, so the stored line holds exactly two and isRecord
    // accepts it: "1.5,2.5" passes, "1,2,3" and "1.5" do not. Its numbers are not checked.
    const size_t comma = coordinate.find(',');
    if (comma == std::string_view::npos || coordinate.find(',', comma + 1) != std::string_view::npos ||
        coordinate.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        lastError_ = std::string(1, '"');
        // The quoted text is capped at 80 bytes to keep the message one short line.
        lastError_ += coordinate.substr(0, 80);
        lastError_ += "\" is no coordinate";
        return StoreOutcome::InvalidCoordinate;
    }
    if (nameExists(name)) {
        lastError_ = "Name already Exists!";
        return StoreOutcome::Exists;
    }
    // The old text stays byte for byte (lines that are no records too); the
    // new line follows on a line of its own.
    std::string text;
    // A missing file reads as empty text, so the first add creates it.
    if (readWhole(file_, text, lastError_) == ReadResult::Unreadable)
        return StoreOutcome::WriteFailed;
    // Example: "Home,1,2" without a line end becomes "Home,1,2\nWork,3,4\n" when Work is added at
    // 3,4.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        text += '\n';
    text += name;
    text += ',';
    text += coordinate;
    text += '\n';
    std::error_code ec;
    // A failure here is not reported; replaceFileContents reports any failure to write.
    if (file_.has_parent_path())
        fs::create_directories(file_.parent_path(), ec);
    if (!replaceFileContents(file_, text, lastError_))
        return StoreOutcome::WriteFailed;
    return StoreOutcome::Done;
}

StoreOutcome CoordNameStore::renameName(std::string_view oldName, std::string_view newName)
{
    // An empty newName passes here because it means removal; any other name meets the same rules
    // as in addName.
    if (!newName.empty() && !nameIsUsable(newName)) {
        lastError_ = "A place name may not contain a comma, a double quote or a line break.";
        return StoreOutcome::InvalidName;
    }
    std::string text;
    switch (readWhole(file_, text, lastError_)) {
    case ReadResult::Missing:
        lastError_ = "no place is called " + std::string(oldName);
        return StoreOutcome::Missing;
    case ReadResult::Unreadable:
        return StoreOutcome::WriteFailed;
    case ReadResult::Read:
        break;
    }
    bool found = false;
    std::string rewritten;
    rewritten.reserve(text.size());
    // Each kept record is written with a single LF, so CR and CR LF endings become LF and lines
    // that are no records vanish in the rewrite.
    forEachLine(text, [&](std::string_view line) {
        if (!isRecord(line))
            return;
        // Records are copied as they stand (as UTF-8), so a rewrite never
        // changes a place it does not rename.
        const std::string decoded = decodeLine(line);
        // Every matching record is renamed or dropped, not only the first.
        if (sameName(replyField(decoded, 0), oldName)) {
            found = true;
            if (newName.empty())
                return;
            rewritten += newName;
            // decoded holds a comma because isRecord passed, so find never returns npos. The name
            // is replaced and the ",lat,lon" tail kept: "home,1,2" renamed to Work gives
            // "Work,1,2".
            rewritten += std::string_view(decoded).substr(decoded.find(','));
        } else {
            rewritten += decoded;
        }
        rewritten += '\n';
    });
    // Nothing matched, so the file is left unwritten.
    if (!found) {
        lastError_ = "no place is called " + std::string(oldName);
        return StoreOutcome::Missing;
    }
    if (!replaceFileContents(file_, rewritten, lastError_))
        return StoreOutcome::WriteFailed;
    return StoreOutcome::Done;
}

std::string CoordNameStore::lookupName(std::string_view coordinate) const
{
    // Text without a comma is taken as a name already and handed back.
    if (!isCoordinate(coordinate))
        return std::string(coordinate);
    const Point p = pointOf(coordinate);
    for (const NamedPlace& place : names_) {
        // 0.01 degree of latitude is about 0.01 × 0.01745 × 6329.7 ≈ 1.1 km, far past the 0.2 km
        // radius, so the cull cannot drop a place that the distance test would accept. Longitude
        // is not culled.
        if (std::fabs(p.latitude - place.latitude) > kLatitudeCullDegrees)
            continue;
        // Returns the first place in names_ order within the radius, not the nearest: for two
        // places 0.1 and 0.05 km away, whichever was read first wins.
        if (kmBetween(p.sinLat, p.cosLat, p.lonRad, place.sinLat, place.cosLat, place.lonRad) < kNameRadiusKm)
            return place.name;
    }
    return std::string(coordinate);
}

}  // namespace tarvolink::console

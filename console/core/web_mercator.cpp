/*
 * Web Mercator maths for the map view: parsing positions, projecting between latitude/longitude
 * and world pixels at a zoom, and choosing the tiles, scale bar and fitted view for a MapView.
 * project and unproject are inverses at a given zoom, and the view functions go through them. The
 * world spans worldSize(zoom) pixels across; longitudes wrap around that width, while latitudes
 * are clamped to kMaxLatitude. A MapView keeps its centre as a position, so panning and zooming
 * work by mapping view pixels back to positions. checkTileTemplate checks tile address templates
 * and tileAddress fills them, and both share the placeholder and subdomain parsing.
 */
#include "console/core/web_mercator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "console/core/decimal.h"

namespace tarvolink::console::map {

namespace {

constexpr double kEarthRadiusMetres = 6378137.0;  // the WGS84 semi-major axis, as EPSG:3857 takes it
constexpr double kDegree = std::numbers::pi / 180.0;

// The result lies in [0, modulus) for a positive modulus, so floorMod(-10, 360) is 350.
double floorMod(double value, double modulus) noexcept
{
    const double r = std::fmod(value, modulus);
    return r < 0 ? r + modulus : r;
}

// The subdomains of a comma-separated list, blanks trimmed, empty items left out.
std::vector<std::string_view> subdomainList(std::string_view list)
{
    std::vector<std::string_view> items;
    while (!list.empty()) {
        // npos becomes the list's size, so the last item runs to the end.
        const size_t comma = std::min(list.find(','), list.size());
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.remove_suffix(1);
        if (!item.empty())
            items.push_back(item);
        // The min keeps comma + 1 from passing the end on the last item.
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return items;
}

// The letter of the placeholder {z}, {x}, {y} or {s} starting at `at`; 0 for
// anything else.
char placeholderAt(std::string_view text, size_t at) noexcept
{
    // Needs three characters: '{', a letter and '}'.
    if (at + 3 > text.size() || text[at] != '{' || text[at + 2] != '}')
        return 0;
    const char letter = text[at + 1];
    return std::string_view("zxys").find(letter) != std::string_view::npos ? letter : 0;
}

}  // namespace

std::optional<LatLon> positionOf(std::string_view latitude, std::string_view longitude) noexcept
{
    // Either part empty means no position; readDecimal is never given empty text.
    if (latitude.empty() || longitude.empty())
        return std::nullopt;
    const LatLon p{readDecimal(latitude), readDecimal(longitude)};
    // Values that are not finite, or lie beyond ±90 latitude or ±180 longitude, give no position.
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > 90 ||
        std::fabs(p.longitude) > 180)
        return std::nullopt;
    return p;
}

std::optional<LatLon> positionOf(std::string_view latLon) noexcept
{
    // Splits at the first comma, so "lat,lon" text fits.
    const size_t comma = latLon.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    return positionOf(latLon.substr(0, comma), latLon.substr(comma + 1));
}

double worldSize(double zoom) noexcept
{
    // One tile across at zoom 0, doubling with each zoom step.
    return kTileSize * std::exp2(zoom);
}

double clampLatitude(double latitude) noexcept
{
    return std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
}

double wrapLongitude(double longitude) noexcept
{
    // Example: -190 gives floorMod(-10, 360) - 180 = 170, and 180 itself wraps to -180.
    return floorMod(longitude + 180.0, 360.0) - 180.0;
}

WorldPoint project(LatLon position, double zoom) noexcept
{
    const double size = worldSize(zoom);
    // Clamping first keeps the logarithm finite, because at ±90 the ratio below would be 0 or
    // infinite.
    const double sinLat = std::sin(clampLatitude(position.latitude) * kDegree);
    const double x = (position.longitude + 180.0) / 360.0 * size;
    // The equator maps to half the height, with north at smaller y. Longitude is not wrapped here,
    // so x can fall outside the world width.
    const double y = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

LatLon unproject(WorldPoint point, double zoom) noexcept
{
    const double size = worldSize(zoom);
    // y is clamped to the world, while x is wrapped through wrapLongitude instead.
    const double y = std::clamp(point.y, 0.0, size);
    const double n = std::numbers::pi * (1 - 2 * y / size);
    return {clampLatitude(std::atan(std::sinh(n)) / kDegree), wrapLongitude(point.x / size * 360.0 - 180.0)};
}

TileIndex tileAt(WorldPoint point, int zoom) noexcept
{
    const double tiles = std::exp2(zoom);
    const double column = floorMod(std::floor(point.x / kTileSize), tiles);
    const double row = std::clamp(std::floor(point.y / kTileSize), 0.0, tiles - 1);
    return {static_cast<int>(column), static_cast<int>(row), zoom};
}

ViewPoint MapView::toView(LatLon position) const noexcept
{
    const double size = worldSize(zoom);
    const WorldPoint c = project(centre, zoom);
    const WorldPoint p = project(position, zoom);
    // Takes the shortest way round: dx lands in [-size/2, size/2), so a position across the
    // antimeridian draws beside the centre and not a world away.
    const double dx = floorMod(p.x - c.x + size / 2, size) - size / 2;
    return {width / 2.0 + dx, height / 2.0 + (p.y - c.y)};
}

LatLon MapView::fromView(double x, double y) const noexcept
{
    const WorldPoint c = project(centre, zoom);
    // Offsets from the view's middle are added in world pixels at the view's zoom.
    return unproject({c.x + x - width / 2.0, c.y + y - height / 2.0}, zoom);
}

MapView MapView::panned(double dx, double dy) const noexcept
{
    MapView moved = *this;
    // The new centre is the position that sat dx, dy short of the middle, so the content moves by
    // dx, dy.
    moved.centre = fromView(width / 2.0 - dx, height / 2.0 - dy);
    return moved;
}

MapView MapView::zoomedAbout(double x, double y, double newZoom, double minZoom, double maxZoom) const noexcept
{
    // The position under (x, y) before the zoom stays under (x, y) after it.
    const LatLon pointed = fromView(x, y);
    MapView zoomed = *this;
    zoomed.zoom = std::clamp(newZoom, minZoom, maxZoom);
    const WorldPoint p = project(pointed, zoomed.zoom);
    zoomed.centre = unproject({p.x - (x - width / 2.0), p.y - (y - height / 2.0)}, zoomed.zoom);
    return zoomed;
}

TileCover tilesCovering(const MapView& view, int maxTileZoom)
{
    TileCover cover;
    // Tiles exist only at whole zooms. View zoom 3.4 uses zoom-3 tiles drawn at 2^0.4, about 1.32
    // times their size.
    cover.zoom = std::clamp(static_cast<int>(std::lround(view.zoom)), 0, std::max(0, maxTileZoom));
    const double scale = std::exp2(view.zoom - cover.zoom);
    cover.tilePixels = kTileSize * scale;
    if (view.width <= 0 || view.height <= 0 || !std::isfinite(scale))
        return cover;
    // The view's edges in world pixels at the tiles' zoom.
    const WorldPoint c = project(view.centre, cover.zoom);
    const double left = c.x - view.width / 2.0 / scale;
    const double top = c.y - view.height / 2.0 / scale;
    const double right = left + view.width / scale;
    const double bottom = top + view.height / scale;
    const int tiles = 1 << cover.zoom;
    // Columns are not clamped: they may be negative or past the last tile and are wrapped below,
    // so the world repeats sideways. Rows are clamped, which leaves blank space above and below.
    const auto firstColumn = static_cast<int64_t>(std::floor(left / kTileSize));
    const auto lastColumn = static_cast<int64_t>(std::ceil(right / kTileSize)) - 1;
    const auto firstRow = std::max<int64_t>(0, static_cast<int64_t>(std::floor(top / kTileSize)));
    const auto lastRow = std::min<int64_t>(tiles - 1, static_cast<int64_t>(std::ceil(bottom / kTileSize)) - 1);
    for (int64_t row = firstRow; row <= lastRow; ++row)
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            // This wrap stays non-negative for negative columns: column -1 with 8 tiles gives 7.
            const auto x = static_cast<int>(((column % tiles) + tiles) % tiles);
            // A slot's offset is its tile's world position minus the view's top-left corner,
            // scaled to view pixels.
            cover.tileSlots.push_back({{x, static_cast<int>(row), cover.zoom},
                                       (static_cast<double>(column) * kTileSize - left) * scale,
                                       (static_cast<double>(row) * kTileSize - top) * scale});
        }
    return cover;
}

double metresPerPixel(double latitude, double zoom) noexcept
{
    // The ground length of one pixel: the equator's circumference times cos(latitude), divided by
    // the world's width in pixels.
    return 2 * std::numbers::pi * kEarthRadiusMetres * std::cos(clampLatitude(latitude) * kDegree) / worldSize(zoom);
}

std::optional<ScaleBar> scaleBar(double metresPerPixel, double maxPixels)
{
    // Written with ! so that NaN inputs are refused as well.
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel) || !(maxPixels > 0))
        return std::nullopt;
    const double longest = metresPerPixel * maxPixels;
    // Below one metre the 1, 2, 5 series has no length to show.
    if (longest < 1)
        return std::nullopt;
    // One decade above the estimate, so rounding in log10 cannot skip a length.
    double decade = std::pow(10.0, std::floor(std::log10(longest)) + 1);
    // Tries steps 5, 2 and 1 in each decade, largest first, and the first length that fits wins.
    // Example: 10 m per pixel and 100 pixels give 1000 m; everything from 50 km down to 2 km is
    // too long, and 1 km is exactly 100 pixels.
    for (; decade >= 1; decade /= 10)
        for (const double step : {5.0, 2.0, 1.0}) {
            const double metres = step * decade;
            const double pixels = metres / metresPerPixel;
            // The small tolerance lets a length that fits exactly survive rounding.
            if (pixels > maxPixels * (1 + 1e-12))
                continue;
            const bool km = metres >= 1000;
            // From 1000 m up, the label is in whole kilometres.
            const std::string number = std::to_string(std::llround(km ? metres / 1000 : metres));
            return ScaleBar{metres, pixels, number + (km ? " km" : " m")};
        }
    return std::nullopt;
}

std::optional<MapFit> fitPoints(const std::vector<LatLon>& points, int width, int height, int margin, int minZoom,
                                int maxZoom)
{
    if (points.empty())
        return std::nullopt;
    std::vector<double> xs;
    double top = kTileSize, bottom = 0;
    for (const LatLon& p : points) {
        // Projecting at zoom 0 makes x span one tile's width, and wrapping the longitude puts
        // every x inside it.
        const WorldPoint w = project({p.latitude, wrapLongitude(p.longitude)}, 0);
        xs.push_back(w.x);
        top = std::min(top, w.y);
        bottom = std::max(bottom, w.y);
    }
    std::sort(xs.begin(), xs.end());
    // The box runs east from the point after the widest empty stretch of
    // longitude (which may be the one across the antimeridian).
    double west = xs.front();
    double span = xs.back() - xs.front();
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        // This is the width of a box running from point i + 1 east across the antimeridian to
        // point i, and the narrowest box wins over the plain range. Points at longitudes 170 and
        // -170 give 20 degrees across instead of 340.
        const double spanAcross = xs[i] + kTileSize - xs[i + 1];
        if (spanAcross < span) {
            span = spanAcross;
            west = xs[i + 1];
        }
    }
    // Without room for the margins every fit fails, unless the box has zero size (all points the
    // same).
    const double room = std::min(width, height) > 2 * margin ? 1 : 0;
    const double roomX = room * (width - 2 * margin);
    const double roomY = room * (height - 2 * margin);
    int zoom = minZoom;
    // Counts down from maxZoom and takes the first zoom where both width and height fit; if none
    // above minZoom fits, minZoom stays.
    for (int z = maxZoom; z > minZoom; --z) {
        const double k = std::exp2(z);
        if (span * k <= roomX && (bottom - top) * k <= roomY) {
            zoom = z;
            break;
        }
    }
    // The centre's x may pass the world's edge; unproject wraps its longitude.
    return MapFit{zoom, unproject({west + span / 2, (top + bottom) / 2}, 0)};
}

TemplateCheck checkTileTemplate(std::string_view addressTemplate, std::string_view subdomains)
{
    if (addressTemplate.empty())
        return TemplateCheck::Empty;
    const size_t schemeEnd = addressTemplate.find("://");
    std::string scheme;
    // Without "://" the scheme is empty and is therefore refused.
    for (char c : addressTemplate.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return TemplateCheck::NoScheme;
    std::string found;
    // Every '{' must open one of the four placeholders. Checks run in this order: empty, scheme,
    // unknown placeholder, z, x, y, subdomains, and the first failure is returned.
    for (size_t at = addressTemplate.find('{'); at != std::string_view::npos; at = addressTemplate.find('{', at + 1)) {
        const char placeholder = placeholderAt(addressTemplate, at);
        if (placeholder == 0)
            return TemplateCheck::UnknownPlaceholder;
        found += placeholder;
    }
    if (found.find('z') == std::string::npos)
        return TemplateCheck::MissingZ;
    if (found.find('x') == std::string::npos)
        return TemplateCheck::MissingX;
    if (found.find('y') == std::string::npos)
        return TemplateCheck::MissingY;
    // {s} needs at least one non-blank subdomain.
    if (found.find('s') != std::string::npos && subdomainList(subdomains).empty())
        return TemplateCheck::NoSubdomains;
    return TemplateCheck::Ok;
}

std::string_view templateProblem(TemplateCheck check) noexcept
{
    struct Problem {
        TemplateCheck check;
        std::string_view text;
    };
    static constexpr Problem kProblems[] = {
        {TemplateCheck::Empty, "The tile address is empty."},
        {TemplateCheck::NoScheme, "The tile address must begin with http://, https:// or file://."},
        {TemplateCheck::MissingZ, "The tile address has no {z} for the zoom."},
        {TemplateCheck::MissingX, "The tile address has no {x} for the tile's column."},
        {TemplateCheck::MissingY, "The tile address has no {y} for the tile's row."},
        {TemplateCheck::UnknownPlaceholder, "The tile address holds a \"{\" that is not {z}, {x}, {y} or {s}."},
        {TemplateCheck::NoSubdomains, "The tile address uses {s} but no subdomains (such as a,b,c) are given."},
    };
    for (const Problem& problem : kProblems)
        if (problem.check == check)
            return problem.text;
    // TemplateCheck::Ok has no entry, so it gives empty text.
    return {};
}

std::string tileAddress(std::string_view addressTemplate, const TileIndex& tile, std::string_view subdomains)
{
    const std::vector<std::string_view> hosts = subdomainList(subdomains);
    std::string out;
    for (size_t i = 0; i < addressTemplate.size(); ++i) {
        const char placeholder = placeholderAt(addressTemplate, i);
        if (placeholder == 'z')
            out += std::to_string(tile.zoom);
        else if (placeholder == 'x')
            out += std::to_string(tile.x);
        else if (placeholder == 'y')
            out += std::to_string(tile.y);
        else if (placeholder == 's' && !hosts.empty())
            out += hosts[static_cast<size_t>(tile.x + tile.y) % hosts.size()];
        else {
            // Everything else is copied as it is, including an {s} when no subdomains are given.
            out += addressTemplate[i];
            continue;
        }
        // Skips the rest of the three-character placeholder.
        i += 2;
    }
    return out;
}

}  // namespace tarvolink::console::map

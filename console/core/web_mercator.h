#pragma once
// Web Mercator (EPSG:3857) arithmetic for the console's map: 256-pixel tiles,
// "world pixels" at a (possibly fractional) zoom, the tiles a view needs, the
// scale bar, fitting points into a view, and tile addresses from a template.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::console::map {

inline constexpr int kTileSize = 256;
// The latitude at which the square world ends.
inline constexpr double kMaxLatitude = 85.0511287798;
inline constexpr int kMinFitZoom = 2;
inline constexpr int kMaxFitZoom = 19;

struct LatLon {
    double latitude = 0;
    double longitude = 0;
};

// A pixel of the whole world drawn at a zoom: x from the antimeridian
// eastwards, y from the northern edge southwards, both 0..worldSize(zoom).
struct WorldPoint {
    double x = 0;
    double y = 0;
};

// A pixel of a view: from its top-left corner, rightwards and downwards.
struct ViewPoint {
    double x = 0;
    double y = 0;
};

// A position from the unit's texts ("58.377600", "26.729000"): both present,
// finite, the latitude within +-90 and the longitude within +-180 degrees.
std::optional<LatLon> positionOf(std::string_view latitude, std::string_view longitude) noexcept;
// The same from one "lat,lon" text, as a trip's raw coordinate cell holds it.
std::optional<LatLon> positionOf(std::string_view latLon) noexcept;

double worldSize(double zoom) noexcept;  // 256 * 2^zoom
double clampLatitude(double latitude) noexcept;
// Longitude into [-180, 180).
double wrapLongitude(double longitude) noexcept;

WorldPoint project(LatLon position, double zoom) noexcept;
// The inverse; x outside the world wraps round, y is clamped to it.
LatLon unproject(WorldPoint point, double zoom) noexcept;

struct TileIndex {
    int x = 0;
    int y = 0;
    int zoom = 0;
    friend bool operator==(const TileIndex&, const TileIndex&) = default;
};
// The tile holding a world pixel at an integer zoom: x wraps round, y is
// clipped to the world.
TileIndex tileAt(WorldPoint point, int zoom) noexcept;

// What the map shows: a centre, a zoom and a size in pixels.
struct MapView {
    LatLon centre;
    double zoom = 0;
    int width = 0;
    int height = 0;

    // The view pixel of a position; of its copies round the world, the one
    // nearest the centre.
    ViewPoint toView(LatLon position) const noexcept;
    LatLon fromView(double x, double y) const noexcept;

    // The view dragged by (dx, dy) pixels: what was drawn at (x, y) is then
    // drawn at (x + dx, y + dy).
    MapView panned(double dx, double dy) const noexcept;
    // The view at `newZoom` (clamped to [minZoom, maxZoom]) with the position
    // under the pixel (x, y) still under it, as a wheel turn over the map.
    MapView zoomedAbout(double x, double y, double newZoom, double minZoom = 0,
                        double maxZoom = kMaxFitZoom) const noexcept;
};

// One tile to draw: its address and where its top-left corner lies in the
// view (a tile may appear more than once when the view is wider than the
// world).
struct TileSlot {
    TileIndex tile;
    double left = 0;
    double top = 0;
};
struct TileCover {
    int zoom = 0;                     // the tiles' zoom: the view's, rounded
    double tilePixels = 0;            // a tile's size on screen (256 scaled to the view's zoom)
    std::vector<TileSlot> tileSlots;  // not "slots": a Qt keyword macro
};
// The tiles covering `view`, row by row; rows above and below the world are
// left out. `maxTileZoom` caps the tiles' zoom (a server has no deeper ones).
TileCover tilesCovering(const MapView& view, int maxTileZoom = kMaxFitZoom);

// Ground metres one pixel spans at a latitude and zoom.
double metresPerPixel(double latitude, double zoom) noexcept;

struct ScaleBar {
    double metres = 0;
    double pixels = 0;
    std::string label;  // "500 m", "2 km"
};
// The longest of 1, 2, 5 x 10^n metres (n >= 0) no wider than `maxPixels`;
// empty when not even one metre fits.
std::optional<ScaleBar> scaleBar(double metresPerPixel, double maxPixels);

struct MapFit {
    int zoom = 0;
    LatLon centre;
};
// The deepest integer zoom in [minZoom, maxZoom] at which every point lies at
// least `margin` pixels inside a width x height view, and the centre of their
// box. Points spread across the antimeridian are boxed the short way round.
// Empty without points.
std::optional<MapFit> fitPoints(const std::vector<LatLon>& points, int width, int height, int margin,
                                int minZoom = kMinFitZoom, int maxZoom = kMaxFitZoom);

// ---- tile addresses --------------------------------------------------------

inline constexpr std::string_view kDefaultTileTemplate = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

enum class TemplateCheck {
    Ok,
    Empty,
    NoScheme,  // not http://, https:// or file://
    MissingZ,  // each of {z}, {x}, {y} is required
    MissingX,
    MissingY,
    UnknownPlaceholder,  // "{" that does not start {z}, {x}, {y} or {s}
    NoSubdomains,        // {s} with an empty subdomain list
};
// Checks a tile address template such as kDefaultTileTemplate; `subdomains`
// is the comma-separated list {s} is chosen from ("a,b,c").
[[nodiscard]] TemplateCheck checkTileTemplate(std::string_view addressTemplate, std::string_view subdomains = {});
// Why a template was refused, one sentence; empty for Ok.
std::string_view templateProblem(TemplateCheck check) noexcept;

// The template with {z}, {x}, {y} replaced by the tile's numbers and {s} by
// subdomain (x + y) % n of the list. The template is taken as checked.
std::string tileAddress(std::string_view addressTemplate, const TileIndex& tile, std::string_view subdomains = {});

}  // namespace tarvolink::console::map

// Web Mercator arithmetic: known pixels and tiles, round trips, the
// antimeridian and the poles, tile covers, the scale bar, fitting points and
// tile address templates.

#include <gtest/gtest.h>

#include <cmath>

#include "console/core/web_mercator.h"

namespace tarvolink::console::map {
namespace {

// Shared positions in degrees; tests below expect Berlin in tile 550,335 at zoom 10 and London in
// tile 2046,1362 at zoom 12.
constexpr LatLon kBerlin{52.52, 13.405};
constexpr LatLon kLondon{51.5074, -0.1278};

// The cases show the world is 256 pixels wide at zoom 0 and doubles with each zoom: {0,0} lands on
// 128,128 at zoom 0 and on 256,256 at zoom 1. The tile is the pixel divided by 256, rounded down.
// At zoom 2 the south edge lies at y = 1024 exactly, yet the tile row is 3, not 4, so tileAt keeps
// the bottom edge in the last row.
TEST(WebMercator, KnownPixelsAndTiles)
{
    const struct {
        LatLon position;
        double zoom;
        // Any whole zoom may be used here, because tileAt receives the zoom cast to int.
        double x, y;  // NaN: not checked
        TileIndex tile;
    } cases[] = {
        {{0, 0}, 0, 128, 128, {0, 0, 0}},
        {{0, 0}, 1, 256, 256, {1, 1, 1}},
        {{kMaxLatitude, -180}, 0, 0, 0, {0, 0, 0}},
        {{-kMaxLatitude, 179.999999}, 2, 1024, 1024, {3, 3, 2}},
        {kBerlin, 10, NAN, NAN, {550, 335, 10}},
        {kLondon, 12, NAN, NAN, {2046, 1362, 12}},
        {{-33.8688, 151.2093}, 10, NAN, NAN, {942, 614, 10}},  // Sydney
        // The poles lie beyond the square world: clamped to its edges.
        {{90, 0}, 3, 1024, 0, {4, 0, 3}},
        {{-90, 0}, 3, 1024, 2048, {4, 7, 3}},
    };
    // Berlin, London and Sydney only check the tile, so their pixel fields are NaN and skipped
    // here.
    for (const auto& c : cases) {
        const WorldPoint p = project(c.position, c.zoom);
        if (!std::isnan(c.x)) {
            EXPECT_NEAR(p.x, c.x, 1e-3) << c.position.latitude << "," << c.position.longitude;
            EXPECT_NEAR(p.y, c.y, 1e-3) << c.position.latitude << "," << c.position.longitude;
        }
        EXPECT_EQ(tileAt(p, static_cast<int>(c.zoom)), c.tile) << c.position.latitude << "," << c.position.longitude;
    }
}

// Project then unproject at whole and fractional zooms, up to 19, where the world is 256 * 2^19
// pixels wide. The positions must come back to within 1e-9 degrees, including those near the
// antimeridian and far south.
TEST(WebMercator, RoundTrips)
{
    const LatLon positions[] = {kBerlin, kLondon, {0, 0}, {-54.8, -68.3}, {70.5, 179.5}, {-12.3456789, -179.9}};
    for (const double zoom : {0.0, 3.5, 10.0, 14.25, 19.0})
        for (const LatLon& p : positions) {
            const LatLon back = unproject(project(p, zoom), zoom);
            EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << zoom;
            EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << zoom;
        }
}

TEST(WebMercator, AntimeridianWraps)
{
    // World pixels beyond either side wrap round, for positions and tiles.
    EXPECT_NEAR(unproject({512 + 128, 256}, 1).longitude, -90, 1e-9);
    // At zoom 1 the world is 512 pixels. x = 640 wraps to 128, a quarter of the way across, which
    // is -90 degrees; x = -128 wraps to 384, three quarters across, which is +90.
    EXPECT_NEAR(unproject({-128, 256}, 1).longitude, 90, 1e-9);
    // x = -1 wraps to 511, column 1; x = 512 wraps to 0, column 0.
    EXPECT_EQ(tileAt({-1, 10}, 1), (TileIndex{1, 0, 1}));
    EXPECT_EQ(tileAt({512, 10}, 1), (TileIndex{0, 0, 1}));
    // wrapLongitude maps into [-180, 180): 180 and 540 both give -180, and -190 gives 170.
    EXPECT_DOUBLE_EQ(wrapLongitude(180), -180);
    EXPECT_DOUBLE_EQ(wrapLongitude(-190), 170);
    EXPECT_DOUBLE_EQ(wrapLongitude(540), -180);

    // A point just across the antimeridian is drawn beside the centre, not a
    // world away; and the view's pixels lead back to it.
    const MapView view{{-16.5, 179.9}, 8, 400, 300};
    // The view is 400 by 300, so its centre pixel is 200,150. A point 0.2 degrees east across the
    // antimeridian lies 0.2/360 of worldSize(8) to the right, about 36 pixels, not nearly a whole
    // world to the left.
    const ViewPoint east = view.toView({-16.5, -179.9});
    const ViewPoint west = view.toView({-16.5, 179.7});
    EXPECT_NEAR(east.x - 200, 0.2 / 360 * worldSize(8), 1e-6);
    EXPECT_NEAR(west.x - 200, -0.2 / 360 * worldSize(8), 1e-6);
    // The point shares the centre's latitude, so it sits on the view's middle row.
    EXPECT_NEAR(east.y, 150, 1e-9);
    // Reading the pixel back gives -179.9, wrapped, rather than 180.1.
    const LatLon back = view.fromView(east.x, east.y);
    EXPECT_NEAR(back.longitude, -179.9, 1e-9);
    EXPECT_NEAR(back.latitude, -16.5, 1e-9);
}

TEST(WebMercator, PanAndZoomKeepWhatIsUnderThePointer)
{
    // An 800 by 600 view centred on Berlin at zoom 12.
    const MapView view{kBerlin, 12, 800, 600};
    const ViewPoint london = view.toView(kLondon);
    const struct {
        double dx, dy;
    } drags[] = {{10, 0}, {-250, 120}, {0, -599}};
    for (const auto& d : drags) {
        // panned moves the content with the drag, so London's pixel shifts by exactly dx, dy, even
        // for a drag of nearly the whole view height.
        const ViewPoint moved = view.panned(d.dx, d.dy).toView(kLondon);
        EXPECT_NEAR(moved.x, london.x + d.dx, 1e-6) << d.dx << "," << d.dy;
        EXPECT_NEAR(moved.y, london.y + d.dy, 1e-6) << d.dx << "," << d.dy;
    }
    // Each wheel step names the pointer pixel, the asked zoom and the zoom expected after
    // clamping: 25 falls to kMaxFitZoom, and -3 rises to the lower bound kMinFitZoom given to
    // zoomedAbout.
    const struct {
        double x, y, zoom, expectedZoom;
    } wheels[] = {{400, 300, 13, 13}, {10, 590, 11.5, 11.5}, {700, 50, 25, kMaxFitZoom}, {700, 50, -3, kMinFitZoom}};
    for (const auto& w : wheels) {
        const LatLon pointed = view.fromView(w.x, w.y);
        // zoomedAbout keeps the place under the pointer at the same pixel, whichever way the zoom
        // moves.
        const MapView zoomed = view.zoomedAbout(w.x, w.y, w.zoom, kMinFitZoom);
        EXPECT_DOUBLE_EQ(zoomed.zoom, w.expectedZoom);
        const ViewPoint stays = zoomed.toView(pointed);
        EXPECT_NEAR(stays.x, w.x, 1e-6) << w.zoom;
        EXPECT_NEAR(stays.y, w.y, 1e-6) << w.zoom;
    }
    // Zooming in about the centre keeps the centre.
    const MapView in = view.zoomedAbout(400, 300, 14);
    // Here zoomedAbout gets no lower bound. The pointer is the view centre 400,300, so the centre
    // position does not change.
    EXPECT_NEAR(in.centre.latitude, kBerlin.latitude, 1e-9);
    EXPECT_NEAR(in.centre.longitude, kBerlin.longitude, 1e-9);
}

TEST(WebMercator, TilesCoveringAView)
{
    // Each case gives a view, the whole tile zoom expected, the drawn size of one tile and the
    // number of slots. 10.4 rounds down to 10 with tiles of 256 * 2^0.4, about 338 pixels. 10.6
    // rounds up to 11 with tiles of 256 * 2^-0.4, about 194 pixels. 21 is capped at 19 with tiles
    // of 256 * 4 = 1024 pixels. A view of zero width gets no tiles.
    const struct {
        MapView view;
        int zoom;
        double tilePixels;
        size_t count;
    } cases[] = {
        {{{0, 0}, 0, 256, 256}, 0, 256, 1},
        // Wider than the world: the one tile three times; taller: clipped.
        {{{0, 0}, 0, 600, 700}, 0, 256, 3},
        {{kBerlin, 10, 800, 600}, 10, 256, 12},
        {{kBerlin, 10.4, 800, 600}, 10, 256 * std::exp2(0.4), 12},
        {{kBerlin, 10.6, 800, 600}, 11, 256 * std::exp2(-0.4), 20},
        {{kBerlin, 21, 800, 600}, 19, 1024, 2},
        {{kBerlin, 10, 0, 600}, 10, 256, 0},
    };
    for (const auto& c : cases) {
        const TileCover cover = tilesCovering(c.view);
        EXPECT_EQ(cover.zoom, c.zoom) << c.view.zoom;
        EXPECT_NEAR(cover.tilePixels, c.tilePixels, 1e-9) << c.view.zoom;
        EXPECT_EQ(cover.tileSlots.size(), c.count) << c.view.zoom << " " << c.view.width;
        // Each slot must overlap the view, and the position at the middle of its square must fall
        // in that same tile.
        for (const TileSlot& slot : cover.tileSlots) {
            // Every tile overlaps the view and lies where its pixels are.
            EXPECT_LT(slot.left, c.view.width);
            EXPECT_LT(slot.top, c.view.height);
            EXPECT_GT(slot.left + cover.tilePixels, 0);
            EXPECT_GT(slot.top + cover.tilePixels, 0);
            const LatLon inside = c.view.fromView(slot.left + cover.tilePixels / 2, slot.top + cover.tilePixels / 2);
            EXPECT_EQ(tileAt(project(inside, cover.zoom), cover.zoom), slot.tile);
        }
    }
    // The tile under the view's centre is Berlin's.
    const MapView berlin{kBerlin, 10, 800, 600};
    // Finds the slot containing the view's centre pixel 400,300 and checks it holds Berlin's tile.
    bool found = false;
    for (const TileSlot& slot : tilesCovering(berlin).tileSlots)
        if (slot.left <= 400 && 400 < slot.left + 256 && slot.top <= 300 && 300 < slot.top + 256) {
            EXPECT_EQ(slot.tile, (TileIndex{550, 335, 10}));
            found = true;
        }
    EXPECT_TRUE(found);
    // Wider than the world: all three copies are tile 0 side by side.
    const TileCover wide = tilesCovering({{0, 0}, 0, 600, 700});
    // The 256-pixel world is centred at x = 300 and spans 172 to 428; the copy to its left starts
    // at 172 - 256 = -84.
    EXPECT_DOUBLE_EQ(wide.tileSlots[0].left, -84);
    EXPECT_DOUBLE_EQ(wide.tileSlots[1].left, 172);
    // Vertically the world does not repeat: 700 / 2 - 128 = 222.
    EXPECT_DOUBLE_EQ(wide.tileSlots[0].top, 222);
}

TEST(WebMercator, MetresPerPixel)
{
    // 156543.034 metres per pixel at the equator at zoom 0. At 60 degrees, cos = 0.5 halves it,
    // and zoom 1 halves it again, so the value is a quarter.
    EXPECT_NEAR(metresPerPixel(0, 0), 156543.03392804097, 1e-6);
    EXPECT_NEAR(metresPerPixel(60, 1), 156543.03392804097 / 4, 1e-6);
    // Zoom 19 divides the equator value by 2^19.
    EXPECT_NEAR(metresPerPixel(0, 19), 0.29858214173896974, 1e-12);
    // Latitudes past kMaxLatitude give the value at kMaxLatitude, so the pole does not give an
    // infinite scale.
    EXPECT_NEAR(metresPerPixel(90, 0), metresPerPixel(kMaxLatitude, 0), 1e-12);
}

TEST(WebMercator, ScaleBarTakesTheLongestNiceLength)
{
    // The limit is inclusive: at 1 m per pixel, 100 pixels still allows 100 m, but 99.9 drops to
    // 50 m. At 10 m per pixel, 1000 m is labelled "1 km". At 0.3 m per pixel, 3 pixels fit no
    // length, and a scale of zero gives no bar.
    const struct {
        double metresPerPixel, maxPixels;
        const char* label;  // nullptr: none fits
        double pixels;
    } cases[] = {
        {1, 120, "100 m", 100},       {1, 100, "100 m", 100},
        {1, 99.9, "50 m", 50},        {3, 200, "500 m", 500.0 / 3},
        {10, 120, "1 km", 100},       {10, 250, "2 km", 200},
        {0.3, 100, "20 m", 20 / 0.3}, {156543.03392804097, 100, "10000 km", 1e7 / 156543.03392804097},
        {0.3, 3, nullptr, 0},         {0, 100, nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::optional<ScaleBar> bar = scaleBar(c.metresPerPixel, c.maxPixels);
        if (c.label == nullptr) {
            EXPECT_FALSE(bar) << c.metresPerPixel;
            continue;
        }
        ASSERT_TRUE(bar) << c.metresPerPixel;
        EXPECT_EQ(bar->label, c.label);
        EXPECT_NEAR(bar->pixels, c.pixels, 1e-9) << c.label;
        // The bar's metres always match its pixel length times the scale.
        EXPECT_NEAR(bar->metres, bar->pixels * c.metresPerPixel, 1e-6) << c.label;
    }
}

// Whether every point lies at least `margin` pixels inside the view.
bool allInside(const std::vector<LatLon>& points, const MapView& view, int margin)
{
    // A tolerance of 1e-6 pixels lets a point exactly on the margin count as inside.
    for (const LatLon& p : points) {
        const ViewPoint v = view.toView(p);
        if (v.x < margin - 1e-6 || v.x > view.width - margin + 1e-6 || v.y < margin - 1e-6 ||
            v.y > view.height - margin + 1e-6)
            return false;
    }
    return true;
}

TEST(WebMercator, FitShowsEveryPointAtTheDeepestZoom)
{
    // fitPoints works in an 800 by 600 view with a 20-pixel margin. Berlin and London centre on
    // their mean longitude, 6.6386. A single point goes to kMaxFitZoom. For Fiji, 179 and -179.5
    // span 1.5 degrees and centre on 179.75. 179 and -178 centre on 180.5, which wraps to -179.5.
    // For -150, 0 and 100 the empty gaps are 150, 100 and 110 degrees. Leaving out the widest gap,
    // -150 to 0, leaves a box from 0 east to 210, centred on 105.
    const struct {
        std::vector<LatLon> points;
        int zoom;
        double centreLongitude;
    } cases[] = {
        {{kBerlin, kLondon}, 6, 6.6386},
        {{kBerlin}, kMaxFitZoom, kBerlin.longitude},
        {{{58.3776, 26.729}, {58.36542, 26.69413}, {58.3579, 26.8114}}, 13, 26.752765},
        // Fiji's two sides: boxed across the antimeridian, not round the world.
        {{{-16.5, 179.0}, {-16.8, -179.5}}, 9, 179.75},
        {{{-16.5, 179.0}, {-16.8, -178.0}}, 8, -179.5},
        // Round the world: the least zoom, the box leaving out the widest
        // stretch without points (from -150 to 0 degrees).
        {{{60, -150}, {-40, 0}, {10, 100}}, kMinFitZoom, 105},
    };
    for (const auto& c : cases) {
        const std::optional<MapFit> fit = fitPoints(c.points, 800, 600, 20);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->zoom, c.zoom) << c.centreLongitude;
        EXPECT_NEAR(fit->centre.longitude, c.centreLongitude, 1e-4);
        // At kMinFitZoom the points need not fit, so containment is checked only above it.
        if (fit->zoom > kMinFitZoom) {
            EXPECT_TRUE(allInside(c.points, {fit->centre, double(fit->zoom), 800, 600}, 20)) << c.centreLongitude;
        }
        // The fit must be the deepest: one zoom more must lose a point, unless the zoom is already
        // the maximum.
        if (fit->zoom < kMaxFitZoom) {
            EXPECT_FALSE(allInside(c.points, {fit->centre, fit->zoom + 1.0, 800, 600}, 20)) << c.centreLongitude;
        }
    }
    // With no points there is nothing to fit, so the result is empty.
    EXPECT_FALSE(fitPoints({}, 800, 600, 20));
    // The two extra arguments bound the zoom: the Berlin-London fit of 6 is raised to 8, and a
    // single point is held at 15.
    EXPECT_EQ(fitPoints({kBerlin, kLondon}, 800, 600, 20, 8, 12)->zoom, 8);
    EXPECT_EQ(fitPoints({kBerlin}, 800, 600, 20, 2, 15)->zoom, 15);
}

TEST(TileTemplate, Checked)
{
    const struct {
        const char* addressTemplate;
        const char* subdomains;
        TemplateCheck check;
        const char* mentions;  // in the refusal
    } cases[] = {
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", "", TemplateCheck::Ok, ""},
        {"HTTP://tiles.example.org/{z}/{y}/{x}", "", TemplateCheck::Ok, ""},
        {"file:///home/me/tiles/{z}/{x}/{y}.png", "", TemplateCheck::Ok, ""},
        {"https://{s}.tile.example.org/{z}/{x}/{y}.png", "a,b,c", TemplateCheck::Ok, ""},
        {"", "", TemplateCheck::Empty, "empty"},
        {"ftp://tiles.example.org/{z}/{x}/{y}.png", "", TemplateCheck::NoScheme, "https://"},
        {"tile.openstreetmap.org/{z}/{x}/{y}.png", "", TemplateCheck::NoScheme, "https://"},
        {"https://example.org/{x}/{y}.png", "", TemplateCheck::MissingZ, "{z}"},
        {"https://example.org/{z}/{y}.png", "", TemplateCheck::MissingX, "{x}"},
        {"https://example.org/{z}/{x}.png", "", TemplateCheck::MissingY, "{y}"},
        {"https://example.org/{z}/{x}/{y}{r}.png", "", TemplateCheck::UnknownPlaceholder, "not {z}"},
        {"https://example.org/{z}/{x}/{y.png", "", TemplateCheck::UnknownPlaceholder, "not {z}"},
        {"https://{s}.example.org/{z}/{x}/{y}.png", "", TemplateCheck::NoSubdomains, "subdomains"},
        {"https://{s}.example.org/{z}/{x}/{y}.png", " , ", TemplateCheck::NoSubdomains, "subdomains"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkTileTemplate(c.addressTemplate, c.subdomains), c.check) << c.addressTemplate;
        // templateProblem is empty exactly for Ok and gives a message for every refusal.
        EXPECT_EQ(templateProblem(c.check).empty(), c.check == TemplateCheck::Ok) << c.addressTemplate;
        // For Ok the expected mention is "", which is found at position 0, so only refusals check
        // the wording.
        EXPECT_NE(templateProblem(c.check).find(c.mentions), std::string_view::npos) << templateProblem(c.check);
    }
}

TEST(TileTemplate, Expanded)
{
    // The default template fills z, x and y in that order of the path.
    EXPECT_EQ(tileAddress(kDefaultTileTemplate, {550, 335, 10}), "https://tile.openstreetmap.org/10/550/335.png");
    // {s} goes round the list by x + y.
    const std::string_view withHosts = "https://{s}.tile.example.org/{z}/{x}/{y}.png?k={x}";
    // The {s} host is entry (x + y) mod 3: 550 + 335 = 885 gives a; 886 gives b, with the spaces
    // around entries trimmed; 887 gives c. Every {x}, the query one too, is replaced.
    EXPECT_EQ(tileAddress(withHosts, {550, 335, 10}, "a,b,c"), "https://a.tile.example.org/10/550/335.png?k=550");
    EXPECT_EQ(tileAddress(withHosts, {551, 335, 10}, "a, b ,c"), "https://b.tile.example.org/10/551/335.png?k=551");
    EXPECT_EQ(tileAddress(withHosts, {551, 336, 10}, "a,b,c"), "https://c.tile.example.org/10/551/336.png?k=551");
    // A template without {s} needs no subdomain list.
    EXPECT_EQ(tileAddress("file:///t/{z}-{x}-{y}", {0, 0, 0}), "file:///t/0-0-0");
}

}  // namespace
}  // namespace tarvolink::console::map

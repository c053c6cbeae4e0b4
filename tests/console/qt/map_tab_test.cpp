// The console's Map tab: made only when first shown, the marker following a
// drive fed as "+STATS," reports, the last fix and its age, and the trips
// shared with the Trip Meter (selection both ways, the place menu).

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "console/qt/map_tab.h"
#include "console/qt/map_widget.h"
#include "console/qt/tile_layer.h"
#include "console_fixture.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
namespace map = tarvolink::console::map;

namespace {

QString stats(double latitude, double longitude, int fixType = 3, int speed = 42)
{
    return QString("+STATS,0,0,1,4.1,0.00,4.15,12.6,16,6,%1,12,9,1,130,-1,%2,%3,In trip,%4,093005,1")
        .arg(fixType)
        .arg(latitude, 0, 'f', 6)
        .arg(longitude, 0, 'f', 6)
        .arg(speed);
}

// handleLine takes a string_view, so the Latin-1 bytes are kept in a named local that lives until
// the call returns.
void feed(TfrmMain& main, const QString& line)
{
    const QByteArray bytes = line.toLatin1();
    main.handleLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

MapTab* mapTab(TfrmMain& m)
{
    return child<MapTab>(m, "tabMap");
}

// Shows the window and switches to the Map tab; the map widget exists only after that switch, so
// mapWidget() must not be used before this returns.
MapWidget& showMap(TfrmMain& m)
{
    m.show();
    child<QTabWidget>(m, "pageControl")->setCurrentWidget(mapTab(m));
    return *mapTab(m)->mapWidget();
}

// The window shown and connected (its first show clears the tabs), then `lines`.
void feedShown(TfrmMain& m, const QStringList& lines)
{
    m.show();
    m.setConnected(true);
    for (const QString& line : lines)
        feed(m, line);
}

// Gives the widget pixel where the current view puts a geographic point, which is where the marker
// or a click for that place lands; it holds only until the view next changes.
QPointF viewPixel(const MapWidget& w, map::LatLon at)
{
    const map::ViewPoint p = w.view().toView(at);
    return {p.x, p.y};
}

// Press and release at the same pixel with no move between them, so the widget sees a click and
// not a drag.
void leftClick(QWidget& w, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(&w, &press);
    QApplication::sendEvent(&w, &release);
}

}  // namespace

class MapTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Turns on test mode for standard locations before any setting is written, so the
        // console's paths point at test folders.
        QStandardPaths::setTestModeEnabled(true);
        // No test asks a real tile server: an empty folder of tiles.
        QSettings().setValue(kTileTemplateSetting, "file://" + tiles_.path() + "/{z}/{x}/{y}.png");
    }
    // Removes the template so the file-based tile address does not outlive the test run.
    void cleanupTestCase() { QSettings().remove(kTileTemplateSetting); }

    void mapIsMadeWhenFirstShownWithTheTrailSoFar();
    void markerFollowsTheDriveAndKeepsTheLastFix();
    void fixAgeText_data();
    void fixAgeText();
    void tripRowsAndMapPointsSelectEachOther();
    void pointMenuIsTheTripMetersMenu();
    void dragPansZoomButtonsAndFitAllTrips();

private:
    // Empty temporary folder behind the tile template: every tile lookup misses, and the folder
    // goes when the test object is destroyed.
    QTemporaryDir tiles_;
};

void MapTabTest::mapIsMadeWhenFirstShownWithTheTrailSoFar()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    m.show();
    QVERIFY(mapTab(m) != nullptr);
    // The Map tab is the fifth page, index 4, of the page control.
    QCOMPARE(child<QTabWidget>(m, "pageControl")->tabText(4), QString("Map"));
    feed(m, stats(58.3776, 26.7290));
    feed(m, stats(58.3780, 26.7300));
    // Two reports arrive while another tab is showing: the trail keeps both fixes, yet no map
    // widget has been built.
    QVERIFY(mapTab(m)->mapWidget() == nullptr);
    QVERIFY(mapTab(m)->findChild<QWidget*>("mapView") == nullptr);
    QCOMPARE(mapTab(m)->trail().size(), size_t{2});

    // The first showing builds the widget; it starts following the unit at kFollowZoom with the
    // marker at the exact centre, and a fresh fix has no age caption.
    MapWidget& w = showMap(m);
    QVERIFY(mapTab(m)->findChild<QWidget*>("mapView") == &w);
    // At the unit, following it.
    QVERIFY(child<QToolButton>(m, "btnMapFollow")->isChecked());
    QCOMPARE(w.view().zoom, double{MapWidget::kFollowZoom});
    const std::optional<map::ViewPoint> marker = w.markerPoint();
    QVERIFY(marker);
    QCOMPARE(QPointF(marker->x, marker->y), QPointF(w.width() / 2.0, w.height() / 2.0));
    QVERIFY(w.markerCaption(QDateTime::currentMSecsSinceEpoch()).isEmpty());
}

void MapTabTest::markerFollowsTheDriveAndKeepsTheLastFix()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    MapWidget& w = showMap(m);
    QVERIFY(!w.markerPoint());
    w.setFollow(false);
    // Follow off and a fixed view at zoom 13, so the marker's pixels can be checked against a view
    // that does not move.
    map::MapView fixed = w.view();
    fixed.centre = {58.38, 26.72};
    fixed.zoom = 13;
    w.setView(fixed);

    // Eastwards along a road, then without a fix.
    map::LatLon last;
    // Each step adds 0.0002° of latitude and 0.001° of longitude, about 22 m north and 58 m east
    // at this latitude, a heading the 63 ± 15° check below allows.
    for (int i = 0; i < 10; ++i) {
        last = {58.3776 + i * 0.0002, 26.7000 + i * 0.001};
        feed(m, stats(last.latitude, last.longitude));
        QCOMPARE(QPointF(w.markerPoint()->x, w.markerPoint()->y), viewPixel(w, last));
        QCOMPARE(w.view().centre.latitude, 58.38);  // not following
    }
    QVERIFY(std::abs(mapTab(m)->trail().lastFix()->headingDegrees.value_or(0) - 63) < 15);
    // Fix type 0 with zero coordinates: the marker stays on the last real fix, and three minutes
    // on the caption gives that fix's age.
    feed(m, stats(0, 0, 0, 0));
    QCOMPARE(QPointF(w.markerPoint()->x, w.markerPoint()->y), viewPixel(w, last));
    QCOMPARE(w.markerCaption(QDateTime::currentMSecsSinceEpoch() + 180'000), QString("last fix 3 min ago"));

    // Following: the marker stays in the middle while the view moves.
    child<QToolButton>(m, "btnMapFollow")->click();
    QVERIFY(w.follows());
    for (int i = 0; i < 3; ++i) {
        last = {58.40 + i * 0.001, 26.75};
        feed(m, stats(last.latitude, last.longitude));
        QCOMPARE(QPointF(w.markerPoint()->x, w.markerPoint()->y), QPointF(w.width() / 2.0, w.height() / 2.0));
        QCOMPARE(w.view().centre.latitude, last.latitude);
    }
    QVERIFY(w.markerCaption(QDateTime::currentMSecsSinceEpoch()).isEmpty());
    // Painted: the marker's pixel is its colour, not the tile grid's.
    const QImage painted = w.grab().toImage();
    QCOMPARE(painted.pixelColor(w.width() / 2, w.height() / 2), QColor(0x1e, 0x5a, 0xc8));
}

void MapTabTest::fixAgeText_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("text");
    // Ages are cut down, not rounded: 59,999 ms gives 59 s, and 7,300,000 ms, about 121.7 min,
    // gives 2 h.
    QTest::newRow("now") << qint64{0} << "last fix 0 s ago";
    QTest::newRow("seconds") << qint64{59'999} << "last fix 59 s ago";
    QTest::newRow("minutes") << qint64{180'000} << "last fix 3 min ago";
    QTest::newRow("hours") << qint64{7'300'000} << "last fix 2 h ago";
}

void MapTabTest::fixAgeText()
{
    QFETCH(qint64, ageMs);
    QFETCH(QString, text);
    QCOMPARE(MapWidget::fixAgeText(ageMs), text);
}

void MapTabTest::tripRowsAndMapPointsSelectEachOther()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // The two trips share a place: the end of the first is the start of the second.
    feedShown(m, {"+TRIPS,0,07/12/26,07:42,07:58,58.377600,26.729000,58.365420,26.694130,3.9,62",
                  "+TRIPS,1,07/12/26,08:10,08:30,58.365420,26.694130,58.300000,26.600000,9.1,80"});
    MapWidget& w = showMap(m);
    // No fix yet: all trips in view.
    QCOMPARE(w.trips().size(), size_t{2});
    QCOMPARE(w.highlightedRow(), 0);

    auto* grid = child<QTableView>(m, "sgridTrips");
    // Selecting grid row 1 highlights 2, so highlightedRow counts from 1.
    grid->selectRow(1);
    QCOMPARE(w.highlightedRow(), 2);

    // The far end of trip 2 is its own; a click there selects row 2 only,
    // a click on the shared place selects both rows.
    grid->clearSelection();
    QCOMPARE(w.highlightedRow(), 0);
    // Trip 2's far end belongs to it alone, so clicking it selects only grid row 1.
    leftClick(w, viewPixel(w, {58.30, 26.60}));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->selectionModel()->selectedRows().front().row(), 1);
    QCOMPARE(w.highlightedRow(), 2);
    // The (2, 1) offset checks that a click near a point, not exactly on it, still hits it; the
    // shared place selects both rows.
    leftClick(w, viewPixel(w, {58.365420, 26.694130}) + QPointF(2, 1));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 2);
    // Away from every point: the selection stays.
    leftClick(w, QPointF(2, 2));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 2);
}

void MapTabTest::pointMenuIsTheTripMetersMenu()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    feedShown(m, {"+TRIPS,0,07/12/26,07:42,07:58,58.377600,26.729000,58.365420,26.694130,3.9,62"});
    MapWidget& w = showMap(m);
    const QPointF end = viewPixel(w, {58.365420, 26.694130});
    // A hand-built context menu event at the trip end's pixel, sent straight to the map widget.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, end.toPoint(), w.mapToGlobal(end.toPoint()));
    QApplication::sendEvent(&w, &menuEvent);
    auto* menu = child<QMenu>(m, "pmenuCoordinate");
    // QTRY polls because the menu may show only after pending events are processed.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(child<QAction>(m, "btnNameCoordinate")->isVisible());
    menu->hide();
    // Queues the text the fixture's user gives when the naming action asks for a name, which here
    // labels the trip's end.
    f.user.texts.push_back("Office");
    child<QAction>(m, "btnNameCoordinate")->trigger();
    // Only the end the menu opened on takes the name; the start keeps its coordinate label with
    // six decimals.
    QCOMPARE(w.trips().front().endLabel, std::string("Office"));
    QCOMPARE(w.trips().front().startLabel, std::string("58.377600,26.729000"));

    // Open in the web map: the Trip Meter's handler, the end's address.
    QApplication::sendEvent(&w, &menuEvent);
    child<QAction>(m, "OpeninGoogleMaps1")->trigger();
    QCOMPARE(f.user.opened.size(), 1);
    QVERIFY2(f.user.opened.front().toString().contains("58.36542"), qPrintable(f.user.opened.front().toString()));
}

void MapTabTest::dragPansZoomButtonsAndFitAllTrips()
{
    ConsoleFixture f;
    TfrmMain& m = f.main();
    // A fix makes the map open following the unit, and one trip has its far end well outside the
    // follow view, for the fit check.
    feedShown(m, {stats(58.3776, 26.7290),
                  "+TRIPS,0,07/12/26,07:42,07:58,58.377600,26.729000,59.436000,24.753000,190,90"});
    MapWidget& w = showMap(m);
    QVERIFY(w.follows());

    // A drag moves what is under the pointer with it and stops following.
    const map::LatLon grabbed = w.view().fromView(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), w.mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 130), w.mapToGlobal(QPointF(160, 130)), Qt::NoButton,
                     Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(160, 130), w.mapToGlobal(QPointF(160, 130)), Qt::LeftButton,
                        {}, {});
    for (QMouseEvent* e : {&press, &move, &release})
        QApplication::sendEvent(&w, e);
    QVERIFY(!w.follows());
    QVERIFY(!child<QToolButton>(m, "btnMapFollow")->isChecked());
    const QPointF moved = viewPixel(w, grabbed);
    QVERIFY(std::abs(moved.x() - 160) < 0.01 && std::abs(moved.y() - 130) < 0.01);

    // A wheel notch: a zoom level deeper, the place under the pointer kept.
    const double zoom = w.view().zoom;
    const map::LatLon pointed = w.view().fromView(120, 90);
    // An angle delta of 120 is one standard wheel notch, upward.
    QWheelEvent wheel(QPointF(120, 90), w.mapToGlobal(QPointF(120, 90)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
    QCOMPARE(w.view().zoom, zoom + 1);
    QVERIFY((viewPixel(w, pointed) - QPointF(120, 90)).manhattanLength() < 0.01);
    // Out then in comes back to the same level, and two outs end one below the starting zoom: each
    // button press moves one level.
    child<QToolButton>(m, "btnMapZoomOut")->click();
    child<QToolButton>(m, "btnMapZoomIn")->click();
    QCOMPARE(w.view().zoom, zoom + 1);
    child<QToolButton>(m, "btnMapZoomOut")->click();
    child<QToolButton>(m, "btnMapZoomOut")->click();
    QCOMPARE(w.view().zoom, zoom - 1);

    // Fitting all trips puts both ends of the trip at least 20 pixels inside every edge.
    child<QToolButton>(m, "btnMapFit")->click();
    for (const map::LatLon at : {map::LatLon{58.3776, 26.729}, map::LatLon{59.436, 24.753}}) {
        const QPointF p = viewPixel(w, at);
        QVERIFY(QRectF(w.rect()).adjusted(20, 20, -20, -20).contains(p));
    }
    // Tiles from the (empty) folder: the note, no attribution for them.
    QVERIFY(w.tiles().note().startsWith("Map tiles unavailable: "));
    QVERIFY(w.tiles().attribution().isEmpty());
}

QTEST_MAIN(MapTabTest)
#include "map_tab_test.moc"

// The map's tile layer against a tile server inside the test: the usage
// rules (User-Agent, two requests at a time, only the tiles in view), the
// disk cache without the server, tiles from a folder, and what a missing
// tile leaves behind.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "console/qt/map_tab.h"
#include "console/qt/tile_layer.h"
#include "tile_server.h"

using namespace tarvolink::console;
using namespace tarvolink::console::testing;
namespace map = tarvolink::console::map;

namespace {

// Twelve tiles or so around Tartu at zoom 5.
map::MapView someView(double longitude = 26.7)
{
    // Centre at latitude 58.38, zoom 5, a 600 by 400 pixel view; a different longitude moves it
    // round the world without changing its size.
    return map::MapView{{58.38, longitude}, 5, 600, 400};
}

// Lists each distinct tile the view needs, in the order tilesCovering gives its slots, dropping
// repeats.
std::vector<map::TileIndex> tilesOf(const map::MapView& view)
{
    std::vector<map::TileIndex> tiles;
    for (const map::TileSlot& slot : map::tilesCovering(view).tileSlots)
        if (std::find(tiles.begin(), tiles.end(), slot.tile) == tiles.end())
            tiles.push_back(slot.tile);
    return tiles;
}

QString pathOf(const map::TileIndex& tile)
{
    return QString("/%1/%2/%3.png").arg(tile.zoom).arg(tile.x).arg(tile.y);
}

// True when every listed tile is loaded; an empty list counts as loaded.
bool allLoaded(const TileLayer& layer, const std::vector<map::TileIndex>& tiles)
{
    return std::all_of(tiles.begin(), tiles.end(), [&](const map::TileIndex& t) { return layer.hasTile(t); });
}

// The layer has nothing more to ask.
bool settled(const TileLayer& layer)
{
    return layer.inFlight() == 0 && layer.queued() == 0;
}

}  // namespace

class MapTileLayerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(cache_.isValid()); }

    void fetchesTheViewTwoAtATimeNamingTheProgram();
    void dropsTilesThatLeftTheView();
    void missingTileLeavesAGridSquareAndANote_data();
    void missingTileLeavesAGridSquareAndANote();
    void cachedTilesServeWithoutTheServer_data();
    void cachedTilesServeWithoutTheServer();
    void fileTemplateReadsTilesFromDisk();
    void refusedTemplateFallsBackToOpenStreetMap();

private:
    QTemporaryDir cache_;
};

void MapTileLayerTest::fetchesTheViewTwoAtATimeNamingTheProgram()
{
    TileServer server;
    // Each answer waits 30 ms, keeping requests open long enough to overlap so that the limit on
    // concurrent requests is put to work.
    server.delayMs = 30;
    const map::MapView view = someView();
    const std::vector<map::TileIndex> tiles = tilesOf(view);
    QVERIFY(tiles.size() >= 6);
    // The middle tile is slow: the others come meanwhile.
    const map::TileIndex middle = map::tileAt(map::project(view.centre, 5), 5);
    // The centre tile is marked slow, so while it waits the layer must keep fetching the rest
    // through its other slot.
    server.slow << pathOf(middle);

    TileLayer layer(server.addressTemplate(), cache_.path(), MapTab::userAgent());
    layer.setView(view);
    QVERIFY(layer.inFlight() <= TileLayer::kMaxInFlight);
    // All but the middle tile arrive first, so one slow request does not hold up the other slot.
    QTRY_VERIFY_WITH_TIMEOUT(tiles.size() - 1 ==
                                 static_cast<size_t>(std::count_if(tiles.begin(), tiles.end(),
                                                                   [&](const auto& t) { return layer.hasTile(t); })),
                             5000);
    QVERIFY(!layer.hasTile(middle));
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(layer, tiles), 5000);

    // At its peak the server saw exactly kMaxInFlight requests at once, and its connections stayed
    // within that count too.
    QCOMPARE(server.maxInFlight, TileLayer::kMaxInFlight);
    QVERIFY(server.maxConnections <= TileLayer::kMaxInFlight);
    // Each tile in view once, the nearest the centre first; nothing beyond the view.
    QCOMPARE(server.paths.size(), static_cast<qsizetype>(tiles.size()));
    QCOMPARE(server.paths.front(), pathOf(middle));
    // The User-Agent is the program name, a slash and something more, and every request carried
    // it.
    QVERIFY(MapTab::userAgent().startsWith("TarvolinkTrack/"));
    QVERIFY(MapTab::userAgent().size() > QString("TarvolinkTrack/").size());
    QCOMPARE(server.userAgents, QStringList(server.paths.size(), MapTab::userAgent()));
    QVERIFY(layer.note().isEmpty());
}

void MapTileLayerTest::dropsTilesThatLeftTheView()
{
    TileServer server;
    // With 150 ms per answer, the first two requests are still unanswered when the view jumps.
    server.delayMs = 150;
    TileLayer layer(server.addressTemplate(), cache_.path(), MapTab::userAgent());
    const map::MapView first = someView(26.7);
    const map::MapView second = someView(-120);  // the other side of the world
    layer.setView(first);
    // Straight after setView two requests are in flight and the rest wait in the queue.
    QCOMPARE(layer.inFlight(), 2);
    layer.setView(second);
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(layer, tilesOf(second)), 5000);
    QTRY_VERIFY(settled(layer));

    // At most the two already asked for of the first view; the rest never.
    int ofFirst = 0;
    for (const map::TileIndex& tile : tilesOf(first))
        ofFirst += server.paths.contains(pathOf(tile)) ? 1 : 0;
    QVERIFY2(ofFirst <= TileLayer::kMaxInFlight, qPrintable(server.paths.join(' ')));
    QVERIFY(server.maxInFlight <= TileLayer::kMaxInFlight);
    QVERIFY(layer.note().isEmpty());
}

void MapTileLayerTest::missingTileLeavesAGridSquareAndANote_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("404") << "404"
                         << "the server answered 404 Not Found";
    // The wording for a dropped connection is not fixed, so only the note's prefix is checked for
    // it.
    QTest::newRow("dropped connection") << "drop"
                                        << "";
}

void MapTileLayerTest::missingTileLeavesAGridSquareAndANote()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    TileServer server;
    const map::MapView view = someView();
    const std::vector<map::TileIndex> tiles = tilesOf(view);
    const map::TileIndex missing = map::tileAt(map::project(view.centre, 5), 5);
    (failure == "404" ? server.notFound : server.dropped) << pathOf(missing);

    TileLayer layer(server.addressTemplate(), cache_.path(), MapTab::userAgent());
    layer.setView(view);
    // Waits until nothing is in flight or queued; every other tile loads despite the failure.
    QTRY_VERIFY_WITH_TIMEOUT(settled(layer), 10000);
    QVERIFY(!layer.hasTile(missing));
    for (const map::TileIndex& tile : tiles)
        QVERIFY(tile == missing || layer.hasTile(tile));
    QVERIFY2(layer.note().startsWith("Map tiles unavailable: "), qPrintable(layer.note()));
    if (!reason.isEmpty())
        QCOMPARE(layer.note(), "Map tiles unavailable: " + reason);

    // The missing tile is a plain square; not asked again at once.
    QImage image(view.width, view.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    layer.paint(painter, view);
    painter.end();
    const std::vector<map::TileSlot> placed = map::tilesCovering(view).tileSlots;
    const map::TileSlot slot =
        *std::find_if(placed.begin(), placed.end(), [&](const map::TileSlot& s) { return s.tile == missing; });
    QCOMPARE(image.pixelColor(static_cast<int>(slot.left) + 5, static_cast<int>(slot.top) + 5),
             QColor(0xee, 0xee, 0xe8));
    // A second setView with the same view sends no new request for the failed tile within 100 ms.
    const qsizetype asked = server.paths.size();
    layer.setView(view);
    QTest::qWait(100);
    QCOMPARE(server.paths.size(), asked);
}

void MapTileLayerTest::cachedTilesServeWithoutTheServer_data()
{
    QTest::addColumn<QString>("cacheControl");
    // Both a long max-age and max-age=0 are tried: even expired entries must be served once the
    // server is gone.
    QTest::newRow("fresh") << "max-age=86400";
    QTest::newRow("expired") << "max-age=0";
}

void MapTileLayerTest::cachedTilesServeWithoutTheServer()
{
    QFETCH(QString, cacheControl);
    QTemporaryDir cache;
    const map::MapView view = someView();
    const std::vector<map::TileIndex> tiles = tilesOf(view);
    QString address;
    {
        TileServer server;
        server.cacheControl = cacheControl;
        address = server.addressTemplate();
        TileLayer layer(address, cache.path(), MapTab::userAgent());
        layer.setView(view);
        QTRY_VERIFY_WITH_TIMEOUT(allLoaded(layer, tiles), 5000);
    }
    // The server is gone: the next run draws from the disk cache.
    TileLayer layer(address, cache.path(), MapTab::userAgent());
    layer.setView(view);
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(layer, tiles), 10000);
    QTRY_VERIFY(settled(layer));
    QVERIFY2(layer.note().isEmpty(), qPrintable(layer.note()));
}

void MapTileLayerTest::fileTemplateReadsTilesFromDisk()
{
    QTemporaryDir folder;
    const map::MapView view = someView();
    const std::vector<map::TileIndex> tiles = tilesOf(view);
    // Writes every tile but the first, so tiles[0] is the one missing file.
    for (const map::TileIndex& tile : std::vector(tiles.begin() + 1, tiles.end())) {
        const QString path = folder.path() + pathOf(tile);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(mapLikeTile(tile.zoom, tile.x, tile.y).save(path));
    }
    TileLayer layer("file://" + folder.path() + "/{z}/{x}/{y}.png", cache_.path(), MapTab::userAgent());
    layer.setView(view);
    // With a file template, tiles are there straight after setView with no waiting, and only the
    // first is absent.
    for (size_t i = 0; i < tiles.size(); ++i)
        QCOMPARE(layer.hasTile(tiles[i]), i > 0);
    QVERIFY(layer.note().startsWith("Map tiles unavailable: no tile file "));
    QVERIFY(layer.attribution().isEmpty());

    // A zoom deeper, without its tiles: each is drawn from its parent, enlarged.
    map::MapView deeper = view;
    // Zoom 6 has no files; each zoom-6 tile is a quarter of its zoom-5 parent, so its pixel comes
    // from the parent at half the offset, inside the quarter picked by the index parity: an odd x
    // and an offset of 200 read parent column 128 + 100 = 228.
    deeper.zoom = 6;
    layer.setView(deeper);
    QImage image(deeper.width, deeper.height, QImage::Format_RGB32);
    QPainter painter(&image);
    layer.paint(painter, deeper);
    painter.end();
    const map::TileSlot slot = map::tilesCovering(deeper).tileSlots.front();
    const map::TileIndex parent{slot.tile.x / 2, slot.tile.y / 2, 5};
    QVERIFY(layer.hasTile(parent) && !layer.hasTile(slot.tile));
    const QImage parentImage = mapLikeTile(5, parent.x, parent.y);
    for (const QPoint at : {QPoint(10, 10), QPoint(200, 120), QPoint(250, 250)}) {
        const int x = static_cast<int>(slot.left) + at.x();
        const int y = static_cast<int>(slot.top) + at.y();
        // Sample points beyond the image are skipped, since the first slot may reach outside the
        // view.
        if (!image.rect().contains(x, y))
            continue;
        QCOMPARE(image.pixel(x, y),
                 parentImage.pixel((slot.tile.x % 2) * 128 + at.x() / 2, (slot.tile.y % 2) * 128 + at.y() / 2));
    }
}

void MapTileLayerTest::refusedTemplateFallsBackToOpenStreetMap()
{
    QStandardPaths::setTestModeEnabled(true);
    // With no setting stored, settingsTemplate gives the default address.
    QSettings().remove(kTileTemplateSetting);
    QCOMPARE(TileLayer::settingsTemplate(), QString("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    // This template has no {y} placeholder, and the layer refuses it: it uses the default address
    // and leaves a note.
    QSettings().setValue(kTileTemplateSetting, "https://tiles.example/{z}/{x}.png");
    const TileLayer layer(TileLayer::settingsTemplate(), cache_.path(), MapTab::userAgent());
    // The setting is removed at once so later tests read the default; the layer already holds its
    // template.
    QSettings().remove(kTileTemplateSetting);
    QCOMPARE(layer.addressTemplate(), QString("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    QVERIFY(layer.note().startsWith("Map tile address not used"));
    QCOMPARE(layer.attribution(), QString("© OpenStreetMap contributors"));
}

QTEST_MAIN(MapTileLayerTest)
#include "map_tile_layer_test.moc"

/*
 * Runs the Map tab. From construction, each status report is added to the trail, and the widget is
 * told, once it exists, whether the report added a point. On first show, the tab builds the tile
 * layer, map widget and buttons. Signals then tie the map to the Trip Meter tab both ways: shown
 * trips and the selected row come in, and clicks on trips and menu requests go out.
 */
#include "console/qt/map_tab.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/core/map_hits.h"
#include "console/core/status_report.h"
#include "console/qt/map_widget.h"
#include "console/qt/tile_layer.h"
#include "console/qt/trips_tab.h"

namespace tarvolink::console {

namespace {

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    return b;
}

}  // namespace

MapTab::MapTab(TripsTab& trips, QWidget* parent) : QWidget(parent), tripsTab_(trips)
{
    setObjectName("tabMap");
}

QString MapTab::userAgent()
{
    return QString("TarvolinkTrack/") + TARVOLINK_TRACK_VERSION;
}

void MapTab::takeStatus(int64_t timeMs, const StatusRecord& record)
{
    // Only an Added result counts. The flag is kept so build can pass on the state from reports
    // received before the map existed.
    lastHadFix_ = trail_.add(timeMs, record) == map::TrailAdd::Added;
    if (mapView != nullptr)
        mapView->trailChanged(lastHadFix_);
}

void MapTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Builds once; mapView is non-null from then on.
    if (mapView == nullptr)
        build();
}

void MapTab::build()
{
    auto* tiles = new TileLayer(TileLayer::settingsTemplate(), TileLayer::defaultCacheFolder(), userAgent());
    mapView = new MapWidget(trail_, tiles, this);

    btnMapZoomIn = toolButton(this, "btnMapZoomIn", "+", "Zoom in");
    // Uses U+2212, the minus sign, to match the "+".
    btnMapZoomOut = toolButton(this, "btnMapZoomOut", "\u2212", "Zoom out");
    btnMapFollow = toolButton(this, "btnMapFollow", "Follow the car", "Keep the unit's position in the middle");
    btnMapFollow->setCheckable(true);
    btnMapFit = toolButton(this, "btnMapFit", "Fit all trips", "Show every trip's start and end");
    connect(btnMapZoomIn, &QToolButton::clicked, mapView, [this] { mapView->zoomBy(1); });
    connect(btnMapZoomOut, &QToolButton::clicked, mapView, [this] { mapView->zoomBy(-1); });
    connect(btnMapFollow, &QToolButton::toggled, mapView, &MapWidget::setFollow);
    // Follow is linked both ways. toggled fires only when the state changes, so the widget echoing
    // its follow state back does not loop.
    connect(mapView, &MapWidget::followChanged, btnMapFollow, &QToolButton::setChecked);
    connect(btnMapFit, &QToolButton::clicked, mapView, &MapWidget::fitAllTrips);

    // The trips' rows and the place menu are the Trip Meter's.
    connect(&tripsTab_, &TripsTab::tripsShown, this, &MapTab::tripsChanged);
    connect(&tripsTab_, &TripsTab::tripRowSelected, mapView, &MapWidget::setHighlightedRow);
    connect(mapView, &MapWidget::tripsClicked, &tripsTab_, &TripsTab::selectTripRows);
    connect(mapView, &MapWidget::tripMenuRequested, &tripsTab_, &TripsTab::popupPlaceMenu);

    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {btnMapZoomIn, btnMapZoomOut, btnMapFollow, btnMapFit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(buttons);
    layout->addWidget(mapView, 1);

    tripsChanged();
    mapView->setHighlightedRow(tripsTab_.selectedTripRow());
    // Where the unit is, else all trips, else the world.
    mapView->resize(size());
    layout->activate();
    // With a last fix, only the zoom is changed. Checking Follow then turns following on through
    // toggled.
    if (trail_.lastFix()) {
        map::MapView view = mapView->view();
        view.zoom = MapWidget::kFollowZoom;
        mapView->setView(view);
        btnMapFollow->setChecked(true);
    } else {
        mapView->fitAllTrips();
    }
    mapView->trailChanged(lastHadFix_);
}

void MapTab::tripsChanged()
{
    // Does nothing until the map is built; build calls it itself.
    if (mapView != nullptr)
        mapView->setTrips(map::tripPointsOf(tripsTab_.trips()));
}

}  // namespace tarvolink::console

#pragma once
// The console's Map tab: the unit's trail and its last fix, the trips' start
// and end points, on map tiles. The trail is kept from the program's start;
// the map itself, its tiles and their network are made when the tab is first
// shown, so the console starts as fast without it.

#include <QWidget>

#include <cstdint>

#include "console/core/map_trail.h"

class QToolButton;

namespace tarvolink::console {

class MapWidget;
class TripsTab;
struct StatusRecord;

class MapTab : public QWidget {
    Q_OBJECT
public:
    // `trips`: the Trip Meter tab whose trips are drawn and whose rows and
    // place menu the map shares.
    explicit MapTab(TripsTab& trips, QWidget* parent = nullptr);

    // "TarvolinkTrack/<version>", sent with every tile request.
    static QString userAgent();

    // A "+STATS," report received at `timeMs` (ms since the epoch).
    void takeStatus(int64_t timeMs, const StatusRecord& record);
    const map::MapTrail& trail() const { return trail_; }
    // The map, null until the tab has been shown.
    MapWidget* mapWidget() const { return mapView; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void tripsChanged();

    TripsTab& tripsTab_;
    map::MapTrail trail_;
    bool lastHadFix_ = false;

    MapWidget* mapView = nullptr;
    QToolButton* btnMapZoomIn = nullptr;
    QToolButton* btnMapZoomOut = nullptr;
    QToolButton* btnMapFollow = nullptr;
    QToolButton* btnMapFit = nullptr;
};

}  // namespace tarvolink::console

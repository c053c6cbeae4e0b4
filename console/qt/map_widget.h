#pragma once
// The map itself: tiles, the unit's trail fading with age, the trips' start
// and end points, the marker at the last fix, the scale bar and the tile
// attribution. Dragged to pan, the wheel zooms about the pointer; a click on
// a trip point names its rows, a right-click asks for the point's menu.

#include <QList>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "console/core/map_hits.h"
#include "console/core/map_trail.h"
#include "console/core/web_mercator.h"

namespace tarvolink::console {

class TileLayer;

class MapWidget : public QWidget {
    Q_OBJECT
public:
    // How near a click must come to a trip point, in pixels.
    static constexpr double kHitRadius = 8;
    // Trail points closer than this on screen are drawn as one.
    static constexpr double kTrailPixels = 3;
    // The marker counts as stale (grey, with its age) after this long.
    static constexpr int64_t kStaleFixMs = 30'000;
    static constexpr int kMinZoom = 1;
    static constexpr int kFollowZoom = 15;

    // `trail`: the tab's, read while painting. `tiles`: becomes this widget's child.
    MapWidget(const map::MapTrail& trail, TileLayer* tiles, QWidget* parent = nullptr);

    const map::MapView& view() const { return view_; }
    void setView(const map::MapView& view);
    // By whole zoom levels about the view's centre.
    void zoomBy(int levels);
    void fitAllTrips();
    void setFollow(bool follow);
    bool follows() const { return follow_; }

    // A status report was added to the trail; `hadFix`: it had a fix.
    void trailChanged(bool hadFix);
    void setTrips(std::vector<map::TripPoints> trips);
    const std::vector<map::TripPoints>& trips() const { return trips_; }
    // The trip row drawn highlighted, 0 for none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return highlighted_; }

    // Where the marker is drawn, empty without a fix.
    std::optional<map::ViewPoint> markerPoint() const;
    // The marker's caption: "last fix 3 min ago" while the fix is stale.
    QString markerCaption(int64_t nowMs) const;
    static QString fixAgeText(int64_t ageMs);
    const TileLayer& tiles() const { return *tiles_; }

signals:
    // A click on trip points: their rows, nearest first.
    void tripsClicked(const QList<int>& rows);
    // A right-click on a trip's start or end point.
    void tripMenuRequested(int row, bool atEnd, const QPoint& globalPos);
    void followChanged(bool follow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintTrail(QPainter& painter, int64_t nowMs) const;
    void paintTrips(QPainter& painter) const;
    void paintMarker(QPainter& painter, int64_t nowMs) const;
    void paintOverlay(QPainter& painter) const;

    const map::MapTrail& trail_;
    TileLayer* tiles_;
    map::MapView view_;
    std::vector<map::TripPoints> trips_;
    int highlighted_ = 0;
    bool follow_ = false;
    bool lastHadFix_ = false;
    std::optional<QPoint> pressedAt_;
    QPoint lastDragAt_;
    bool dragging_ = false;
    double wheelSteps_ = 0;
};

}  // namespace tarvolink::console

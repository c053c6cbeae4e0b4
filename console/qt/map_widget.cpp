/*
 * Draws a slippy-map view in layers: tiles from the TileLayer, the trail of the unit fading with
 * age, the start and end points of trips, the marker at the last fix, then a scale bar, the tile
 * attribution and any tile note. All view changes go through setView, which stamps the widget's
 * size into view_, hands it to the tiles and repaints; zoomBy, fitAllTrips, follow mode, dragging,
 * the wheel and resizing all call it. Follow mode recentres on the last fix each time trailChanged
 * runs, and any drag or fit turns it off. A left press becomes a pan once it moves far enough;
 * otherwise its release is a click that reports the trip rows under it.
 */
#include "console/qt/map_widget.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

#include "console/qt/tile_layer.h"

namespace tarvolink::console {

namespace {

// A drag starts once the pointer has moved this far from the press.
constexpr int kDragPixels = 4;
// Passed as the margin to map::fitPoints when fitting all trips.
constexpr int kFitMargin = 24;
// The wanted scale bar length; map::scaleBar chooses the drawn length, which comes back in
// bar->pixels.
constexpr double kScaleBarPixels = 120;
// The trail fades from full to faint over this long.
constexpr int64_t kFadeMs = 4LL * 3600 * 1000;
// Each age step spans kFadeMs / 8, that is 30 minutes; paintTrail gives step 0 alpha 230 and each
// later step 20 less, down to 90 at step 7.
constexpr int kFadeSteps = 8;
// The period of the repaint timer, so a stale caption's count advances in 10-second jumps.
constexpr int kAgeRefreshMs = 10'000;
// Below a walking pace the heading is not shown.
constexpr double kMovingKmh = 3;
// Trip points are labelled from this zoom on, while no more than kMaxLabels show.
constexpr double kLabelZoom = 12;
// Labels are dropped altogether when more than this many would be shown.
constexpr size_t kMaxLabels = 40;

// Colours of the trail and a fresh marker, the start points, the end points, and the ring and
// dashed line of the highlighted trip.
const QColor kTrailColour(0x1e, 0x5a, 0xc8);
const QColor kStartColour(0x2e, 0x9d, 0x3c);
const QColor kEndColour(0xc8, 0x32, 0x28);
const QColor kHighlightColour(0xff, 0xa0, 0x00);

QString fromUtf8(const std::string& text)
{
    // Passing the size converts the whole string, including any bytes after an embedded NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A caption on a light box, so it reads over any tile.
void boxedText(QPainter& painter, const QPoint& anchor, Qt::Alignment corner, const QString& text)
{
    // The text's bounds, padded by 4 pixels left and right and 2 above and below.
    const QRect textRect = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    QRect box(QPoint(0, 0), textRect.size());
    // The anchor is the corner named by `corner`; for example the attribution passes (width,
    // height) with right and bottom, so its box sits in the bottom-right corner.
    if (corner & Qt::AlignRight)
        box.moveRight(anchor.x());
    else
        box.moveLeft(anchor.x());
    if (corner & Qt::AlignBottom)
        box.moveBottom(anchor.y());
    else
        box.moveTop(anchor.y());
    // Translucent white (alpha 200), so the tile shows faintly through.
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// The trail is held by reference and read at each paint, so it must outlive the widget; parenting
// the tile layer ties its lifetime to this widget.
MapWidget::MapWidget(const map::MapTrail& trail, TileLayer* tiles, QWidget* parent)
    : QWidget(parent), trail_(trail), tiles_(tiles)
{
    setObjectName("mapView");
    tiles_->setParent(this);
    // Moves then arrive only while a button is held, which is all mouseMoveEvent handles.
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    // Width and height of view_ are filled by the first resizeEvent, through setView.
    view_.zoom = 2;
    // qOverload picks the no-argument update() from QWidget's overloads.
    connect(tiles_, &TileLayer::changed, this, qOverload<>(&QWidget::update));
    // The marker's age goes on while no report comes.
    auto* ageTimer = new QTimer(this);
    ageTimer->setInterval(kAgeRefreshMs);
    connect(ageTimer, &QTimer::timeout, this, [this] {
        // Only a stale marker has a caption whose age text changes, so a fresh marker causes no
        // repaint.
        if (!markerCaption(QDateTime::currentMSecsSinceEpoch()).isEmpty())
            update();
    });
    ageTimer->start();
}

void MapWidget::setView(const map::MapView& view)
{
    // Any width and height in the given view are replaced by the widget's own size.
    view_ = view;
    view_.width = width();
    view_.height = height();
    tiles_->setView(view_);
    update();
}

void MapWidget::zoomBy(int levels)
{
    // The current zoom is rounded first, so a fractional zoom from fitAllTrips snaps to whole
    // levels: 12.4 zoomed in by 1 becomes 13, about the widget's centre.
    setView(view_.zoomedAbout(width() / 2.0, height() / 2.0, std::round(view_.zoom) + levels, kMinZoom));
}

void MapWidget::fitAllTrips()
{
    const std::optional<map::MapFit> fit = map::fitPoints(map::tripPositions(trips_), width(), height(), kFitMargin);
    // With nothing returned by fitPoints the view and follow mode stay as they are.
    if (!fit)
        return;
    // Follow goes off first, so the next trailChanged does not pull the view away from the fit.
    setFollow(false);
    map::MapView view = view_;
    view.centre = fit->centre;
    view.zoom = fit->zoom;
    setView(view);
}

void MapWidget::setFollow(bool follow)
{
    // Unchanged values return early, so followChanged is emitted only on a real change.
    if (follow_ == follow)
        return;
    follow_ = follow;
    emit followChanged(follow_);
    if (follow_)
        trailChanged(lastHadFix_);
}

void MapWidget::trailChanged(bool hadFix)
{
    // Kept for markerCaption, which shows the age whenever the last report had no fix.
    lastHadFix_ = hadFix;
    const std::optional<map::TrailFix> fix = trail_.lastFix();
    if (follow_ && fix) {
        map::MapView view = view_;
        view.centre = fix->position;
        setView(view);
        return;
    }
    // Without follow or a fix the view stays put; the repaint shows the new trail and marker.
    update();
}

void MapWidget::setTrips(std::vector<map::TripPoints> trips)
{
    trips_ = std::move(trips);
    update();
}

void MapWidget::setHighlightedRow(int row)
{
    highlighted_ = row;
    update();
}

std::optional<map::ViewPoint> MapWidget::markerPoint() const
{
    const std::optional<map::TrailFix> fix = trail_.lastFix();
    if (!fix)
        return std::nullopt;
    // The same projection paintMarker uses, so this is where the marker is drawn.
    return view_.toView(fix->position);
}

QString MapWidget::fixAgeText(int64_t ageMs)
{
    // Negative ages count as 0 and each unit truncates: 59 999 ms gives "59 s", 90 000 ms "1 min",
    // 7 199 999 ms "1 h".
    const int64_t seconds = std::max<int64_t>(ageMs, 0) / 1000;
    if (seconds < 60)
        return QString("last fix %1 s ago").arg(seconds);
    if (seconds < 3600)
        return QString("last fix %1 min ago").arg(seconds / 60);
    return QString("last fix %1 h ago").arg(seconds / 3600);
}

QString MapWidget::markerCaption(int64_t nowMs) const
{
    const std::optional<int64_t> age = trail_.lastFixAgeMs(nowMs);
    // Empty when there is no fix age, or when the last report had a fix younger than kStaleFixMs;
    // a report without a fix shows the age at once, so 12 s without a fix gives "last fix 12 s
    // ago".
    if (!age || (lastHadFix_ && *age < kStaleFixMs))
        return {};
    return fixAgeText(*age);
}

void MapWidget::paintEvent(QPaintEvent*)
{
    // One timestamp for the trail fade and the marker, so both use the same age in a frame.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    QPainter painter(this);
    tiles_->paint(painter, view_);
    // Set after the tiles are painted, so only the drawing above them is antialiased.
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrail(painter, now);
    paintTrips(painter);
    paintMarker(painter, now);
    paintOverlay(painter);
}

void MapWidget::paintTrail(QPainter& painter, int64_t nowMs) const
{
    // Fewer than two points after thinning make no segment, so nothing is drawn.
    const std::vector<map::TrailPoint> points = trail_.thinned(view_.zoom, kTrailPixels, nowMs);
    if (points.size() < 2)
        return;
    // World pixels to view pixels: one offset, the copy of the world nearest
    // the centre.
    const map::WorldPoint centre = map::project(view_.centre, view_.zoom);
    const double world = map::worldSize(view_.zoom);
    const auto toView = [&](const map::WorldPoint& p) {
        double dx = p.x - centre.x;
        // Wraps the horizontal offset to within half a world: with a world of 1024 pixels, dx 900
        // becomes 900 - 1024 = -124.
        dx -= world * std::round(dx / world);
        return QPointF(dx + view_.width / 2.0, p.y - centre.y + view_.height / 2.0);
    };
    // Segments wholly to one side of the view are not drawn (a long trail
    // seen zoomed in is mostly off screen).
    const QRectF area = QRectF(rect()).adjusted(-4, -4, 4, 4);
    const auto offView = [&area](const QPointF& a, const QPointF& b) {
        return (a.x() < area.left() && b.x() < area.left()) || (a.x() > area.right() && b.x() > area.right()) ||
               (a.y() < area.top() && b.y() < area.top()) || (a.y() > area.bottom() && b.y() > area.bottom());
    };
    // Consecutive segments of one age step as one polyline: fewer caps and
    // joins for the stroker than separate lines.
    std::array<std::vector<QPolygonF>, kFadeSteps> byAge;
    QPointF previous = toView(points.front().world);
    QPolygonF* open = nullptr;
    size_t openStep = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF here = toView(points[i].world);
        // A new run or an off-view segment closes the open polyline; the next drawn segment starts
        // a fresh one at its previous point.
        if (points[i].startsRun || offView(previous, here)) {
            open = nullptr;
        } else {
            // Clamping keeps the step in 0..7: an age of 90 minutes gives 5 400 000 × 8 / 14 400
            // 000 = 3.
            const int64_t age = std::clamp<int64_t>(points[i].ageMs, 0, kFadeMs - 1);
            const auto step = static_cast<size_t>(age * kFadeSteps / kFadeMs);
            // A step change starts a new polyline from the shared point, so bands of two ages meet
            // without a gap.
            if (!open || step != openStep) {
                // The pointer stays valid: only this step's vector grows, and when it does, open
                // is moved to its new last element.
                open = &byAge[step].emplace_back(QPolygonF{previous});
                openStep = step;
            }
            open->append(here);
        }
        previous = here;
    }
    // Step 0, the newest, is drawn at alpha 230; each older step is 20 lower.
    for (int step = 0; step < kFadeSteps; ++step) {
        QColor colour = kTrailColour;
        colour.setAlpha(230 - step * 20);
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPolygonF& line : byAge[static_cast<size_t>(step)])
            painter.drawPolyline(line);
    }
}

void MapWidget::paintTrips(QPainter& painter) const
{
    // Grown by 20 pixels, so a dot whose centre is just outside the view still shows its visible
    // part.
    const QRectF area = QRectF(rect()).adjusted(-20, -20, 20, 20);
    // Labels only where they can be read: zoomed in, and few of them.
    std::vector<std::pair<QPoint, const std::string*>> labels;
    const auto drawPoint = [&](const std::optional<map::LatLon>& at, const std::string& label, const QColor& colour,
                               bool highlighted) {
        if (!at)
            return;
        const map::ViewPoint p = view_.toView(*at);
        const QPointF centre(p.x, p.y);
        if (!area.contains(centre))
            return;
        // The highlighted trip's points are larger, with a thick highlight-coloured ring instead
        // of the thin white one.
        const double radius = highlighted ? 7 : 5;
        painter.setPen(QPen(highlighted ? kHighlightColour : Qt::white, highlighted ? 3 : 1.5));
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
        // The label's top-left corner sits just right of the dot and level with its top.
        const QPoint anchor = (centre + QPointF(radius + 2, -radius)).toPoint();
        if (highlighted)
            boxedText(painter, anchor, Qt::AlignLeft | Qt::AlignTop, fromUtf8(label));
        else if (view_.zoom >= kLabelZoom && labels.size() <= kMaxLabels)
            labels.emplace_back(anchor, &label);
    };
    // The highlighted trip is skipped here and drawn last, so it sits on top of the others.
    const map::TripPoints* chosen = nullptr;
    for (const map::TripPoints& trip : trips_) {
        if (trip.row == highlighted_) {
            chosen = &trip;
            continue;
        }
        drawPoint(trip.start, trip.startLabel, kStartColour, false);
        drawPoint(trip.end, trip.endLabel, kEndColour, false);
    }
    // With more than kMaxLabels no label is drawn at all.
    if (labels.size() <= kMaxLabels)
        for (size_t i = 0; i < labels.size(); ++i) {
            // A place many trips share is labelled once.
            const auto same = [&](const auto& other) {
                // A label counts as already drawn when an earlier one has the same text and lies
                // less than 8 pixels away, measured as a Manhattan distance.
                return *other.second == *labels[i].second && (other.first - labels[i].first).manhattanLength() < 8;
            };
            if (std::none_of(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(i), same))
                boxedText(painter, labels[i].first, Qt::AlignLeft | Qt::AlignTop, fromUtf8(*labels[i].second));
        }
    if (chosen == nullptr)
        return;
    // The dashed line is drawn only when the trip has both ends, and before the points so the dots
    // cover its ends.
    if (chosen->start && chosen->end) {
        const map::ViewPoint a = view_.toView(*chosen->start);
        const map::ViewPoint b = view_.toView(*chosen->end);
        painter.setPen(QPen(kHighlightColour, 4, Qt::DashLine, Qt::RoundCap));
        painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
    }
    drawPoint(chosen->start, chosen->startLabel, kStartColour, true);
    drawPoint(chosen->end, chosen->endLabel, kEndColour, true);
}

void MapWidget::paintMarker(QPainter& painter, int64_t nowMs) const
{
    const std::optional<map::TrailFix> fix = trail_.lastFix();
    if (!fix)
        return;
    const map::ViewPoint p = view_.toView(fix->position);
    const QString caption = markerCaption(nowMs);
    // A stale marker (non-empty caption) turns grey.
    const QColor colour = caption.isEmpty() ? kTrailColour : QColor(0x80, 0x80, 0x80);
    // save and restore keep the translation and rotation from reaching the caption and overlay.
    painter.save();
    painter.translate(p.x, p.y);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(colour);
    // The arrow needs a heading, a speed of at least kMovingKmh (a missing speed counts as 0) and
    // a fresh fix. Its tip points up at heading 0, and Qt's rotation turns it clockwise, so a
    // heading of 90 points right.
    if (fix->headingDegrees && fix->speedKmh.value_or(0) >= kMovingKmh && caption.isEmpty()) {
        painter.rotate(*fix->headingDegrees);
        QPainterPath arrow;
        arrow.moveTo(0, -12);
        arrow.lineTo(8, 9);
        arrow.lineTo(0, 4);
        arrow.lineTo(-8, 9);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    } else {
        painter.drawEllipse(QPointF(0, 0), 7, 7);
    }
    painter.restore();
    if (!caption.isEmpty())
        boxedText(painter, QPoint(static_cast<int>(p.x) + 10, static_cast<int>(p.y) + 8), Qt::AlignLeft | Qt::AlignTop,
                  caption);
}

void MapWidget::paintOverlay(QPainter& painter) const
{
    // Antialiasing goes off so the 2-pixel lines of the scale bar stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (const std::optional<map::ScaleBar> bar =
            map::scaleBar(map::metresPerPixel(view_.centre.latitude, view_.zoom), kScaleBarPixels)) {
        const int left = 8;
        const int bottom = height() - 8;
        const int right = left + static_cast<int>(std::lround(bar->pixels));
        // The backing box reaches 3 pixels past each end of the bar and 20 pixels above the line,
        // enough for the label.
        painter.fillRect(QRect(left - 3, bottom - 20, right - left + 6, 23), QColor(255, 255, 255, 170));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(left, bottom, right, bottom);
        painter.drawLine(left, bottom, left, bottom - 5);
        painter.drawLine(right, bottom, right, bottom - 5);
        painter.drawText(QRect(left, bottom - 20, right - left, 16), Qt::AlignCenter, fromUtf8(bar->label));
    }
    const QString attribution = tiles_->attribution();
    if (!attribution.isEmpty())
        boxedText(painter, QPoint(width(), height()), Qt::AlignRight | Qt::AlignBottom, attribution);
    // The tile note is boxed in the top-left corner, the attribution in the bottom-right corner.
    if (!tiles_->note().isEmpty())
        boxedText(painter, QPoint(0, 0), Qt::AlignLeft | Qt::AlignTop, tiles_->note());
}

void MapWidget::resizeEvent(QResizeEvent*)
{
    // Re-setting the same view picks up the new size and passes it on to the tiles.
    setView(view_);
}

void MapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a left press arms a drag or click; any other button leaves pressedAt_ empty, so moves
    // and releases are then ignored.
    pressedAt_ = event->position().toPoint();
    lastDragAt_ = *pressedAt_;
    dragging_ = false;
}

void MapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedAt_)
        return;
    const QPoint at = event->position().toPoint();
    // Under 4 pixels of Manhattan distance from the press it is still a click; once a drag starts,
    // the threshold no longer applies.
    if (!dragging_ && (at - *pressedAt_).manhattanLength() < kDragPixels)
        return;
    dragging_ = true;
    setFollow(false);
    // Each move pans by the change since the last move, not since the press, so the pans add up to
    // the whole drag.
    const QPoint delta = at - lastDragAt_;
    lastDragAt_ = at;
    setView(view_.panned(delta.x(), delta.y()));
}

void MapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedAt_)
        return;
    // Only a release with no drag counts as a click; the press state is cleared either way.
    const bool click = !dragging_;
    pressedAt_.reset();
    dragging_ = false;
    if (!click)
        return;
    QList<int> rows;
    // Rows keep the order map::tripsAt returns them in.
    for (const map::TripHit& hit :
         map::tripsAt(trips_, view_, event->position().x(), event->position().y(), kHitRadius))
        rows.append(hit.row);
    if (!rows.isEmpty())
        emit tripsClicked(rows);
}

void MapWidget::wheelEvent(QWheelEvent* event)
{
    // Whole zoom levels, so tiles are drawn at their own size; a touchpad's
    // small steps add up.
    wheelSteps_ += event->angleDelta().y() / 120.0;
    // The cast truncates toward zero, so -1.2 gives -1 and leaves -0.2 for the next event.
    const int levels = static_cast<int>(wheelSteps_);
    if (levels == 0)
        return;
    wheelSteps_ -= levels;
    // The zoom is about the pointer, so the point under it stays put.
    setView(view_.zoomedAbout(event->position().x(), event->position().y(), std::round(view_.zoom) + levels, kMinZoom));
}

void MapWidget::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<map::TripHit> hits = map::tripsAt(trips_, view_, event->pos().x(), event->pos().y(), kHitRadius);
    // Only the first hit gets a menu; atEnd tells whether it was the trip's end point.
    if (!hits.empty())
        emit tripMenuRequested(hits.front().row, hits.front().end == map::TripEnd::End, event->globalPos());
}

}  // namespace tarvolink::console

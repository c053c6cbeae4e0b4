/*
 * Holds map tile images in memory, keyed by packed tile index, and fetches the current view's
 * tiles. Files are loaded at once; network tiles go through a queue behind a disk cache. setView
 * orders tiles from the centre outward, aborts requests for tiles no longer in view, trims memory
 * and queues what is missing. startNext keeps at most kMaxInFlight requests open, and finished
 * stores the image or records a failure, then starts the next request. failedAt_ delays retries by
 * kRetryMs, and refreshNote keeps the note in step with failures in view. paint draws held tiles,
 * part of a coarser tile, or a labelled grid square.
 */
#include "console/qt/tile_layer.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvolink::console {

namespace {

// A request that hangs is given up after this long.
constexpr int kTransferTimeoutMs = 20'000;
// Tiles kept in memory beyond those in view.
constexpr qsizetype kMemoryTiles = 256;

quint64 keyOf(const map::TileIndex& tile)
{
    // Zoom sits from bit 58, x from bit 29 and y in the low bits. Keys stay distinct while x and y
    // are below 2^29. For example, zoom 3, x 5, y 2 gives (3<<58)|(5<<29)|2.
    return (static_cast<quint64>(tile.zoom) << 58) | (static_cast<quint64>(static_cast<quint32>(tile.x)) << 29) |
           static_cast<quint64>(static_cast<quint32>(tile.y));
}

QString fromView(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QImage decoded(const QByteArray& bytes)
{
    // Bytes that do not decode leave a null image, which callers test with isNull.
    QImage image;
    (void)image.loadFromData(bytes);
    return image;
}

}  // namespace

TileLayer::TileLayer(const QString& addressTemplate, const QString& cacheFolder, const QString& userAgent,
                     QObject* parent)
    : QObject(parent), template_(addressTemplate), userAgent_(userAgent)
{
    const map::TemplateCheck check = map::checkTileTemplate(template_.toStdString());
    // A refused template is replaced by the default, and its reason is kept in templateNote_ so
    // the note can show it again whenever no tile is failing.
    if (check != map::TemplateCheck::Ok) {
        templateNote_ = "Map tile address not used (" + fromView(map::templateProblem(check)) + ")";
        note_ = templateNote_;
        template_ = fromView(map::kDefaultTileTemplate);
    }
    fromFiles_ = template_.startsWith("file:", Qt::CaseInsensitive);
    // File templates need no network manager, so network_ stays null and startNext never sends
    // requests.
    if (fromFiles_)
        return;
    network_ = new QNetworkAccessManager(this);
    // The cache is parented to the manager, which also takes it through setCache.
    auto* cache = new QNetworkDiskCache(network_);
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(kCacheBytes);
    network_->setCache(cache);
    // Every reply, including aborted ones, comes back through finished.
    connect(network_, &QNetworkAccessManager::finished, this, &TileLayer::finished);
}

TileLayer::~TileLayer()
{
    // Replies still open end quietly with the manager.
    if (network_ != nullptr)
        disconnect(network_, nullptr, this, nullptr);
}

QString TileLayer::settingsTemplate()
{
    return QSettings().value(kTileTemplateSetting, fromView(map::kDefaultTileTemplate)).toString();
}

QString TileLayer::defaultCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("tiles");
}

QString TileLayer::attribution() const
{
    // The credit is chosen by the template's host suffix alone.
    return QUrl(template_).host().endsWith("openstreetmap.org") ? QString("© OpenStreetMap contributors") : QString();
}

QString TileLayer::addressOf(const map::TileIndex& tile) const
{
    return QString::fromStdString(map::tileAddress(template_.toStdString(), tile));
}

bool TileLayer::hasTile(const map::TileIndex& tile) const
{
    return tiles_.contains(keyOf(tile));
}

// Linear search over inView_, which holds each tile once.
bool TileLayer::wanted(const map::TileIndex& tile) const
{
    return std::find(inView_.begin(), inView_.end(), tile) != inView_.end();
}

void TileLayer::setView(const map::MapView& view)
{
    const map::TileCover cover = map::tilesCovering(view);
    // Each tile once, nearest the view's centre first.
    std::vector<std::pair<double, map::TileIndex>> byDistance;
    for (const map::TileSlot& slot : cover.tileSlots) {
        // Distance from the tile's centre to the view's centre, in pixels. Squared distance is
        // enough to order the tiles.
        const double dx = slot.left + cover.tilePixels / 2 - view.width / 2.0;
        const double dy = slot.top + cover.tilePixels / 2 - view.height / 2.0;
        byDistance.emplace_back(dx * dx + dy * dy, slot.tile);
    }
    // A stable sort keeps the cover's order among tiles at equal distance.
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    inView_.clear();
    for (const auto& [distance, tile] : byDistance)
        if (!wanted(tile))
            inView_.push_back(tile);

    // Requests for tiles gone from view are dropped (the queue first: an
    // aborted reply finishes at once and starts the next).
    queue_.clear();
    // The loop walks a copy because an abort finishes the reply at once, and finished then erases
    // that entry from inFlight_.
    for (const auto& [tile, reply] : std::vector(inFlight_))
        if (!wanted(tile))
            reply->abort();
    // Trimming starts only above kMemoryTiles, and then drops every tile not in view. With 300
    // held and 20 in view, 280 are erased.
    if (tiles_.size() > kMemoryTiles)
        for (auto it = tiles_.begin(); it != tiles_.end();) {
            const quint64 key = it.key();
            const bool keep = std::any_of(inView_.begin(), inView_.end(),
                                          [&](const map::TileIndex& tile) { return keyOf(tile) == key; });
            it = keep ? std::next(it) : tiles_.erase(it);
        }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const map::TileIndex& tile : inView_) {
        const quint64 key = keyOf(tile);
        // A tile is skipped if it is held, or if it failed less than kRetryMs ago. For example, a
        // tile that failed 10 s ago waits 20 s more.
        if (tiles_.contains(key) || (failedAt_.contains(key) && now - failedAt_.value(key) < kRetryMs))
            continue;
        if (std::any_of(inFlight_.begin(), inFlight_.end(), [&](const auto& f) { return f.first == tile; }))
            continue;
        // File tiles load synchronously here; network tiles join the queue in centre-first order.
        if (fromFiles_)
            loadFile(tile);
        else
            queue_.push_back(tile);
    }
    // The note is updated first, then requests start from the fresh queue.
    refreshNote();
    startNext();
}

void TileLayer::loadFile(const map::TileIndex& tile)
{
    // The file: address from the template is turned into a local path; a file that cannot be read
    // counts as a failure for the retry delay.
    const QString path = QUrl(addressOf(tile)).toLocalFile();
    QImage image(path);
    if (image.isNull()) {
        fail(tile, "no tile file " + path);
        return;
    }
    tiles_.insert(keyOf(tile), std::move(image));
}

void TileLayer::startNext()
{
    while (!fromFiles_ && inFlight() < kMaxInFlight && !queue_.empty()) {
        const map::TileIndex tile = queue_.front();
        queue_.pop_front();
        QNetworkRequest request(QUrl(addressOf(tile)));
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
        // PreferCache lets a cached tile that has not expired be served without asking the server.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // A stalled transfer ends as an error after kTransferTimeoutMs and is handled like any
        // other failure.
        request.setTransferTimeout(kTransferTimeoutMs);
        inFlight_.emplace_back(tile, network_->get(request));
    }
}

void TileLayer::finished(QNetworkReply* reply)
{
    // deleteLater keeps the reply usable for the rest of this method.
    reply->deleteLater();
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(), [&](const auto& f) { return f.second == reply; });
    // Only replies still listed in inFlight_ are handled; any other reply is ignored.
    if (it == inFlight_.end())
        return;
    const map::TileIndex tile = it->first;
    inFlight_.erase(it);

    // A cancelled reply records nothing and emits no change; it only frees a slot for startNext.
    if (reply->error() != QNetworkReply::OperationCanceledError) {
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image = decoded(reply->readAll());
        // Offline or refused: a cached copy, also one past its expiry.
        if (image.isNull() && network_->cache() != nullptr)
            if (const std::unique_ptr<QIODevice> cached{network_->cache()->data(reply->request().url())})
                image = decoded(cached->readAll());
        if (!image.isNull()) {
            tiles_.insert(keyOf(tile), std::move(image));
            failedAt_.remove(keyOf(tile));
            refreshNote();
        } else {
            // The reason is chosen in order: HTTP 400 or above gives "the server answered 404 Not
            // Found"; a successful reply that does not decode gives "a tile that is not an image";
            // anything else uses Qt's error text.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            fail(tile, status >= 400 ? QString("the server answered %1 %2").arg(status).arg(phrase).trimmed()
                       : reply->error() == QNetworkReply::NoError ? QString("a tile that is not an image")
                                                                  : reply->errorString());
        }
        emit changed();
    }
    startNext();
}

void TileLayer::fail(const map::TileIndex& tile, const QString& reason)
{
    // The timestamp starts the retry delay, and lastFailure_ is what the note will show.
    failedAt_.insert(keyOf(tile), QDateTime::currentMSecsSinceEpoch());
    lastFailure_ = reason;
    refreshNote();
}

void TileLayer::refreshNote()
{
    // A tile counts as missing only if it is in view, has failed, and is not held. Otherwise the
    // note falls back to templateNote_.
    const bool missing = std::any_of(inView_.begin(), inView_.end(), [&](const map::TileIndex& tile) {
        return failedAt_.contains(keyOf(tile)) && !tiles_.contains(keyOf(tile));
    });
    note_ = missing ? "Map tiles unavailable: " + lastFailure_ : templateNote_;
}

std::optional<std::pair<QImage, QRectF>> TileLayer::standIn(const map::TileIndex& tile) const
{
    // The search goes up to kStandInLevels zooms coarser, and never above zoom 0.
    for (int up = 1; up <= kStandInLevels && up <= tile.zoom; ++up) {
        const map::TileIndex parent{tile.x >> up, tile.y >> up, tile.zoom - up};
        const auto found = tiles_.constFind(keyOf(parent));
        if (found == tiles_.constEnd())
            continue;
        // For tile (13,6) at zoom 10, one level up the parent is (6,3) at zoom 9. With a 256-pixel
        // parent, part is 128, so the source rectangle is (128, 0, 128, 128), the parent's
        // top-right quarter.
        const double part = found->width() / static_cast<double>(1 << up);
        return std::pair{*found,
                         QRectF((tile.x - (parent.x << up)) * part, (tile.y - (parent.y << up)) * part, part, part)};
    }
    return std::nullopt;
}

void TileLayer::paint(QPainter& painter, const map::MapView& view) const
{
    const map::TileCover cover = map::tilesCovering(view);
    // Positions are floored and the size is rounded up, so neighbouring tiles overlap by up to a
    // pixel instead of leaving seams.
    const int size = static_cast<int>(std::ceil(cover.tilePixels));
    painter.save();
    // Smooth scaling is used only when tiles are drawn at a size other than kTileSize.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(cover.tilePixels - map::kTileSize) > 0.01);
    for (const map::TileSlot& slot : cover.tileSlots) {
        const QRect target(static_cast<int>(std::floor(slot.left)), static_cast<int>(std::floor(slot.top)), size, size);
        const auto found = tiles_.constFind(keyOf(slot.tile));
        if (found != tiles_.constEnd()) {
            painter.drawImage(target, *found);
            continue;
        }
        // A coarser tile held already stands in, enlarged, until this one comes.
        if (const std::optional<std::pair<QImage, QRectF>> coarser = standIn(slot.tile)) {
            painter.drawImage(QRectF(target), coarser->first, coarser->second);
            continue;
        }
        painter.fillRect(target, QColor(0xee, 0xee, 0xe8));
        painter.setPen(QColor(0xc8, 0xc8, 0xc0));
        painter.drawRect(target.adjusted(0, 0, -1, -1));
        painter.drawText(target, Qt::AlignCenter,
                         QString("%1/%2/%3").arg(slot.tile.zoom).arg(slot.tile.x).arg(slot.tile.y));
    }
    painter.restore();
}

}  // namespace tarvolink::console

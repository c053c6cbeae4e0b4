#pragma once
// The map's tile layer: tiles fetched from a template address (http(s) or a
// folder on disk), kept on disk by a bounded cache that honours the server's
// expiry, and painted under the map's other layers. At most two requests are
// in flight; the rest wait in a queue that each new view replaces, so tiles
// no longer in view are never asked for. A tile that cannot be had is drawn
// as a grid square with its coordinates, and one quiet note says why.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "console/core/web_mercator.h"

class QNetworkAccessManager;
class QNetworkReply;
class QPainter;

namespace tarvolink::console {

// The tile address setting, checked with map::checkTileTemplate.
inline constexpr const char* kTileTemplateSetting = "map/tileTemplate";

class TileLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 2;
    static constexpr qint64 kCacheBytes = 100LL * 1024 * 1024;
    // A tile that failed is asked for again only after this long.
    static constexpr qint64 kRetryMs = 30'000;
    // A missing tile is drawn from a held tile up to this many zooms coarser.
    static constexpr int kStandInLevels = 3;

    // `addressTemplate`: an unusable one falls back to the default with a
    // note. `cacheFolder`: the disk cache's folder. `userAgent`: sent with
    // every request ("TarvolinkTrack/1.0").
    TileLayer(const QString& addressTemplate, const QString& cacheFolder, const QString& userAgent,
              QObject* parent = nullptr);
    ~TileLayer() override;

    // The template from the settings (kTileTemplateSetting), the default when unset.
    static QString settingsTemplate();
    // The cache folder: CacheLocation/tiles.
    static QString defaultCacheFolder();

    // The view to show: its tiles are asked for, the queue holds only them.
    void setView(const map::MapView& view);
    // The tiles of the last view (or what can stand in for them), then the
    // grid for missing ones.
    void paint(QPainter& painter, const map::MapView& view) const;

    const QString& addressTemplate() const { return template_; }
    // "© OpenStreetMap contributors" for OpenStreetMap's tiles, else empty.
    QString attribution() const;
    // Why tiles are missing ("Map tiles unavailable: ..."), or the template
    // that was refused; empty while all is well.
    const QString& note() const { return note_; }
    bool hasTile(const map::TileIndex& tile) const;
    int inFlight() const { return static_cast<int>(inFlight_.size()); }
    int queued() const { return static_cast<int>(queue_.size()); }

signals:
    // A tile arrived or the note changed: paint again.
    void changed();

private:
    void startNext();
    void finished(QNetworkReply* reply);
    void loadFile(const map::TileIndex& tile);
    void fail(const map::TileIndex& tile, const QString& reason);
    // The note for the tiles in view: the last failure while one is missing.
    void refreshNote();
    QString addressOf(const map::TileIndex& tile) const;
    bool wanted(const map::TileIndex& tile) const;
    // A coarser tile held and the part of it that covers `tile`.
    std::optional<std::pair<QImage, QRectF>> standIn(const map::TileIndex& tile) const;

    QString template_;
    QString userAgent_;
    QString note_;
    QString templateNote_;  // the refused template, kept while no tile fails
    QString lastFailure_;
    bool fromFiles_ = false;
    QNetworkAccessManager* network_ = nullptr;
    QHash<quint64, QImage> tiles_;
    QHash<quint64, qint64> failedAt_;  // key -> ms since epoch
    std::deque<map::TileIndex> queue_;
    std::vector<std::pair<map::TileIndex, QNetworkReply*>> inFlight_;
    std::vector<map::TileIndex> inView_;
};

}  // namespace tarvolink::console

// Writes a folder of map-like tiles ({z}/{x}/{y}.png) round a place, for the
// console's map screenshot through a file: tile template.
// Usage: map_tile_folder FOLDER LATITUDE LONGITUDE [RADIUS]

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "console/core/web_mercator.h"
#include "tile_server.h"

namespace map = tarvolink::console::map;

// Writes the same square of tiles round the centre at each zoom from 10 to 17, one PNG per tile
// index, and reports how many were saved.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: map_tile_folder FOLDER LATITUDE LONGITUDE [RADIUS]\n");
        // Exit code 2 when arguments are missing.
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const map::LatLon centre{std::atof(argv[2]), std::atof(argv[3])};
    // The default radius 4 gives a 9 by 9 block, 81 tiles per zoom and 648 over the eight zooms;
    // atof and atoi give 0 for unreadable input.
    const int radius = argc > 4 ? std::atoi(argv[4]) : 4;
    int written = 0;
    for (int zoom = 10; zoom <= 17; ++zoom) {
        const map::TileIndex middle = map::tileAt(map::project(centre, zoom), zoom);
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy) {
                const int x = middle.x + dx;
                const int y = middle.y + dy;
                const QString path = folder.filePath(QString("%1/%2/%3.png").arg(zoom).arg(x).arg(y));
                // Makes the zoom and column folders first, since saving the image does not create
                // them.
                QDir().mkpath(QFileInfo(path).path());
                if (tarvolink::console::testing::mapLikeTile(zoom, x, y).save(path, "PNG"))
                    ++written;
            }
    }
    std::printf("map_tile_folder: %d tiles in %s\n", written, argv[1]);
    return 0;
}

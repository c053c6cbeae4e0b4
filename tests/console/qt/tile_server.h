#pragma once
// A small HTTP server on 127.0.0.1 for the map's tile tests: it answers
// "/z/x/y.png" with a generated PNG tile, and for chosen paths with a 404, a
// slow answer or a dropped connection. It records each request's User-Agent
// and how many requests and connections were open at once.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarvolink::console::testing {

// A 256-pixel tile that looks like a bit of map: land, parks, a lake now and
// then, streets and winding main roads that run on across tiles.
inline QImage mapLikeTile(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto seed = static_cast<unsigned>(x * 7919 + y * 104729 + z * 31);
    painter.fillRect(QRect(20 + static_cast<int>(seed % 60), 140, 70, 50), QColor(0xc8, 0xe6, 0xb4));
    if (seed % 5 == 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xaa, 0xd3, 0xdf));
        painter.drawEllipse(QPoint(190, 200 - static_cast<int>(seed % 40)), 40, 24);
    }
    painter.setPen(QPen(Qt::white, 5));
    painter.drawLine(0, 96, 256, 96);
    painter.drawLine(160, 0, 160, 256);
    // Main roads: curves in world pixels, so they join at the tiles' edges.
    const double left = x * 256.0;
    const double top = y * 256.0;
    painter.setPen(QPen(QColor(0xf7, 0xc8, 0x6e), 9, Qt::SolidLine, Qt::RoundCap));
    for (int band = static_cast<int>(top / 600) - 1; band <= static_cast<int>((top + 256) / 600) + 1; ++band) {
        QPolygonF road;
        for (int i = -8; i <= 264; i += 8)
            road << QPointF(i, band * 600 + 90 * std::sin((left + i) / 410.0) - top);
        painter.drawPolyline(road);
    }
    for (int band = static_cast<int>(left / 700) - 1; band <= static_cast<int>((left + 256) / 700) + 1; ++band) {
        QPolygonF road;
        for (int i = -8; i <= 264; i += 8)
            road << QPointF(band * 700 + 110 * std::sin((top + i) / 380.0) - left, i);
        painter.drawPolyline(road);
    }
    return image;
}

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class TileServer : public QObject {
public:
    TileServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++openConnections_;
                maxConnections = std::max(maxConnections, openConnections_);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --openConnections_;
                    socket->deleteLater();
                });
            }
        });
    }

    // "http://127.0.0.1:<port>/{z}/{x}/{y}.png"
    QString addressTemplate() const { return QString("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort()); }
    void close() { server_.close(); }

    QSet<QString> notFound;  // "/z/x/y.png" answered 404
    QSet<QString> dropped;   // the connection closed without an answer
    QSet<QString> slow;      // answered after slowMs
    int slowMs = 600;
    int delayMs = 0;  // every answer after this long
    QString cacheControl = "max-age=86400";

    QStringList paths;       // every request, in order
    QStringList userAgents;  // of every request
    int maxInFlight = 0;
    int maxConnections = 0;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        int end = 0;
        while ((end = static_cast<int>(buffer.indexOf("\r\n\r\n"))) >= 0) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith("user-agent:"))
                    userAgents << QString::fromLatin1(line.mid(11).trimmed());
            paths << path;
            ++inFlight_;
            maxInFlight = std::max(maxInFlight, inFlight_);
            const int wait = slow.contains(path) ? slowMs : delayMs;
            QTimer::singleShot(wait, socket, [this, socket, path] { answer(socket, path); });
        }
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        --inFlight_;
        if (dropped.contains(path)) {
            socket->abort();
            return;
        }
        QByteArray body;
        QByteArray status = "200 OK";
        const QStringList parts = QString(path).remove(".png").split('/', Qt::SkipEmptyParts);
        if (notFound.contains(path) || parts.size() != 3) {
            status = "404 Not Found";
            body = "no such tile";
        } else {
            body = pngBytes(mapLikeTile(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()));
        }
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: " + (status.startsWith("200") ? "image/png" : "text/plain") +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nCache-Control: " + cacheControl.toLatin1() + "\r\n\r\n" + body);
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int inFlight_ = 0;
    int openConnections_ = 0;
};

}  // namespace tarvolink::console::testing

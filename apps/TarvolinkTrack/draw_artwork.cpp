// Draws the console's icon and banner picture into PNG files:
//   tarvolink-track-artwork <folder>
// The PNGs are kept in console/qt/resources; run this again after changing
// the drawing.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Maroon fills the icon's tile and both pin dots; silver draws the banner's cable, case outline
// and lettering.
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// A map pin whose point is at (x, tipY), head radius r.
QPainterPath pin(double x, double tipY, double r)
{
    QPainterPath path;
    // The head's centre sits 2.6 r above the tip: with r = 11 and tipY = 44 that is y 15.4, where
    // icon() puts its maroon dot.
    const double cy = tipY - 2.6 * r;
    path.moveTo(x, tipY);
    // Left flank: a curve from the tip up to the head's leftmost point (x − r, cy).
    path.cubicTo(x - 0.4 * r, tipY - 0.9 * r, x - r, cy + 0.9 * r, x - r, cy);
    // Starting at 180° and sweeping −180° runs from the left side over the top to the right side.
    path.arcTo(QRectF(x - r, cy - r, 2 * r, 2 * r), 180, -180);
    // The right flank mirrors the left back down to the tip, closing the outline.
    path.cubicTo(x + r, cy + 0.9 * r, x + 0.4 * r, tipY - 0.9 * r, x, tipY);
    return path;
}

QImage icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in a 64-unit square scaled to size, so the 48, 64, 128 and 256
    // pixel icons are one picture; at 48, one unit is 0.75 px.
    p.scale(size / 64.0, size / 64.0);

    p.setPen(Qt::NoPen);
    p.setBrush(kMaroon);
    // The tile leaves a 2-unit transparent margin on every side.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The trip: a dashed road from a start dot up to the pin.
    QPen road(QColor(0xE0, 0xE0, 0xE0), 3.2, Qt::DashLine, Qt::RoundCap);
    // Dash pattern entries are multiples of the pen width 3.2, giving dashes of about 5.1 units
    // and gaps of about 4.5, which the round caps then shorten.
    road.setDashPattern({1.6, 1.4});
    p.setPen(road);
    p.setBrush(Qt::NoBrush);
    QPainterPath trip;
    // The road ends at (42, 44), the pin's tip, and the pin is drawn over it afterwards.
    trip.moveTo(11, 52);
    trip.cubicTo(24, 50, 16, 36, 29, 34);
    trip.cubicTo(38, 33, 40, 40, 42, 44);
    p.drawPath(trip);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11, 52), 4, 4);

    p.setPen(QPen(QColor(0x40, 0x00, 0x00), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(pin(42, 44, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(kMaroon);
    // Uses the same 2.6 r offset as pin(), so the dot lands on the head's centre.
    p.drawEllipse(QPointF(42, 44 - 2.6 * 11), 4.5, 4.5);
    return image;
}

QImage banner()
{
    // Unlike the icon, the banner has one fixed size and no scaling.
    QImage image(120, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The unit on its USB cable.
    p.setPen(QPen(kSilver, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 42), QPointF(22, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0x9A, 0x9A));
    p.drawRect(QRectF(20, 36, 9, 12));
    p.setPen(QPen(kSilver, 2));
    p.setBrush(QColor(0x2B, 0x2B, 0x2B));
    p.drawRoundedRect(QRectF(29, 16, 80, 52), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x45, 0x45, 0x45));
    p.drawRoundedRect(QRectF(37, 24, 46, 8), 2, 2);
    p.setBrush(QColor(0x39, 0xD3, 0x53));
    p.drawEllipse(QPointF(97, 28), 4, 4);
    p.setBrush(QColor(0xB6, 0xFF, 0xC4));
    p.drawEllipse(QPointF(97, 28), 1.8, 1.8);

    // If this family is missing, Qt substitutes another font, so the lettering can differ between
    // machines.
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kSilver);
    p.drawText(QRectF(29, 40, 80, 20), Qt::AlignCenter, "TARVOLINK");

    p.setPen(QPen(QColor(0x40, 0x00, 0x00), 1));
    p.setBrush(Qt::white);
    // A smaller pin, r = 6: its tip at y 22 lies inside the case, whose top is at y 16, and its
    // head centre is at y 6.4.
    p.drawPath(pin(89, 22, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(kMaroon);
    p.drawEllipse(QPointF(89, 22 - 2.6 * 6), 2.4, 2.4);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication is made, so argc counts only what is left once Qt has removed
    // its own options.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvolink-track-artwork FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const int size : {48, 64, 128, 256})
        ok = icon(size).save(QString("%1/tarvolink-track-%2.png").arg(folder).arg(size)) && ok;
    ok = banner().save(folder + "/banner.png") && ok;
    return ok ? 0 : 1;
}

/*
 * Draws the program's icons in code rather than loading image files. painted() runs a drawing
 * callback at scales 1 and 2 for each of three icon modes, handing it that mode's colour. That way
 * one drawing serves normal, hover and disabled states on ordinary and high-density screens.
 * Shared helpers draw a letter in a ring and a chevron arrow on a disc. Program() instead draws
 * the application icon in fixed colours at several pixel sizes from a 64-unit design.
 */
#include "platform/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace varnel::Glyphs {
namespace {

const QColor Blue(0x63, 0x9D, 0xDB);

// The callback draws in logical units of `size`: the device pixel ratio maps them onto the doubled
// pixmap, so one set of coordinates serves both scales.
QIcon painted(int size, const std::function<void(QPainter&, const QColor&)>& draw)
{
    QIcon icon;
    const struct { QIcon::Mode mode; QColor colour; } modes[] = {
        {QIcon::Normal, Blue}, {QIcon::Active, Blue.darker(115)}, {QIcon::Disabled, QColor(0xC8, 0xC8, 0xC8)}};
    for (const auto& m : modes) {
        for (int scale : {1, 2}) {
            QPixmap pm(size * scale, size * scale);
            pm.setDevicePixelRatio(scale);
            // The pixmap is cleared to transparent first, because its pixels start undefined.
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, m.colour);
            // Painting is ended before the pixmap is added, so the icon receives the finished
            // image.
            p.end();
            icon.addPixmap(pm, m.mode);
        }
    }
    return icon;
}

QIcon letterInCircle(const QString& letter, bool serif)
{
    // The ring sits 3 units inside the 32-unit canvas, so the 2.2-wide pen stays inside it. The
    // letter is centred in the same rectangle.
    return painted(32, [=](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        // Qt substitutes another font when this family is not installed.
        QFont f(serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, letter);
    });
}

QIcon arrow(bool forward)
{
    return painted(28, [=](QPainter& p, const QColor& c) {
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 26, 26));
        QPainterPath a;
        // The two chevrons mirror each other about x = 14 (11↔17, 18.5↔9.5), the centre of the
        // 26-wide disc.
        if (forward) {
            a.moveTo(11, 7.5);
            a.lineTo(18.5, 14);
            a.lineTo(11, 20.5);
        } else {
            a.moveTo(17, 7.5);
            a.lineTo(9.5, 14);
            a.lineTo(17, 20.5);
        }
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(a);
    });
}

} // namespace

// Help uses a sans-serif "?" and Info a serif "i".
QIcon Help() { return letterInCircle(QStringLiteral("?"), false); }
QIcon Info() { return letterInCircle(QStringLiteral("i"), true); }
QIcon Back() { return arrow(false); }
QIcon Next() { return arrow(true); }

QIcon Restart()
{
    return painted(28, [](QPainter& p, const QColor& c) {
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 26, 26));
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt takes angles in sixteenths of a degree: the arc starts at 100° and sweeps 290°,
        // leaving a 70° gap near the top.
        p.drawArc(QRectF(8, 8, 12, 12), 100 * 16, 290 * 16);
        QPainterPath head;
        // The triangle sits at the arc's starting end, about (13, 8), and points along the sweep.
        head.moveTo(12.5, 5.5);
        head.lineTo(16.5, 8.2);
        head.lineTo(12.5, 11);
        head.closeSubpath();
        p.fillPath(head, Qt::white);
    });
}

QIcon Print()
{
    return painted(32, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10, 4, 12, 8));                // paper going in
        p.drawRoundedRect(QRectF(4, 12, 24, 11), 2, 2);  // the printer
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 19, 12, 9));               // the printed sheet
        p.setPen(QPen(c, 1.4));
        // Two lines stand for text on the printed sheet.
        p.drawLine(QPointF(12.5, 22.5), QPointF(19.5, 22.5));
        p.drawLine(QPointF(12.5, 25), QPointF(19.5, 25));
    });
}

QIcon SuggestMarkers()
{
    return painted(32, [](QPainter& p, const QColor& c) {
        // Three markers are joined by a dashed triangle.
        const QPointF spots[3] = {{7, 24}, {16, 7}, {26, 21}};
        p.setPen(QPen(c, 1.6, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(spots, 3);
        p.setPen(QPen(c, 2.0));
        // The white fill, drawn after the polygon, hides the dashed lines under each marker before
        // the centre dot goes on.
        p.setBrush(Qt::white);
        for (const QPointF& s : spots)
            p.drawEllipse(s, 4.2, 4.2);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (const QPointF& s : spots)
            p.drawEllipse(s, 1.8, 1.8);
    });
}

QIcon ChangedOnly()
{
    return painted(32, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath funnel;
        funnel.moveTo(5, 7);
        funnel.lineTo(27, 7);
        funnel.lineTo(18.5, 17);
        funnel.lineTo(18.5, 26);
        funnel.lineTo(13.5, 23);
        funnel.lineTo(13.5, 17);
        // Closing the path joins the spout back to the funnel's rim.
        funnel.closeSubpath();
        p.drawPath(funnel);
    });
}

QIcon Program()
{
    QIcon icon;
    // Each size is drawn directly rather than scaled, and Qt picks the closest size when showing
    // the icon.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // At 16 px the factor is 0.25, so the 60-unit square becomes 15 px.
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        p.setBrush(QColor(0xF3, 0xD9, 0xC4));
        p.drawEllipse(QRectF(10, 10, 44, 44));
        p.setBrush(QColor(0x6B, 0x45, 0x32));
        p.drawEllipse(QRectF(24, 22, 15, 13));
        p.setBrush(QColor(0x8C, 0x5E, 0x47));
        p.drawEllipse(QRectF(18, 39, 7, 6));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace varnel::Glyphs

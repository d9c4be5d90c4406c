/*
 * Paints the service logo into a transparent kLogoSize pixmap with antialiasing: a blue disc, a
 * white rounded answer sheet ruled with three blue lines, and a thick yellow tick drawn over the
 * sheet's lower corner.
 */
#include "server/service/gui/ServiceLogo.h"

#include <QPainter>
#include <QPainterPath>

namespace vm::gui {

QPixmap PaintedServiceLogo() {
    QPixmap pixmap(kLogoSize, kLogoSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Disc.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 80, 190));
    // The coordinates are fixed for a size of 120: the disc spans 4 to 116 on both axes, leaving a
    // 4-pixel margin.
    p.drawEllipse(QRectF(4, 4, 112, 112));
    // Answer sheet with three lines.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(34, 24, 52, 68), 4, 4);
    p.setPen(QPen(QColor(20, 80, 190), 4, Qt::SolidLine, Qt::RoundCap));
    for (int y : {40, 52, 64}) p.drawLine(QPointF(44, y), QPointF(76, y));
    // Tick over the sheet's corner.
    QPainterPath tick;
    tick.moveTo(60, 84);
    tick.lineTo(70, 94);
    tick.lineTo(92, 68);
    p.setPen(QPen(QColor(250, 190, 30), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pixmap;
}

}  // namespace vm::gui

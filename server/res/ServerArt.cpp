/*
 * Draws compiled-in SVG resources onto transparent square pixmaps: the icon at six sizes collected
 * into one QIcon, and the logo once at 120 pixels.
 */
#include "server/res/ServerArt.h"

#include <QPainter>
#include <QSvgRenderer>

namespace vm::gui {
namespace {

QPixmap Render(const QString& resource, int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared before the SVG is drawn.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon ServerIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Render(QStringLiteral(":/velmora/icon128.svg"), size));
    return icon;
}

QPixmap ServerLogo() { return Render(QStringLiteral(":/velmora/logo129.svg"), 120); }

}  // namespace vm::gui

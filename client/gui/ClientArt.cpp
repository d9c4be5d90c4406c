/*
 * Draws the compiled-in SVG resources into pixmaps: an icon at several square sizes, and the
 * background at whatever size is asked for, keeping only the most recent size.
 */
#include "client/gui/ClientArt.h"

#include <QPainter>
#include <QSvgRenderer>

namespace vm {
namespace {

const QString kBackground = QStringLiteral(":/client/background.svg");
const QString kIcon = QStringLiteral(":/client/icon.svg");

QPixmap Render(const QString& resource, QSize size) {
    QPixmap pixmap(size);
    // The transparent fill keeps parts the SVG leaves unpainted from showing uninitialised pixels.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

}  // namespace

QIcon ClientIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Render(kIcon, QSize(side, side)));
    return icon;
}

QSize BackgroundPicture::NaturalSize() { return QSize(2560, 1440); }

const QPixmap& BackgroundPicture::StretchedTo(QSize size) {
    // Only one size is cached, so a different size redraws the picture and replaces the cache.
    if (size != size_ || pixmap_.isNull()) {
        size_ = size;
        // An empty size gives a null pixmap, and no rendering is done for it.
        pixmap_ = size.isEmpty() ? QPixmap() : Render(kBackground, size);
    }
    return pixmap_;
}

}  // namespace vm

// The Client's own artwork, drawn for this project and compiled in as Qt
// resources (client/res): the login window's background picture (2560 x 1440)
// and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace vm {

QIcon ClientIcon();

// The background picture stretched over an area. The picture is drawn once
// for each size asked for; the same size again costs nothing.
class BackgroundPicture {
public:
    const QPixmap& StretchedTo(QSize size);
    // The size of the picture as drawn (2560 x 1440).
    static QSize NaturalSize();

private:
    QSize size_;
    QPixmap pixmap_;
};

}  // namespace vm

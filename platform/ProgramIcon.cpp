#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ProgramIcon
{

namespace
{

QImage drawn(int size, bool smooth)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.scale(size / 32.0, size / 32.0);

    // The album page, a second page peeking out behind it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.drawRoundedRect(QRectF(5, 2, 25, 27), 3, 3);
    painter.setBrush(QColor(0x2f, 0x7d, 0xd1));
    painter.drawRoundedRect(QRectF(2, 4, 25, 27), 3, 3);

    // The photo: sky, sun and two hills.
    const QRectF photo(5.5, 7.5, 18, 15);
    painter.setBrush(QColor(0xe8, 0xf4, 0xff));
    painter.drawRect(photo.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setBrush(QColor(0x8e, 0xcf, 0xf5));
    painter.drawRect(photo);
    painter.setBrush(QColor(0xff, 0xc8, 0x2e));
    painter.drawEllipse(QPointF(19.5, 11.5), 2.2, 2.2);
    QPainterPath hills;
    hills.moveTo(photo.bottomLeft());
    hills.lineTo(11, 13);
    hills.lineTo(15, 18);
    hills.lineTo(18, 15.5);
    hills.lineTo(photo.right(), 20);
    hills.lineTo(photo.bottomRight());
    hills.closeSubpath();
    painter.setBrush(QColor(0x2e, 0x9e, 0x4f));
    painter.drawPath(hills);

    // Binding rings on the left edge.
    painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
    for (double y : {9.0, 15.5, 22.0})
        painter.drawEllipse(QPointF(3.2, y), 1.1, 1.1);
    return picture;
}

} // namespace

QImage image(int size)
{
    return drawn(size, true);
}

QImage smallPicture()
{
    // Without smoothing the drawing has only its own few colours, well
    // under sixteen: they make the picture's colour table.
    const QImage picture = drawn(32, false).convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!colours.contains(picture.pixel(x, y)) && colours.size() < 16)
                colours.append(picture.pixel(x, y));
        }
    }
    return picture.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
}

QIcon icon()
{
    QIcon icon;
    for (int size : kSizes)
        icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

} // namespace ProgramIcon

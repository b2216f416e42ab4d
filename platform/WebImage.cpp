/*
 * Keeps the last successfully downloaded picture and paints it in a widget. WebPicture::show
 * copies the bytes, the decoded image and the address out of a finished download and emits
 * changed. WebImage listens to that signal, drops its cached scaled pixmap, takes the address as
 * its accessible name and repaints. Painting fits the image inside the widget with its aspect
 * ratio kept, and rescales only when the target's device-pixel size or ratio changes.
 */
#include "WebImage.h"

#include <QFile>
#include <QPainter>

WebPicture::WebPicture(QObject* parent) : QObject(parent) {}

void WebPicture::show(const PictureDownload::Result& result)
{
    if (result.status != CommandStatus::Done)
        return;
    m_bytes = result.bytes;
    m_image = result.image;
    m_address = result.address;
    emit changed();
}

void WebPicture::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(
            QStringLiteral("Не удалось создать файл \"%1\": %2").arg(path, file.errorString()));
    // A write shorter than the data, or a flush that fails, raises the same kind of error as a
    // failed open.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, file.errorString()));
}

WebImage::WebImage(QWidget* parent) : QWidget(parent), m_picture(new WebPicture(this))
{
    connect(m_picture, &WebPicture::changed, this, [this] {
        // Clearing the cache forces paintEvent to rescale the new image, even when the new target
        // size matches the old one.
        m_scaled = QPixmap();
        setAccessibleName(m_picture->address());
        update();
    });
}

QRect WebImage::pictureRect() const
{
    const QImage& image = m_picture->image();
    if (image.isNull())
        return {};
    // For example, a 400×200 image in a 100×100 widget scales to 100×50 and is drawn from the
    // top-left corner.
    const QSize drawn = image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint(0, 0), drawn);
}

void WebImage::paintEvent(QPaintEvent*)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // Scaled to the device pixels it covers, so a screen at twice the
    // density shows every pixel the picture was decoded with.
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(target.size()) * ratio).toSize();
    // The pixmap is also rebuilt when only the ratio changes, as when the window moves to a screen
    // of another density. For example, a 200×100 target at ratio 2 needs 400×200 device pixels.
    if (m_scaled.size() != devicePixels || m_scaled.devicePixelRatio() != ratio) {
        const QImage& image = m_picture->image();
        m_scaled = QPixmap::fromImage(
            image.size() == devicePixels
                ? image
                : image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}

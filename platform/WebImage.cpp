#include "WebImage.h"

#include "BackgroundThread.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

WebPicture::WebPicture(QObject* parent) : QObject(parent) {}

WebPicture::~WebPicture()
{
    m_stopping = true; // a download ends at its next look at the flag
    m_worker.reset();  // after the download, while what it uses is still here
}

HttpOptions WebPicture::defaultOptions()
{
    HttpOptions options;
    options.headers = {"Accept: image/*, */*", "Cache-Control: no-cache", "Pragma: no-cache",
                       "User-Agent: Mozilla/5.0 (compatible; KestravoAlbums/1.0)"};
    options.protocols = "http,https";
    options.connectTimeoutMs = 15'000;
    options.stallTimeoutMs = 30'000;
    options.totalTimeoutMs = 120'000;
    return options;
}

WebPicture::Download WebPicture::download(const QString& url, HttpOptions options,
                                          QSize displaySize)
{
    Download result;
    HttpClient client(std::move(options));
    const HttpResponse response = client.request(url);
    if (!response.received || response.status != 200 ||
        !response.contentType.toUpper().contains("IMAGE"))
        return result;
    result.succeeded = true;
    result.bytes = response.body;
    // Decoded here, off the window's thread, and no larger than the viewer
    // shows it: a camera's photo is decoded at a fraction of its size (JPEG
    // does that cheaply), and a header claiming a giant is not decoded at all.
    QBuffer buffer(&result.bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        return result;
    if (size.isValid() && displaySize.isValid() &&
        (size.width() > displaySize.width() || size.height() > displaySize.height()))
        reader.setScaledSize(size.scaled(displaySize, Qt::KeepAspectRatio).expandedTo({1, 1}));
    result.image = reader.read();
    return result;
}

quint64 WebPicture::LoadFromURL(const QString& url)
{
    if (m_busy || m_stopping)
        return 0;
    m_busy = true;
    // One thread serves every download: its allocator pool, too, serves
    // them all, where a thread per picture would leave a pool behind each.
    if (!m_worker)
        m_worker = std::make_unique<BackgroundThread>();
    const quint64 load = ++m_loads;
    HttpOptions options = m_options;
    options.cancelled = [this] { return m_stopping.load(); };
    // The destructor waits for the download, so `this` outlives it; a result
    // posted to an object that has gone meanwhile is dropped with it.
    m_worker->run([this, url, options, load, displaySize = m_displaySize] {
        Download result = download(url, options, displaySize);
        result.load = load;
        result.address = url;
        m_busy = false;
        QMetaObject::invokeMethod(
            this, [this, result] { takeOver(result); }, Qt::QueuedConnection);
    });
    return load;
}

void WebPicture::cancel()
{
    m_stopping = true;
}

void WebPicture::takeOver(const Download& result)
{
    if (result.succeeded) {
        m_bytes = result.bytes;
        m_image = result.image;
        m_address = result.address;
        emit changed();
    }
    emit loaded(result.load, result.succeeded, result.bytes);
}

void WebPicture::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(
            QStringLiteral("Не удалось создать файл \"%1\": %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(
            QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, file.errorString()));
}

WebImage::WebImage(QWidget* parent) : QWidget(parent), m_picture(new WebPicture(this))
{
    m_picture->setDisplaySize(size() * devicePixelRatioF());
    connect(m_picture, &WebPicture::changed, this, [this] {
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
    const QSize drawn = image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint(0, 0), drawn);
}

void WebImage::resizeEvent(QResizeEvent*)
{
    m_picture->setDisplaySize(size() * devicePixelRatioF());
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

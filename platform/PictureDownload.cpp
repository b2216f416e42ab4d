#include "PictureDownload.h"

#include "BackgroundThread.h"

#include <QBuffer>
#include <QImageReader>

#include <limits>

PictureDownload::PictureDownload(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PictureDownload::Result>();
}

PictureDownload::~PictureDownload()
{
    m_stoppedUpTo = std::numeric_limits<quint64>::max(); // ends the download under way
    m_worker.reset(); // after the download, while what it uses is still here
}

HttpOptions PictureDownload::defaultOptions()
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

PictureDownload::Result PictureDownload::download(const QString& url, HttpOptions options,
                                                  QSize displaySize)
{
    Result result;
    result.address = url;
    HttpClient client(std::move(options));
    const HttpResponse response = client.request(url);
    if (!response.received || response.status != 200 ||
        !response.contentType.toUpper().contains("IMAGE"))
        return result;
    result.status = CommandStatus::Done;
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

void PictureDownload::start(const QString& url, QSize displaySize)
{
    if (m_running)
        return;
    m_running = true;
    // One thread serves every download: its allocator pool, too, serves
    // them all, where a thread per picture would leave a pool behind each.
    if (!m_worker)
        m_worker = std::make_unique<BackgroundThread>();
    const quint64 request = ++m_request;
    HttpOptions options = m_options;
    options.cancelled = [this, request] { return request <= m_stoppedUpTo; };
    // The destructor waits for the download, so `this` outlives it; a result
    // posted to an object that has gone meanwhile is dropped with it.
    m_worker->run([this, url, options, request, displaySize] {
        const Result result = download(url, options, displaySize);
        QMetaObject::invokeMethod(
            this, [this, request, result] { take(request, result); }, Qt::QueuedConnection);
    });
}

void PictureDownload::cancel()
{
    if (!m_running)
        return;
    m_stoppedUpTo = m_request;
    m_running = false;
    Result cancelled;
    cancelled.status = CommandStatus::Cancelled;
    emit finished(cancelled);
}

void PictureDownload::take(quint64 request, const Result& result)
{
    // Only the download asked for last, and still awaited, is this one's
    // result: one cancelled earlier may still come in after a new start.
    if (!m_running || request != m_request)
        return;
    m_running = false;
    emit finished(result);
}

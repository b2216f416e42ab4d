#pragma once

#include "CommandStatus.h"
#include "HttpClient.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class BackgroundThread;

// One picture at a time, downloaded on a worker kept for the object's life
// and decoded there no larger than it is shown. A picture view is one such
// download; the batch runs its own. The result reaches the object on the
// thread it lives in.
class PictureDownload : public QObject
{
    Q_OBJECT
public:
    struct Result {
        // Done: a reply 200 whose content type names an image.
        CommandStatus status = CommandStatus::Failed;
        QString address;
        QByteArray bytes; // Done: as the server sent them
        QImage image;     // Done: null when the bytes do not decode
    };

    explicit PictureDownload(QObject* parent = nullptr);
    ~PictureDownload() override;
    Q_DISABLE_COPY_MOVE(PictureDownload)

    // How downloads talk HTTP: a fresh copy asked for, http and https, with
    // time-outs so that a dead server cannot keep the download for ever.
    static HttpOptions defaultOptions();
    void setOptions(HttpOptions options) { m_options = std::move(options); }

    // A picture whose header claims more pixels than this is not decoded.
    static constexpr qint64 kMaxPixels = 100'000'000;

    // Starts downloading and returns at once; does nothing while a download
    // runs. The picture is decoded at most `displaySize` large (in device
    // pixels), its aspect ratio kept; the bytes stay whole.
    void start(const QString& url, QSize displaySize = {});
    // Ends the download at once: finished() says so now. A request not yet
    // sent is not sent; one under way stops within about a second; nothing
    // of it arrives later.
    void cancel();
    bool busy() const { return m_running; }

signals:
    void finished(const PictureDownload::Result& result);

private:
    static Result download(const QString& url, HttpOptions options, QSize displaySize);
    void take(quint64 request, const Result& result);

    HttpOptions m_options = defaultOptions();
    std::unique_ptr<BackgroundThread> m_worker; // made at the first download
    bool m_running = false;
    quint64 m_request = 0;
    // The worker's request is stopped when it is not above this one.
    std::atomic<quint64> m_stoppedUpTo{0};
};

Q_DECLARE_METATYPE(PictureDownload::Result)

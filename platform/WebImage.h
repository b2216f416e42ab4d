#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <memory>

class BackgroundThread;

// The picture of the viewer: the bytes of the last picture received, exactly
// as the server sent them, and the image decoded from them. Downloads run on
// one worker thread kept for the picture's life, one at a time; the result
// reaches this object through the event loop of the thread it lives in.
class WebPicture : public QObject
{
    Q_OBJECT
public:
    explicit WebPicture(QObject* parent = nullptr);
    ~WebPicture() override;

    // How downloads talk HTTP: a fresh copy asked for, http and https, with
    // time-outs so that a dead server cannot keep the picture busy for ever.
    static HttpOptions defaultOptions();
    void setOptions(HttpOptions options) { m_options = std::move(options); }

    // True from the start of a download until the download itself has ended.
    bool Busy() const { return m_busy; }

    // Starts a download and returns at once with its number, which the
    // loaded() signal names when the result has been taken over; does
    // nothing and returns 0 while busy. A reply other than 200, or one whose
    // content type is no image, is a failure and changes nothing.
    quint64 LoadFromURL(const QString& url);

    // Ends the running download and refuses every later one: the window that
    // shows the picture is closing.
    void cancel();

    // Pictures are decoded at most this large (in device pixels), their
    // aspect ratio kept; the bytes stay whole.
    void setDisplaySize(QSize size) { m_displaySize = size; }

    // A picture whose header claims more pixels than this is not decoded.
    static constexpr qint64 kMaxPixels = 100'000'000;

    const QByteArray& bytes() const { return m_bytes; }
    // The address the picture held was downloaded from.
    const QString& address() const { return m_address; }
    const QImage& image() const { return m_image; }

    // Writes the bytes of a picture into a file, unchanged, creating or
    // emptying it; throws AppError when the file cannot be written. The batch
    // writes the bytes its own download returned, which the picture holds
    // from then on too.
    static void writeFile(const QString& path, const QByteArray& bytes);

signals:
    // A download has ended and its result has been taken over: after a
    // success the picture holds exactly these bytes.
    void loaded(quint64 load, bool succeeded, const QByteArray& bytes);
    void changed();

private:
    struct Download {
        quint64 load = 0;
        QString address;
        bool succeeded = false;
        QByteArray bytes;
        QImage image;
    };
    static Download download(const QString& url, HttpOptions options, QSize displaySize);
    void takeOver(const Download& result);

    HttpOptions m_options = defaultOptions();
    QSize m_displaySize;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopping{false};        // ends a download; set for good by cancel()
    std::unique_ptr<BackgroundThread> m_worker; // made at the first download
    quint64 m_loads = 0;
    QByteArray m_bytes;
    QImage m_image;
    QString m_address;
};

// The picture viewer: draws its picture scaled to fit with its aspect ratio
// kept, from the top-left corner, at the screen's own resolution; an empty or
// undecodable picture draws nothing. A screen reader names it after the
// address of the picture it shows.
class WebImage : public QWidget
{
    Q_OBJECT
public:
    explicit WebImage(QWidget* parent = nullptr);

    WebPicture* webPicture() const { return m_picture; }

    // Where the picture is drawn, in the widget's coordinates.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WebPicture* m_picture;
    QPixmap m_scaled; // the picture at its drawn size, made once per size
};

#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QWidget>

#include <atomic>

class QThread;

// The picture of the viewer: the bytes of the last picture received, exactly
// as the server sent them, and the image decoded from them. Downloads run on
// a worker thread, one at a time; the result reaches this object through the
// event loop of the thread it lives in.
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

    // Starts a download and returns at once; does nothing while busy. A reply
    // other than 200, or one whose content type is no image, is a failure and
    // changes nothing.
    void LoadFromURL(const QString& url);

    // Writes the bytes held now into the file, unchanged; an empty picture
    // gives an empty file. Throws AppError when the file cannot be written.
    void SaveToFile(const QString& path) const;

    const QByteArray& bytes() const { return m_bytes; }
    const QImage& image() const { return m_image; }

    // Downloads whose result has been handed over, and how the last one went.
    quint64 finishedLoads() const { return m_finishedLoads; }
    bool lastLoadSucceeded() const { return m_lastLoadSucceeded; }

signals:
    void changed();

private:
    struct Download {
        bool succeeded = false;
        QByteArray bytes;
        QImage image;
    };
    static Download download(const QString& url, HttpOptions options);
    void takeOver(const Download& result);

    HttpOptions m_options = defaultOptions();
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopping{false}; // set when this object goes, ending a download
    QThread* m_worker = nullptr;
    QByteArray m_bytes;
    QImage m_image;
    quint64 m_finishedLoads = 0;
    bool m_lastLoadSucceeded = false;
};

// The picture viewer: draws its picture scaled to fit with its aspect ratio
// kept, from the top-left corner; an empty or undecodable picture draws
// nothing.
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

private:
    WebPicture* m_picture;
    QPixmap m_scaled; // the picture at its drawn size, made once per size
};

#pragma once

#include "PictureDownload.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QWidget>

// The picture of the viewer: the bytes of the last picture received, exactly
// as the server sent them, and the image decoded from them. Downloads are the
// commands' own (PictureDownload); the picture takes what they bring.
class WebPicture : public QObject
{
    Q_OBJECT
public:
    explicit WebPicture(QObject* parent = nullptr);

    // Takes a download's picture; a failed or cancelled one changes nothing.
    void show(const PictureDownload::Result& result);

    const QByteArray& bytes() const { return m_bytes; }
    // The address the picture held was downloaded from.
    const QString& address() const { return m_address; }
    const QImage& image() const { return m_image; }

    // Writes the bytes of a picture into a file, unchanged, creating or
    // emptying it; throws AppError when the file cannot be written.
    static void writeFile(const QString& path, const QByteArray& bytes);

signals:
    void changed();

private:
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
    // The size pictures are decoded at for this viewer, in device pixels.
    QSize displaySize() const { return size() * devicePixelRatioF(); }

    // Where the picture is drawn, in the widget's coordinates.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WebPicture* m_picture;
    QPixmap m_scaled; // the picture at its drawn size, made once per size
};

#pragma once

#include "CommandStatus.h"
#include "PictureDownload.h"
#include "PictureFiles.h"

#include <QObject>
#include <QSize>
#include <QStringList>

// The batch download: the picture of every item, in order, each written to
// a file named from the chosen path, its position and the run's extension.
// One item is fully done, its box answered, before the next is asked for.
class PictureBatch : public QObject
{
    Q_OBJECT
public:
    struct Result {
        CommandStatus status = CommandStatus::Done;
        QString failure; // Failed: why a file could not be written; the run ended there
    };

    explicit PictureBatch(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PictureBatch)

    void setOptions(HttpOptions options) { m_download.setOptions(std::move(options)); }

    // Starts the run over the items as they are now, once `after` (a
    // download started earlier, which the viewer is to show first) has
    // ended; returns at once. Does nothing while a run is under way.
    void start(const QStringList& items, const pictures::ChosenPath& chosen,
               const QString& portalBase, QSize displaySize, PictureDownload* after = nullptr);
    // Ends the run at once: finished() says so now; the picture under way is
    // neither written nor shown, and no further one is asked for.
    void cancel();
    bool running() const { return m_running; }
    // The box of the last boxAsked() has been closed: the run goes on.
    void boxAnswered();

signals:
    // A picture has arrived; the viewer shows it.
    void pictureArrived(const PictureDownload::Result& picture);
    // A file was written, or an item failed: the run waits until the box
    // with this text has been answered and boxAnswered() says so.
    void boxAsked(const QString& text, const QString& caption);
    void finished(const PictureBatch::Result& result);

private:
    void next();
    void take(const PictureDownload::Result& picture);
    void end(Result result);

    PictureDownload m_download;
    QMetaObject::Connection m_afterEnds;
    bool m_running = false;
    bool m_boxOpen = false;
    QStringList m_items;
    pictures::ChosenPath m_chosen;
    QString m_portalBase;
    QString m_extension;
    QSize m_displaySize;
    qsizetype m_position = 0;
};

Q_DECLARE_METATYPE(PictureBatch::Result)

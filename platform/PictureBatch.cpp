/*
 * Runs one PictureDownload after another over the stored items. Each finished download reaches
 * take(), which writes a done picture to its file and asks for a box, or asks for a box naming the
 * failed address. boxAnswered() moves the position on, and next() then starts the following item,
 * or calls end() once past the last. m_running guards every entry point, so late signals from an
 * ended run change nothing.
 */
#include "PictureBatch.h"

#include "WebImage.h"

PictureBatch::PictureBatch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PictureBatch::Result>();
    // Every finished() of the own download comes here, cancelled ones too; take() drops those.
    connect(&m_download, &PictureDownload::finished, this, &PictureBatch::take);
}

void PictureBatch::start(const QStringList& items, const pictures::ChosenPath& chosen,
                         const QString& portalBase, QSize displaySize, PictureDownload* after)
{
    if (m_running)
        return;
    m_running = true;
    m_boxOpen = false;
    m_items = items;
    m_chosen = chosen;
    m_portalBase = portalBase;
    m_displaySize = displaySize;
    m_position = 0;
    // Taken once from the first item, so every file of the run shares it; an empty list leaves it
    // empty, and next() then ends the run at once.
    m_extension = items.isEmpty()
                      ? QString()
                      : pictures::runExtension(items.first(), pictures::kNativePathRules);
    if (after && after->busy()) {
        // Kept in m_afterEnds so that cancel() can drop the wait; disconnecting inside makes it
        // fire only once.
        m_afterEnds = connect(after, &PictureDownload::finished, this, [this] {
            disconnect(m_afterEnds);
            // Whatever ended the download, a run that has ended since asks
            // for nothing.
            if (m_running)
                next();
        });
        return;
    }
    next();
}

void PictureBatch::cancel()
{
    if (!m_running)
        return;
    disconnect(m_afterEnds);
    m_download.cancel();
    end({CommandStatus::Cancelled, {}});
}

void PictureBatch::boxAnswered()
{
    if (!m_running || !m_boxOpen)
        return;
    m_boxOpen = false;
    // The position advances only after the box is answered, so the caption and file name of the
    // shown item use the old position.
    ++m_position;
    next();
}

void PictureBatch::next()
{
    // With 3 items, the third answered box makes the position 3, and end({}) reports Done with no
    // failure.
    if (m_position >= m_items.size()) {
        end({});
        return;
    }
    m_download.start(pictures::batchAddress(m_items[m_position], m_portalBase), m_displaySize);
}

void PictureBatch::take(const PictureDownload::Result& picture)
{
    // A Cancelled result comes only from cancel(), which has already ended the run and emitted
    // finished().
    if (!m_running || picture.status == CommandStatus::Cancelled)
        return;
    // Position 0 of 3 items gives "1 / 3".
    const QString caption = QStringLiteral("%1 / %2").arg(m_position + 1).arg(m_items.size());
    m_boxOpen = true;
    if (picture.status == CommandStatus::Done) {
        emit pictureArrived(picture);
        const QString path =
            pictures::batchFilePath(m_chosen, m_position, m_extension, pictures::kNativePathRules);
        try {
            WebPicture::writeFile(path, picture.bytes);
        } catch (const AppError& failure) {
            // A write failure ends the whole run, and no box is asked for.
            end({CommandStatus::Failed, failure.message()});
            return;
        }
        emit boxAsked(path, caption);
    } else {
        // A failed download does not end the run: its box is answered like any other, and the next
        // item follows.
        emit boxAsked(QStringLiteral("Не удалось скачать изображение %1").arg(picture.address),
                      caption);
    }
}

void PictureBatch::end(Result result)
{
    // Cleared before the signal, so a slot on finished() may start a new run.
    m_running = false;
    m_boxOpen = false;
    emit finished(result);
}

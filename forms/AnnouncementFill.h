#pragma once

#include "ClipboardConverter.h"
#include "CommandStatus.h"

#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

class RichEdit;
class TАOpen;
class QWidget;

// The memo fill of "Собрать" and "Просмотреть": the announcement goes to the
// clipboard, the memo of the HTML code window gets the gallery markup and the
// announcement as the browser converts it, and for a preview the memo's text
// is written into a new preview window. Each step waits for the browser's
// answer and starts the next; cancel() drops the step under way, and then
// nothing is shown.
class AnnouncementFill : public QObject
{
    Q_OBJECT
public:
    enum class Purpose { Code, Preview };
    struct Result {
        CommandStatus status = CommandStatus::Done;
        Purpose purpose = Purpose::Code;
        std::exception_ptr error; // Failed: what the browser did not do, to be reported
    };

    // `markup` gives the gallery markup of the selected layout. The preview
    // windows are made over `window`.
    AnnouncementFill(QWidget* window, RichEdit* editor, std::function<QString()> markup);
    ~AnnouncementFill() override;
    Q_DISABLE_COPY_MOVE(AnnouncementFill)

    // Starts the fill and returns at once; finished() tells when it has
    // ended. A preview's page has the base address `previewBase`. Does
    // nothing while a fill runs.
    void start(Purpose purpose, const QUrl& previewBase = {});
    // Ends the fill at once: finished() says so now.
    void cancel();
    bool running() const { return m_running; }

    // The preview window a finished preview wrote its page into, not shown.
    std::unique_ptr<TАOpen> takePreview();

signals:
    void finished(const AnnouncementFill::Result& result);

private:
    void converted(const ClipboardConverter::Result& conversion);
    void end(CommandStatus status, std::exception_ptr error = {});

    QWidget* m_window;
    RichEdit* m_editor;
    std::function<QString()> m_markup;
    ClipboardConverter m_converter;
    bool m_running = false;
    Purpose m_purpose = Purpose::Code;
    QUrl m_previewBase;
    std::unique_ptr<TАOpen> m_preview;
    // The context of the preview's waits: dropping it drops them. Declared
    // after the window, so it goes first.
    std::unique_ptr<QObject> m_waits;
};

Q_DECLARE_METATYPE(AnnouncementFill::Result)

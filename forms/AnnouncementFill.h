#pragma once

#include "PageScript.h"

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
// is written into a new preview window. The browser's waits run the event
// loop; cancel() ends them, and then nothing is shown.
class AnnouncementFill : public QObject
{
    Q_OBJECT
public:
    enum class Purpose { Code, Preview };
    struct Result {
        Purpose purpose = Purpose::Code;
        bool cancelled = false;
        std::exception_ptr error; // the browser failed: the window is not shown
    };

    // `markup` gives the gallery markup of the selected layout.
    AnnouncementFill(QWidget* window, RichEdit* editor, std::function<QString()> markup);
    ~AnnouncementFill() override;

    // Runs the fill and returns when it has ended, finished() emitted. A
    // preview's page has the base address `previewBase`. Does nothing while
    // a fill runs.
    void start(Purpose purpose, const QUrl& previewBase = {});
    void cancel() { m_cancelled = true; }
    bool running() const { return m_running; }

    // The preview window a finished preview wrote its page into.
    std::unique_ptr<TАOpen> takePreview();

signals:
    void finished(const AnnouncementFill::Result& result);

private:
    QWidget* m_window;
    RichEdit* m_editor;
    std::function<QString()> m_markup;
    bool m_running = false;
    bool m_cancelled = false;
    std::unique_ptr<TАOpen> m_preview;
};

Q_DECLARE_METATYPE(AnnouncementFill::Result)

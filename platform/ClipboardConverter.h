#pragma once

#include "CommandStatus.h"
#include "PageScript.h"

#include <QObject>
#include <QString>

#include <memory>

class QWebEnginePage;

// Turns what the clipboard holds into HTML with the browser engine: a page
// of its own, which no window shows, pastes it into an empty editable
// document and gives back the markup of the document's body. The page lives
// for one conversion; no window of the program hosts it, so none has to
// change its kind of surface for the engine.
class ClipboardConverter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReadyLimitMs = 2000;
    // The paste's wait grows by this much per Mi (2^20) characters the
    // clipboard holds: the engine takes about 1.5 s per Mi of markup here.
    static constexpr int kPasteMsPerMi = 6000;

    struct Result {
        CommandStatus status = CommandStatus::Done;
        // Done: the body's markup.
        QString html;
        // Failed: what the engine did not do.
        QString failure;
    };

    explicit ClipboardConverter(QObject* parent = nullptr);
    ~ClipboardConverter() override;
    Q_DISABLE_COPY_MOVE(ClipboardConverter)

    // Starts converting and returns at once; does nothing while a
    // conversion runs. The empty page may take readyLimitMs to load (longer
    // while the engine starts: see PageScript::load), else the conversion
    // fails; the paste may take scriptLimitMs and pasteMsPerMi for each Mi
    // characters the clipboard holds then.
    void start(int readyLimitMs = kReadyLimitMs, int scriptLimitMs = PageScript::kScriptLimitMs,
               int pasteMsPerMi = kPasteMsPerMi);
    // Ends the conversion at once: finished() says so now.
    void cancel();
    bool running() const { return m_page != nullptr; }

signals:
    void finished(const ClipboardConverter::Result& result);

private:
    void paste(int scriptLimitMs, int pasteMsPerMi);
    void end(Result result);

    // The page goes once the engine's call that ended the conversion has
    // returned.
    struct LaterDeleter {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<QWebEnginePage, LaterDeleter> m_page;
    // The context of the running conversion's waits: dropping it drops them.
    std::unique_ptr<QObject> m_waits;
};

Q_DECLARE_METATYPE(ClipboardConverter::Result)

#include "ClipboardConverter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <algorithm>

ClipboardConverter::ClipboardConverter(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ClipboardConverter::Result>();
}

ClipboardConverter::~ClipboardConverter() = default;

void ClipboardConverter::start(int readyLimitMs, int scriptLimitMs, int pasteMsPerMi)
{
    if (running())
        return;
    m_page.reset(new QWebEnginePage(this));
    m_waits = std::make_unique<QObject>();
    // The page runs no script of its own; only our scripts may paste.
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    QWebEnginePage* page = m_page.get();
    PageScript::load(
        page, [page] { page->load(QUrl(QStringLiteral("about:blank"))); }, readyLimitMs,
        m_waits.get(),
        [this, scriptLimitMs, pasteMsPerMi](PageScript::LoadEnd loaded) {
            switch (loaded) {
            case PageScript::LoadEnd::Loaded:
                return paste(scriptLimitMs, pasteMsPerMi);
            case PageScript::LoadEnd::TimedOut:
                // Nothing pasted: said so, as an announcement left out of
                // the code would pass for one converted.
                return end({CommandStatus::Failed,
                            {},
                            QStringLiteral("Браузер не открыл страницу для анонса")});
            case PageScript::LoadEnd::Failed:
                return end({CommandStatus::Failed,
                            {},
                            QStringLiteral("Браузер не смог открыть страницу")});
            }
        });
}

void ClipboardConverter::paste(int scriptLimitMs, int pasteMsPerMi)
{
    // The paste takes the engine longer the more the clipboard holds; the
    // wait grows with it.
    const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
    const qsizetype pastedSize =
        pasted ? std::max(pasted->html().size(), pasted->text().size()) : 0;
    // The engine runs scripts in the document it has committed to, so the
    // page is made editable once it has loaded. The caret must stand in the
    // body for the paste to land there. The paste and the reading of the
    // body run in one script, so the body is read after the paste is done.
    PageScript::run(
        m_page.get(),
        QStringLiteral("(function () {"
                       "  document.designMode = 'on';"
                       "  if (!document.body) return null;"
                       "  document.body.focus();"
                       "  window.getSelection().collapse(document.body, 0);"
                       "  document.execCommand('paste', false, 0);"
                       "  return document.body.innerHTML;"
                       "})()"),
        PageScript::limitForText(pastedSize, pasteMsPerMi, scriptLimitMs), m_waits.get(),
        [this](const std::optional<QVariant>& body) {
            if (!body)
                return end({CommandStatus::Failed,
                            {},
                            QStringLiteral("Браузер не ответил на запрос к документу")});
            if (body->userType() != QMetaType::QString)
                return end(
                    {CommandStatus::Failed, {}, QStringLiteral("В документе браузера нет тела")});
            end({CommandStatus::Done, body->toString(), {}});
        });
}

void ClipboardConverter::cancel()
{
    if (running())
        end({CommandStatus::Cancelled, {}, {}});
}

void ClipboardConverter::end(Result result)
{
    m_waits.reset();
    m_page.reset();
    emit finished(result);
}

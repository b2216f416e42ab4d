#include "ClipboardConverter.h"

#include "ErrorReport.h"
#include "EventWait.h"

#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace ClipboardConverter
{
namespace
{

// How long a script of ours may take in a page that is already loaded.
constexpr int kScriptLimitMs = 10'000;

struct ScriptAnswer {
    bool arrived = false;
    QVariant value;
};

// Runs a script in the application's own world (the page itself runs none)
// and waits for its value.
QVariant runScript(QWebEnginePage* page, const QString& script)
{
    auto answer = std::make_shared<ScriptAnswer>();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant& value) {
                            answer->arrived = true;
                            answer->value = value;
                        });
    if (!runEventsUntil([&answer] { return answer->arrived; }, kScriptLimitMs))
        throw AppError(QStringLiteral("Браузер не ответил на запрос к документу"));
    return answer->value;
}

struct PageLoad {
    bool finished = false;
    bool ok = false;
};

} // namespace

QString toHtml(QWidget* parent, int readyLimitMs)
{
    auto load = std::make_shared<PageLoad>();
    auto browser = std::make_unique<QWebEngineView>();
    browser->resize(0, 0);
    browser->setParent(parent); // a child that is never shown
    QWebEnginePage* page = browser->page();
    // The page runs no script of its own; only our scripts may paste.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [load](bool ok) {
        load->finished = true;
        load->ok = ok;
    });
    browser->load(QUrl(QStringLiteral("about:blank")));

    if (!runEventsUntil([&load] { return load->finished; }, readyLimitMs))
        return {};
    if (!load->ok)
        throw AppError(QStringLiteral("Браузер не смог открыть пустую страницу"));

    // The engine runs scripts in the document it has committed to, so the
    // page is made editable once it has loaded. The caret must stand in the
    // body for the paste to land there. The paste and the reading of the
    // body run in one script, so the body is read after the paste is done.
    const QVariant body =
        runScript(page, QStringLiteral("(function () {"
                                       "  document.designMode = 'on';"
                                       "  if (!document.body) return null;"
                                       "  document.body.focus();"
                                       "  window.getSelection().collapse(document.body, 0);"
                                       "  document.execCommand('paste', false, 0);"
                                       "  return document.body.innerHTML;"
                                       "})()"));
    if (body.userType() != QMetaType::QString)
        throw AppError(QStringLiteral("В документе браузера нет тела"));
    return body.toString();
}

} // namespace ClipboardConverter

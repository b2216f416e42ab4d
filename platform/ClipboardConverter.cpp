#include "ClipboardConverter.h"

#include "ErrorReport.h"
#include "PageScript.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace ClipboardConverter
{
namespace
{
constexpr int kPasteMsPerMi = 6000;
}

QString toHtml(QWidget* parent, int readyLimitMs, int scriptLimitMs, const PageScript::Stop& stop)
{
    auto browser = std::make_unique<QWebEngineView>();
    browser->resize(0, 0);
    browser->setParent(parent); // a child that is never shown
    QWebEnginePage* page = browser->page();
    // The page runs no script of its own; only our scripts may paste.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    if (!PageScript::load(
            page, [&browser] { browser->load(QUrl(QStringLiteral("about:blank"))); }, readyLimitMs,
            stop))
        return {};

    // The paste takes the engine longer the more the clipboard holds (about
    // 1.5 s per Mi characters of its markup here); the wait grows with it.
    const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
    const qsizetype pastedSize =
        pasted ? std::max(pasted->html().size(), pasted->text().size()) : 0;
    // The engine runs scripts in the document it has committed to, so the
    // page is made editable once it has loaded. The caret must stand in the
    // body for the paste to land there. The paste and the reading of the
    // body run in one script, so the body is read after the paste is done.
    const QVariant body =
        PageScript::run(page,
                        QStringLiteral("(function () {"
                                       "  document.designMode = 'on';"
                                       "  if (!document.body) return null;"
                                       "  document.body.focus();"
                                       "  window.getSelection().collapse(document.body, 0);"
                                       "  document.execCommand('paste', false, 0);"
                                       "  return document.body.innerHTML;"
                                       "})()"),
                        PageScript::limitForText(pastedSize, kPasteMsPerMi, scriptLimitMs), stop);
    if (body.userType() != QMetaType::QString)
        throw AppError(QStringLiteral("В документе браузера нет тела"));
    return body.toString();
}

} // namespace ClipboardConverter

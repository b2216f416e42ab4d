#include "UOpen.h"

#include "AnchorLayout.h"
#include "PageScript.h"
#include "PushButton.h"
#include "WindowStyle.h"

#include <QPushButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <optional>

TАOpen* АOpen = nullptr;

TАOpen::TАOpen(QWidget* parent, Browser browser)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Просмотр"));
    setFont(windowFont(QStringLiteral("Tahoma"), 8));
    const QSize client(549, 448);
    m_layout = new AnchorLayout(this, client);

    Button1 = new PushButton(QStringLiteral("Закрыть"), this);
    m_layout->place(Button1, QRect(461, 415, 75, 25), AnchorLayout::Right | AnchorLayout::Bottom);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    resize(client);

    if (browser == Browser::Now)
        FormCreate();
}

void TАOpen::FormCreate()
{
    WebBrowser1 = new QWebEngineView(this);
    // The page shows text built from a downloaded gallery: it runs no script.
    WebBrowser1->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // The browser fills the client area above the button row.
    m_layout->place(WebBrowser1, QRect(8, 8, 533, 399),
                    AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right |
                        AnchorLayout::Bottom);
    setTabOrder(WebBrowser1, Button1);
    WebBrowser1->load(QUrl(QStringLiteral("about:blank")));
}

namespace
{

const QString kNoAnswer = QStringLiteral("Браузер не ответил на запрос к документу");

// The pieces of a page's text, each written by a script of its own, one
// after the other.
struct PageWriting {
    QWebEnginePage* page;
    QString text;
    QObject* context;
    std::function<void(const QString&)> written;
};

// Writes the text from `at` on, then closes the document.
void writeFrom(const std::shared_ptr<PageWriting>& writing, qsizetype at)
{
    const QString& text = writing->text;
    if (at >= text.size()) {
        // The engine builds the page from what was written before it runs
        // the next script, which takes it about 1.5 s a MiB of dense markup;
        // the wait for it grows with the text.
        PageScript::run(writing->page, QStringLiteral("document.close(); true"),
                        PageScript::limitForText(text.size(), 3000), writing->context,
                        [writing](const std::optional<QVariant>& closed) {
                            writing->written(closed ? QString() : kNoAnswer);
                        });
        return;
    }
    // The document is written in pieces small enough for one script each.
    constexpr qsizetype kPiece = 1 << 20;
    qsizetype length = std::min(kPiece, text.size() - at);
    if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
        --length; // a pair stays in one piece
    PageScript::run(writing->page,
                    QStringLiteral("document.write(%1); true")
                        .arg(PageScript::literal(QStringView(text).sliced(at, length))),
                    PageScript::kScriptLimitMs, writing->context,
                    [writing, next = at + length](const std::optional<QVariant>& done) {
                        if (!done)
                            return writing->written(kNoAnswer);
                        writeFrom(writing, next);
                    });
}

} // namespace

void TАOpen::writePage(const QString& text, const QUrl& baseUrl, QObject* context,
                       std::function<void(const QString& failure)> written)
{
    QWebEnginePage* page = WebBrowser1->page();
    auto writing =
        std::make_shared<PageWriting>(PageWriting{page, text, context, std::move(written)});
    PageScript::load(
        page, [this, baseUrl] { WebBrowser1->setHtml(QString(), baseUrl); }, kLoadLimitMs, context,
        [writing](PageScript::LoadEnd loaded) {
            if (loaded == PageScript::LoadEnd::Failed)
                return writing->written(QStringLiteral("Браузер не смог открыть страницу"));
            if (loaded == PageScript::LoadEnd::TimedOut)
                return writing->written(QStringLiteral("Браузер не открыл страницу просмотра"));
            // The document is written from the application's own world; the
            // page itself runs no script, so nothing written can run one
            // either. The lightbox anchors after the first picture are empty
            // and show nothing, but the engine lays out a line of tens of
            // thousands of empty inline anchors in time that grows with
            // their square. Hidden, in this page alone, they cost nothing;
            // the memo's text stays as it is.
            PageScript::run(writing->page,
                            QStringLiteral("document.open(); document.write(%1); true")
                                .arg(PageScript::literal(kPreviewStyle)),
                            PageScript::kScriptLimitMs, writing->context,
                            [writing](const std::optional<QVariant>& opened) {
                                if (!opened)
                                    return writing->written(kNoAnswer);
                                writeFrom(writing, 0);
                            });
        });
}

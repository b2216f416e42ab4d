#pragma once

#include <QDialog>

#include <functional>

class AnchorLayout;
class QPushButton;
class QUrl;
class QWebEngineView;

// The preview window: a browser showing the announcement as a page.
class TАOpen : public QDialog
{
    Q_OBJECT
public:
    // When the window's browser is made: at once, or by FormCreate. The
    // first browser of the process starts the engine, which takes most of a
    // second.
    enum class Browser { Now, Later };
    explicit TАOpen(QWidget* parent = nullptr, Browser browser = Browser::Now);

    QWebEngineView* WebBrowser1 = nullptr;
    QPushButton* Button1;

    // Makes the browser and opens the empty page in it.
    void FormCreate();

    // Starts making the page of the browser hold the text, written as the
    // page's content with nothing around it: an empty page with the given
    // base address is loaded, then the text is written into it in pieces,
    // so a text of any length shows in full. Returns at once; `written`
    // then gets the empty string, or the words saying what the browser did
    // not do. Deleting `context` drops the writing, and `written` is never
    // called.
    void writePage(const QString& text, const QUrl& baseUrl, QObject* context,
                   std::function<void(const QString& failure)> written);

    // Written into the preview page before the announcement.
    static inline const QString kPreviewStyle =
        QStringLiteral("<style>a.fancybox:empty{display:none}</style>");

    // How long the empty page may take to load.
    static constexpr int kLoadLimitMs = 20'000;

private:
    AnchorLayout* m_layout;
};

extern TАOpen* АOpen;

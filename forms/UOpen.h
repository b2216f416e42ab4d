#pragma once

#include "PageScript.h"

#include <QDialog>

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

    // Makes the page of the browser hold the text, written as the page's
    // content with nothing around it: an empty page with the given base
    // address is loaded, then the text is written into it in pieces, so a
    // text of any length shows in full. Throws AppError when the browser
    // fails to load or to answer, PageScript::Stopped when `stop` ends a wait.
    void writePage(const QString& text, const QUrl& baseUrl, const PageScript::Stop& stop = {});

    // Written into the preview page before the announcement.
    static inline const QString kPreviewStyle =
        QStringLiteral("<style>a.fancybox:empty{display:none}</style>");

    // How long the empty page may take to load.
    static constexpr int kLoadLimitMs = 20'000;

private:
    AnchorLayout* m_layout;
};

extern TАOpen* АOpen;

#include "UOpen.h"

#include "AnchorLayout.h"
#include "WindowStyle.h"

#include <QPushButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

TАOpen* АOpen = nullptr;

TАOpen::TАOpen(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Просмотр"));
    setFont(windowFont(QStringLiteral("Tahoma"), 8));
    const QSize client(549, 448);
    auto* layout = new AnchorLayout(this, client);

    WebBrowser1 = new QWebEngineView(this);
    // The page shows text built from a downloaded gallery: it runs no script.
    WebBrowser1->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // The browser fills the client area above the button row.
    layout->place(WebBrowser1, QRect(8, 8, 533, 399),
                  AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right |
                      AnchorLayout::Bottom);

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setAutoDefault(false);
    layout->place(Button1, QRect(461, 415, 75, 25), AnchorLayout::Right | AnchorLayout::Bottom);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    setTabOrder(WebBrowser1, Button1);
    resize(client);

    FormCreate();
}

void TАOpen::FormCreate()
{
    WebBrowser1->load(QUrl(QStringLiteral("about:blank")));
}

#pragma once

#include <QDialog>

class QPushButton;
class QWebEngineView;

// The preview window: a browser showing the announcement as a page.
class TАOpen : public QDialog
{
    Q_OBJECT
public:
    explicit TАOpen(QWidget* parent = nullptr);

    QWebEngineView* WebBrowser1;
    QPushButton* Button1;

    void FormCreate();
};

extern TАOpen* АOpen;

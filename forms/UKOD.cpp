/*
 * Builds the HTML code window: a fixed-size dialog with an editable memo and a button that puts
 * the memo's whole text on the clipboard. FKod stays null until the code that makes the window
 * sets it.
 */
#include "UKOD.h"

#include "ErrorReport.h"
#include "Memo.h"
#include "PushButton.h"
#include "WindowStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

TFKod* FKod = nullptr;

TFKod::TFKod(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setWindowTitle(QStringLiteral("HTML код"));
    setFont(windowFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(620, 428);

    Memo1 = new Memo(this);
    Memo1->setGeometry(8, 8, 602, 377);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    // This placeholder shows until a fill writes the memo.
    Memo1->setPlainText(QStringLiteral("Memo1"));

    Button1 = new PushButton(QStringLiteral("Скопировать"), this);
    Button1->setGeometry(535, 391, 75, 25);
    connect(Button1, &QPushButton::clicked, this, ErrorReport::guarded([this] { Button1Click(); }));
    setTabOrder(Memo1, Button1);
}

void TFKod::Button1Click()
{
    // The memo's current text, user edits included, replaces the clipboard's text.
    QGuiApplication::clipboard()->setText(Memo1->text());
}

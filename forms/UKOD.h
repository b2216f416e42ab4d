#pragma once

#include <QDialog>

class Memo;
class QPushButton;

// The HTML code window: the assembled announcement, editable, with a button
// that copies the whole text to the clipboard.
class TFKod : public QDialog
{
    Q_OBJECT
public:
    explicit TFKod(QWidget* parent = nullptr);

    Memo* Memo1;
    QPushButton* Button1;

    void Button1Click();
};

extern TFKod* FKod;

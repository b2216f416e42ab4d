#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The program's modal boxes. They are real Qt dialogs; tests answer them by
// finding the active modal widget.
namespace Dialogs
{

// Caption of the program's message boxes unless a command names its own.
inline const QString kDefaultCaption = QStringLiteral("Генератор альбомов KESTRAVO");

// Message boxes show their text as plain text.
void message(QWidget* parent, const QString& text, const QString& caption = kDefaultCaption);
void error(QWidget* parent, const QString& text);
// A message box as message() shows it, modal over `parent`, that does not
// wait: returns at once, and `answered` runs once the user has closed it.
void openMessage(QWidget* parent, const QString& text, const QString& caption,
                 std::function<void()> answered);

// Shows a window modally, centred on the screen of `near`.
void execCentred(QDialog* dialog, const QWidget* near);

// The typed text after OK; nothing after Cancel or closing the box. The box
// is centred on the screen and its field holds one line.
std::optional<QString> inputText(QWidget* parent, const QString& caption, const QString& prompt,
                                 int maxLength);

// The chosen full path, or the empty string when the dialog was cancelled.
// The dialog opens in the folder chosen last in this run, at first in the
// user's Pictures folder (the home folder where there is none).
QString saveFileName(QWidget* parent);

} // namespace Dialogs

/*
 * Extends QTextEdit with format toggles on Ctrl keys and a context menu of its own. Each toggle
 * reads the current character format, builds a format holding only the flipped property, and
 * merges it through applyFormat(), so other properties stay as they are.
 */
#include "RichEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>

RichEdit::RichEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
}

void RichEdit::copySelection()
{
    // setMimeData() hands the new mime data to the clipboard, which owns it from then on.
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void RichEdit::applyFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = textCursor();
    // Merged into the selection if there is one, and always into the current format too, so text
    // typed next takes it.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
}

void RichEdit::toggleBold()
{
    QTextCharFormat format;
    // Any weight above Normal, DemiBold as well as Bold, counts as bold and turns to Normal;
    // anything else becomes Bold.
    format.setFontWeight(currentCharFormat().fontWeight() > QFont::Normal ? QFont::Normal
                                                                          : QFont::Bold);
    applyFormat(format);
}

void RichEdit::toggleItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!currentCharFormat().fontItalic());
    applyFormat(format);
}

void RichEdit::toggleUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!currentCharFormat().fontUnderline());
    applyFormat(format);
}

void RichEdit::keyPressEvent(QKeyEvent* event)
{
    // Compared for equality, so Ctrl+Shift+B and the like are not caught here and go to the base
    // class.
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_B:
            toggleBold();
            return;
        case Qt::Key_I:
            toggleItalic();
            return;
        case Qt::Key_U:
            toggleUnderline();
            return;
        // Ctrl+Y is taken here as redo on every platform, whatever the base class binds.
        case Qt::Key_Y:
            redo();
            return;
        // Other Ctrl keys, Ctrl+Z and the clipboard keys among them, keep the base class's
        // handling.
        default:
            break;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void RichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The enabled states are worked out when the menu opens and do not change while it is shown.
    const bool selected = textCursor().hasSelection();
    menu.addAction(QStringLiteral("Отменить"), QKeySequence::Undo, this, &QTextEdit::undo)
        ->setEnabled(document()->isUndoAvailable());
    menu.addAction(QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y), this,
                   &QTextEdit::redo)
        ->setEnabled(document()->isRedoAvailable());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Вырезать"), QKeySequence::Cut, this, &QTextEdit::cut)
        ->setEnabled(selected);
    menu.addAction(QStringLiteral("Копировать"), QKeySequence::Copy, this, &QTextEdit::copy)
        ->setEnabled(selected);
    menu.addAction(QStringLiteral("Вставить"), QKeySequence::Paste, this, &QTextEdit::paste)
        ->setEnabled(canPaste());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Выделить всё"), QKeySequence::SelectAll, this,
                   &QTextEdit::selectAll);
    // exec() blocks until the menu closes; the menu lives on the stack and goes with this call.
    menu.exec(event->globalPos());
}

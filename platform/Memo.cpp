#include "Memo.h"

#include "LineBreaks.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The document holds one separator per line break; the kind of each break
// is a property of its separator's character format, which QTextBlock
// reports as the char format of the block after it. Deleting a break
// deletes its separator and so its kind, undo brings both back, and no
// other break is touched by an edit. A separator without the property is a
// CR LF.

namespace
{

constexpr int kBreakKind = QTextFormat::UserProperty + 1;

linebreaks::Break breakBefore(const QTextBlock& block)
{
    const QTextCharFormat format = block.charFormat();
    return format.hasProperty(kBreakKind) ? linebreaks::Break(format.intProperty(kBreakKind))
                                          : linebreaks::Break::CrLf;
}

QTextCharFormat separatorFormat(linebreaks::Break kind)
{
    QTextCharFormat format;
    format.setProperty(kBreakKind, int(kind));
    return format;
}

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {}

QString Memo::textBetween(int begin, int end) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(begin);
         block.isValid() && block.position() <= end; block = block.next()) {
        if (block.position() > begin)
            text += linebreaks::textOf(breakBefore(block));
        const int from = std::max(begin - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        text += block.text().mid(from, to - from);
    }
    return text;
}

QString Memo::text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

void Memo::insertExactly(QTextCursor& cursor, const QString& text)
{
    const QList<linebreaks::Piece> pieces = linebreaks::split(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), separatorFormat(pieces[i].before));
        cursor.insertText(pieces[i].text, QTextCharFormat());
    }
}

void Memo::setText(const QString& text)
{
    clear();
    QTextCursor cursor(document());
    insertByProgram(cursor, text);
}

void Memo::addLine(const QString& line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    insertByProgram(cursor, line + QStringLiteral("\r\n"));
}

void Memo::insertByProgram(QTextCursor& cursor, const QString& text)
{
    // What the program puts in is no edit of the user's: undo stops there.
    // Switching the history off empties it. The text goes in as one edit:
    // outside one, every line put in has the cursor lay its block out, which
    // can send the layout measuring every line again, so a fill line by line
    // took time growing with the square of its lines.
    document()->setUndoRedoEnabled(false);
    cursor.beginEditBlock();
    insertExactly(cursor, text);
    cursor.endEditBlock();
    document()->setUndoRedoEnabled(true);
}

void Memo::keyPressEvent(QKeyEvent* event)
{
    // A typed line break is a CR LF, whatever the text around it holds.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock(QTextBlockFormat(), separatorFormat(linebreaks::Break::CrLf));
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool Memo::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText();
}

void Memo::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertExactly(cursor, source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* Memo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* selection = new QMimeData;
    selection->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return selection;
}

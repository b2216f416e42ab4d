#include "Memo.h"

#include "LineBreaks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Each text block remembers, as its user state, the kind of the break in
// front of it. A block split by the Enter key keeps its state in its first
// part and the new part gets the default (-1, read as CR LF); joining two
// blocks keeps the state of the first. So edits keep every other break.

namespace
{

linebreaks::Break breakBefore(const QTextBlock& block)
{
    const int state = block.userState();
    return state < 0 ? linebreaks::Break::CrLf : linebreaks::Break(state);
}

} // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {}

QString Memo::text() const
{
    QList<linebreaks::Piece> pieces;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        pieces.append({block.text(), breakBefore(block)});
    return linebreaks::join(pieces);
}

void Memo::setText(const QString& text)
{
    clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    const QList<linebreaks::Piece> pieces = linebreaks::split(text);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock();
            cursor.block().setUserState(int(pieces[i].before));
        }
        cursor.insertText(pieces[i].text);
    }
    cursor.endEditBlock();
}

void Memo::addLine(const QString& line)
{
    setText(text() + line + QStringLiteral("\r\n"));
}

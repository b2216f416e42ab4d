#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text cut at its line breaks, each piece remembering which break stood
// before it, so that the text can be put together again exactly: CR LF, a
// lone CR, a lone LF and the paragraph separator U+2029 are told apart.
namespace linebreaks
{

enum class Break { CrLf, Cr, Lf, ParagraphSeparator };

struct Piece {
    QString text;
    Break before; // the break in front of this piece; CrLf for the first
};

QList<Piece> split(QStringView text);
QString join(const QList<Piece>& pieces);
QStringView textOf(Break kind);

} // namespace linebreaks

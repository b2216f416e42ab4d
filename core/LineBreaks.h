#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text cut at its line breaks, each piece remembering which break stood
// before it, so that the text can be put together again exactly: CR LF, a
// lone CR, a lone LF and the paragraph separator U+2029 are told apart. The
// two characters a rich-text document marks frames with, U+FDD0 and U+FDD1,
// end a paragraph there too, so they count as breaks of their own kinds.
namespace linebreaks
{

enum class Break { CrLf, Cr, Lf, ParagraphSeparator, FrameStart, FrameEnd };

struct Piece {
    QString text;
    Break before; // the break in front of this piece; CrLf for the first
};

QList<Piece> split(QStringView text);
QString join(const QList<Piece>& pieces);
QStringView textOf(Break kind);

// The lines of a text read as plain lines: they end at CR, LF or CR LF, and a
// break at the very end makes no further line.
QList<QStringView> splitLines(QStringView text);

} // namespace linebreaks

/*
 * Cuts a text at its breaks in one pass, records the kind of each break with the piece after it,
 * and lets join write back exactly what was cut.
 */
#include "LineBreaks.h"

namespace linebreaks
{

QList<Piece> split(QStringView text)
{
    QList<Piece> pieces;
    // Nothing stands before the first piece; join never writes its break.
    Break before = Break::CrLf;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        Break kind;
        const QChar c = text[i];
        if (c == u'\r')
            kind = i + 1 < text.size() && text[i + 1] == u'\n' ? Break::CrLf : Break::Cr;
        else if (c == u'\n')
            kind = Break::Lf;
        else if (c == QChar::ParagraphSeparator)
            kind = Break::ParagraphSeparator;
        else if (c == u'\uFDD0')
            kind = Break::FrameStart;
        else if (c == u'\uFDD1')
            kind = Break::FrameEnd;
        else
            continue;
        pieces.append({text.mid(begin, i - begin).toString(), before});
        before = kind;
        // Skips the LF of a CR LF, since textOf gives two characters; "a\r\nb" gives {"a", CrLf},
        // {"b", CrLf}.
        i += textOf(kind).size() - 1;
        begin = i + 1;
    }
    // A text ending in a break gives an empty last piece, and an empty text one empty piece.
    pieces.append({text.mid(begin).toString(), before});
    return pieces;
}

QString join(const QList<Piece>& pieces)
{
    QString text;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            text += textOf(pieces[i].before);
        text += pieces[i].text;
    }
    return text;
}

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(begin, i - begin));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    // Unlike split, "a\n" gives only "a".
    if (begin < text.size())
        lines.append(text.mid(begin));
    return lines;
}

QStringView textOf(Break kind)
{
    switch (kind) {
    case Break::Cr:
        return u"\r";
    case Break::Lf:
        return u"\n";
    case Break::ParagraphSeparator:
        return u"\u2029";
    case Break::FrameStart:
        return u"\uFDD0";
    case Break::FrameEnd:
        return u"\uFDD1";
    // Falls through to the CR LF return below the switch.
    case Break::CrLf:
        break;
    }
    return u"\r\n";
}

} // namespace linebreaks

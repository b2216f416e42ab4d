#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace text
{

// A text file of ours: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE
// and is dropped; without one the file is UTF-8, and a file that is not valid
// UTF-8 was written in windows-1251, the code page such files were made in.
QString decodeTextFile(const QByteArray& bytes);

// The charset named by a Content-Type header value, such as
// "text/html; charset=windows-1251"; empty when it names none.
QByteArray charsetOfContentType(const QByteArray& contentType);

// The charset an HTML page names in a meta element of its own, either
// <meta charset="..."> or <meta http-equiv=... content="...; charset=...">.
QByteArray charsetOfHtml(const QByteArray& page);

// The charset a byte-order mark at the start of a body names: "UTF-8",
// "UTF-16LE" or "UTF-16BE"; empty when the body starts with none.
QByteArray charsetOfByteOrderMark(QByteArrayView body);

// A body's charset as browsers choose it, in two steps, as a body read piece
// by piece tells it. Known from its first three bytes and the header: the
// charset a byte-order mark names, else the header's; empty when neither
// names one the decoder knows. Then, from the whole body: the page's own,
// else ISO-8859-1, one character per byte.
QByteArray charsetBeforeBody(QByteArrayView firstBytes, const QByteArray& contentType);
QByteArray charsetOfWholeBody(const QByteArray& body);

// A reply body, in the charset browsers choose: the one a byte-order mark
// names (the mark is no text), else the header's, else the page's own, else
// one character per byte, each byte becoming the character of the same code.
// An unknown charset name counts as none.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

// Decodes a text piece by piece into the text that decoding the pieces joined
// gives. Decoders that read characters of several bytes lose bytes after a
// wrong sequence cut at a piece's end, so those are given whole lines: a
// line feed ends every sequence of a charset that keeps ASCII as ASCII. The
// UTF-16 and UTF-32 decoders take any cut.
class PieceDecoder
{
public:
    // A charset the decoder knows.
    explicit PieceDecoder(const QByteArray& charset);

    // At most this many characters come of these many bytes and what is held.
    qsizetype requiredSpace(qsizetype bytes) const;
    // Writes what the piece completes to `out`, which has room for
    // requiredSpace(piece.size()), and returns where it ends.
    QChar* decode(QByteArrayView piece, QChar* out);
    // The text has ended: what is held, decoded.
    QString finish();

private:
    QStringDecoder m_decoder;
    bool m_anyCut;
    QByteArray m_rest; // the line not ended yet
};

// Every line break (CR LF, CR or LF) becomes CR LF, and every line, the last
// one included, ends with CR LF. An empty text stays empty.
QString withCrLfLines(const QString& text);

} // namespace text

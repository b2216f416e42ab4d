#include "TextDecoding.h"

#include "LineBreaks.h"

#include <QStringDecoder>

#include <utility>

namespace text
{
namespace
{

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// The charset token after "charset" (and an '=' with optional blanks and an
// opening quote) in the range [from, limit) of a text and its lower-cased copy.
// Nothing outside the range is read.
QByteArray charsetAfter(const QByteArray& lowered, const QByteArray& original, qsizetype from,
                        qsizetype limit)
{
    const QByteArrayView range = QByteArrayView(lowered).sliced(from, limit - from);
    for (qsizetype found = range.indexOf("charset"); found >= 0;
         found = range.indexOf("charset", found + 1)) {
        qsizetype i = from + found + 7;
        while (i < limit && (original[i] == ' ' || original[i] == '\t'))
            ++i;
        if (i >= limit || original[i] != '=')
            continue;
        ++i;
        while (i < limit && (original[i] == ' ' || original[i] == '\t' || original[i] == '"' ||
                             original[i] == '\''))
            ++i;
        const qsizetype begin = i;
        while (i < limit && isTokenChar(original[i]))
            ++i;
        if (i > begin)
            return original.mid(begin, i - begin);
    }
    return {};
}

} // namespace

QString decodeTextFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    QStringDecoder cp1251("windows-1251");
    return cp1251(bytes);
}

QByteArray charsetOfContentType(const QByteArray& contentType)
{
    return charsetAfter(contentType.toLower(), contentType, 0, contentType.size());
}

QByteArray charsetOfHtml(const QByteArray& page)
{
    // Each meta element is searched up to its own '>' only, and the next one
    // is looked for behind it, so every byte of the page is read a bounded
    // number of times however many "<meta" it holds.
    const QByteArray lowered = page.toLower();
    for (qsizetype meta = lowered.indexOf("<meta"); meta >= 0;) {
        const qsizetype close = lowered.indexOf('>', meta);
        const qsizetype end = close < 0 ? lowered.size() : close;
        const QByteArray charset = charsetAfter(lowered, page, meta, end);
        if (!charset.isEmpty() || close < 0)
            return charset;
        meta = lowered.indexOf("<meta", close + 1);
    }
    return {};
}

QByteArray charsetOfByteOrderMark(QByteArrayView body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QByteArrayLiteral("UTF-8");
    if (body.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (body.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    return {};
}

QByteArray charsetBeforeBody(QByteArrayView firstBytes, const QByteArray& contentType)
{
    // A byte-order mark wins, as browsers take it; the decoders of these
    // charsets drop it. A name the decoder does not know counts as none: the
    // page's own meta decides then.
    QByteArray charset = charsetOfByteOrderMark(firstBytes);
    if (charset.isEmpty())
        charset = charsetOfContentType(contentType);
    return QStringDecoder(charset.constData()).isValid() ? charset : QByteArray();
}

QByteArray charsetOfWholeBody(const QByteArray& body)
{
    const QByteArray charset = charsetOfHtml(body);
    return QStringDecoder(charset.constData()).isValid() ? charset
                                                         : QByteArrayLiteral("ISO-8859-1");
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    // The page is searched only when the header names no charset.
    QByteArray charset = charsetBeforeBody(body, contentType);
    if (charset.isEmpty())
        charset = charsetOfWholeBody(body);
    QStringDecoder decoder(charset.constData());
    QString text(decoder.requiredSpace(body.size()), Qt::Uninitialized);
    const QChar* end = decoder.appendToBuffer(text.data(), body);
    text.resize(end - text.constData());
    return text;
}

PieceDecoder::PieceDecoder(const QByteArray& charset) : m_decoder(charset.constData())
{
    using Encoding = QStringConverter::Encoding;
    const std::optional<Encoding> builtIn = QStringConverter::encodingForName(charset.constData());
    m_anyCut = builtIn && (*builtIn == Encoding::Utf16 || *builtIn == Encoding::Utf16LE ||
                           *builtIn == Encoding::Utf16BE || *builtIn == Encoding::Utf32 ||
                           *builtIn == Encoding::Utf32LE || *builtIn == Encoding::Utf32BE);
}

qsizetype PieceDecoder::requiredSpace(qsizetype bytes) const
{
    return m_decoder.requiredSpace(m_rest.size() + bytes);
}

QChar* PieceDecoder::decode(QByteArrayView piece, QChar* out)
{
    if (m_anyCut)
        return m_decoder.appendToBuffer(out, piece);
    const qsizetype lineEnd = piece.lastIndexOf('\n');
    if (lineEnd < 0) {
        m_rest.append(piece);
        return out;
    }
    QByteArrayView lines = piece.first(lineEnd + 1);
    if (!m_rest.isEmpty()) {
        m_rest.append(lines);
        lines = m_rest;
    }
    out = m_decoder.appendToBuffer(out, lines);
    m_rest = piece.sliced(lineEnd + 1).toByteArray();
    return out;
}

QString PieceDecoder::finish()
{
    return m_decoder(std::exchange(m_rest, QByteArray()));
}

QString withCrLfLines(const QString& text)
{
    QString joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    for (QStringView line : linebreaks::splitLines(text)) {
        joined += line;
        joined += u"\r\n";
    }
    return joined;
}

} // namespace text

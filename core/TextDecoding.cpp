#include "TextDecoding.h"

#include "LineBreaks.h"

#include <QStringDecoder>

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

QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    // A name the decoder does not know counts as none, as browsers take it:
    // the page's own meta decides then. The page is searched only then.
    QStringDecoder decoder(charsetOfContentType(contentType).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(charsetOfHtml(body).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    QString text(decoder.requiredSpace(body.size()), Qt::Uninitialized);
    const QChar* end = decoder.appendToBuffer(text.data(), body);
    text.resize(end - text.constData());
    return text;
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

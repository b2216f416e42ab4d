#include "RequestAddress.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace address
{
namespace
{

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// Bytes that never stand in a request line as they are.
bool needsEncoding(unsigned char byte)
{
    return byte <= 0x20 || byte >= 0x7F || byte == '"' || byte == '<' || byte == '>' ||
           byte == '`' || byte == '{' || byte == '}' || byte == '\\';
}

void appendEncoded(QByteArray& out, QStringView text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEncoding(byte)) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// Host and port of an authority. A user name and password are left off:
// nothing is sent to authenticate, least of all in the clear. A host name
// of letters outside ASCII goes in its ASCII (punycode) form.
QString hostAndPort(QStringView authority)
{
    QStringView host = authority.sliced(authority.lastIndexOf(u'@') + 1);
    QStringView port;
    if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0 && !host.startsWith(u'[')) {
        port = host.sliced(colon);
        host = host.first(colon);
    }
    const bool ascii =
        std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return host.toString() + port.toString();
    const QByteArray ace = QUrl::toAce(host.toString());
    return (ace.isEmpty() ? host.toString() : QString::fromLatin1(ace)) + port.toString();
}

} // namespace

QByteArray forRequest(QStringView typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlankOrControl(typed[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(typed[end - 1]))
        --end;
    QString text;
    for (const QChar c : typed.sliced(begin, end - begin)) {
        if (c != u'\t' && c != u'\r' && c != u'\n')
            text += c;
    }
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        text.truncate(hash);

    qsizetype rest = 0; // where the authority begins
    if (const qsizetype scheme = text.indexOf(QStringLiteral("://")); scheme > 0)
        rest = scheme + 3;
    const bool web = text.startsWith(u"http://", Qt::CaseInsensitive) ||
                     text.startsWith(u"https://", Qt::CaseInsensitive);
    if (web) {
        for (qsizetype i = rest; i < text.size(); ++i) {
            if (text[i] == u'?')
                break;
            if (text[i] == u'\\')
                text[i] = u'/';
        }
    }
    qsizetype pathStart = rest;
    while (pathStart < text.size() && text[pathStart] != u'/' && text[pathStart] != u'?')
        ++pathStart;

    QByteArray out;
    appendEncoded(out, QStringView(text).first(rest));
    appendEncoded(out, hostAndPort(QStringView(text).sliced(rest, pathStart - rest)));
    appendEncoded(out, QStringView(text).sliced(pathStart));
    return out;
}

} // namespace address

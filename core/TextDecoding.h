#pragma once

#include <QByteArray>
#include <QString>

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

// A reply body: the header's charset, else the page's own, else one character
// per byte, each byte becoming the character of the same code. An unknown
// charset name counts as none.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

// Every line break (CR LF, CR or LF) becomes CR LF, and every line, the last
// one included, ends with CR LF. An empty text stays empty.
QString withCrLfLines(const QString& text);

} // namespace text

#pragma once

#include "LinkExtraction.h"
#include "TextDecoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The links of a page found as its bytes arrive, kept on their own.
namespace links
{

// Links one after another in one text, as UTF-8 bytes or as UTF-16; link i
// ends where ends[i] says and begins where the one before it ends. A list of
// hundreds of thousands of links costs their characters and one number each.
struct LinkBlock {
    bool utf8 = false;
    QByteArray bytes; // the links, when utf8
    QString text;     // the links otherwise
    QList<qsizetype> ends;

    qsizetype size() const { return ends.size(); }
    QString link(qsizetype index) const;
    void append(QStringView link);
    // Valid UTF-8 only, into a UTF-8 block.
    void appendUtf8(QByteArrayView link);
};

// The links of `spans` in `text`, copied out.
LinkBlock blockOf(QStringView text, const QList<LinkSpan>& spans);

// A charset whose bytes can be scanned as they are: UTF-8, or a single-byte
// charset that keeps ASCII as ASCII and gives one character per byte.
struct ByteCharset {
    bool utf8 = false;
    std::array<char16_t, 256> characters{}; // of a single-byte charset
};

// The charset of that name, as a decoder made from the name reads it, when
// its bytes can be scanned as they are; none otherwise.
std::optional<ByteCharset> byteCharsetNamed(const QByteArray& name);

// Finds the links of a reply's body piece by piece as it arrives, the same
// links as findLinks finds in the fetch text (the body decoded as
// text::decodeBody decodes it, followed by CR LF). The charset is chosen once
// the first bytes have come, as they may hold a byte-order mark. Where the
// charset keeps ASCII as ASCII, each piece's complete lines are scanned as
// the bytes they arrived in, and only the links found are decoded: no text of
// the page is made and none of its bytes is kept but those of a line not yet
// ended. Other charsets are decoded as they arrive and the text scanned at
// the end; a body whose header names no charset and that starts with no mark
// is kept until its end, where the page's own meta element may name one.
class PageScanner
{
public:
    PageScanner(QString start, QString end);

    // A body begins, with the reply's Content-Type and Content-Length (-1
    // when unknown); what the scanner held is dropped.
    void begin(const QByteArray& contentType, qint64 length);
    void take(QByteArrayView piece);
    // The body has ended. Sets *cut when overlapping links would have
    // totalled more characters than the text (see findLinks).
    LinkBlock finish(bool* cut = nullptr);

private:
    enum class Mode { Nothing, Start, Bytes, Text, Whole };

    // The byte-order mark the first bytes hold, else the header's charset,
    // else the page's own, at its end; then the bytes held go on.
    void chooseCharset();
    void useCharset(const QByteArray& name, qint64 length);
    void takeBytes(QByteArrayView piece);
    // Scans whole lines of bytes (`lines` ends with a line end).
    void scanLines(QByteArrayView lines);
    // Scans the text that is left at the body's end, with the fetch text's
    // CR LF behind it.
    void scanRest(QByteArrayView rest, bool* cut);
    // Copies out the links of `text` that `spans` say, as UTF-8.
    void appendLinks(QByteArrayView text, const std::vector<LinkSpan>& spans);
    // Takes the links' block at once, room for at least `bytes` bytes of
    // links; those found so far go into it.
    void takeRoom(qsizetype bytes);
    // Room for `bytes` more bytes of links and `links` more ends, in the
    // block taken at once: its pages handed over a step ahead of the links.
    void prepareRoom(qsizetype bytes, qsizetype links);

    QString m_start;
    QString m_end;
    Mode m_mode = Mode::Nothing;

    // Mode::Bytes
    ByteCharset m_charset;
    ByteScan m_byteScan;
    QByteArray m_carry;        // the line not ended yet; once blocked, all that is left
    bool m_atBodyStart = true; // no line scanned yet: a UTF-8 byte-order mark is no text
    // The links found might total more characters than the page, whose
    // length is known only at its end: the rest waits for it in m_carry.
    bool m_blocked = false;
    bool m_ended = false;          // a NUL ended the text
    qsizetype m_scannedLength = 0; // characters of the lines scanned
    qsizetype m_total = 0;         // characters of the links found
    LinkBlock m_found;
    std::vector<LinkSpan> m_spans; // where the links of the lines being scanned stand
    bool m_roomTaken = false;      // the links' block taken at once, for a large page
    qsizetype m_bytesReady = 0;    // the bytes of its links' pages handed over
    qsizetype m_endsReady = 0;     // the same for their ends

    // Mode::Text
    std::optional<text::PieceDecoder> m_decoder;
    QString m_text;

    // Mode::Start and Mode::Whole
    QByteArray m_contentType;
    qint64 m_length = -1;
    QByteArray m_body;
};

} // namespace links

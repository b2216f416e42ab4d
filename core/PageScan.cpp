#include "PageScan.h"

#include "MemoryPages.h"

#include <QStringConverter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace links
{
namespace
{

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Larger blocks than this the C library maps on their own (glibc raises its
// threshold for mapping up to this size and never beyond).
constexpr qsizetype kPooledAtMost = qsizetype(32) << 20;

// The room for the links of a page this long, or of links this many bytes
// long, is taken at once.
constexpr qsizetype kTakenAtOnceFrom = kPooledAtMost / 32;

// A piece longer than this is taken a part at a time, so that the places
// its inspection keeps stay a small part of it.
constexpr qsizetype kTakenAtMost = qsizetype(64) << 10;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// Whether no byte is beyond ASCII, eight at a time, the last eight read
// where they end.
bool isAscii(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    if (size < 8)
        return std::all_of(data, data + size,
                           [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    const auto word = [data](qsizetype at) {
        quint64 bits;
        std::memcpy(&bits, data + at, sizeof bits);
        return bits;
    };
    quint64 any = word(size - 8);
    for (qsizetype i = 0; i < size - 8; i += 8)
        any |= word(i);
    return (any & 0x8080808080808080u) == 0;
}

// A marker as the bytes of a single-byte charset: each of its characters the
// one byte that decodes to it, or none when some character has no such byte
// or more than one.
std::optional<QByteArray> singleByteMarker(QStringView marker, const ByteCharset& charset)
{
    QByteArray bytes;
    for (const QChar c : marker) {
        int found = -1;
        for (int b = 0; b < 256; ++b) {
            if (charset.characters[size_t(b)] != c.unicode())
                continue;
            if (found >= 0)
                return std::nullopt;
            found = b;
        }
        if (found < 0)
            return std::nullopt;
        bytes.append(char(found));
    }
    return bytes;
}

QString decodeUtf8(QByteArrayView bytes)
{
    // The page's own byte-order mark has gone already: one here is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// A marker as UTF-8 bytes when these bytes are found exactly where the
// decoded text holds the marker: no character the decoder would make of a
// wrong byte, nothing that does not come back from UTF-8 as it was.
std::optional<QByteArray> utf8Marker(const QString& marker)
{
    const QByteArray bytes = marker.toUtf8();
    if (marker.contains(QChar::ReplacementCharacter) || decodeUtf8(bytes) != marker)
        return std::nullopt;
    return bytes;
}

// Single-byte charsets known to keep ASCII as ASCII with one character per
// byte and no state; each is checked again when used.
bool isKnownSingleByte(const QByteArray& name)
{
    static const QByteArray known[] = {"windows-1251", "cp1251",     "windows-1252", "cp1252",
                                       "koi8-r",       "koi8-u",     "iso-8859-5",   "ibm866",
                                       "cp866",        "iso-8859-15"};
    const QByteArray lower = name.toLower();
    return std::find(std::begin(known), std::end(known), lower) != std::end(known);
}

} // namespace

QString LinkBlock::link(qsizetype index) const
{
    const qsizetype begin = index == 0 ? 0 : ends.at(index - 1);
    const qsizetype end = ends.at(index);
    if (utf8) {
        // fromUtf8 drops a byte-order mark that starts its bytes; in a link
        // it is text.
        const QByteArrayView link(bytes.constData() + begin, end - begin);
        if (link.startsWith(kByteOrderMark))
            return QChar(QChar::ByteOrderMark) + QString::fromUtf8(link.sliced(3));
        return QString::fromUtf8(link);
    }
    return text.sliced(begin, end - begin);
}

void LinkBlock::append(QStringView link)
{
    if (utf8) {
        bytes += link.toUtf8();
        ends.append(bytes.size());
    } else {
        text += link;
        ends.append(text.size());
    }
}

void LinkBlock::appendUtf8(QByteArrayView link)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + link.size());
    std::memcpy(bytes.data() + at, link.data(), size_t(link.size()));
    ends.append(bytes.size());
}

LinkBlock blockOf(QStringView text, const QList<LinkSpan>& spans)
{
    LinkBlock block;
    qsizetype characters = 0;
    for (const LinkSpan& span : spans)
        characters += span.length;
    block.text.reserve(characters);
    block.ends.reserve(spans.size());
    for (const LinkSpan& span : spans)
        block.append(text.sliced(span.offset, span.length));
    return block;
}

std::optional<ByteCharset> byteCharsetNamed(const QByteArray& name)
{
    ByteCharset charset;
    const std::optional<QStringConverter::Encoding> builtIn =
        QStringConverter::encodingForName(name.constData());
    if (builtIn == QStringConverter::Utf8) {
        charset.utf8 = true;
        return charset;
    }
    if (builtIn == QStringConverter::Latin1) {
        for (int b = 0; b < 256; ++b)
            charset.characters[size_t(b)] = char16_t(b);
        return charset;
    }
    if (builtIn || !isKnownSingleByte(name))
        return std::nullopt;
    // Each byte alone gives one character, ASCII its own, and all of them
    // in a row give the same characters: no byte depends on another.
    QStringDecoder eachAlone(name.constData(), QStringDecoder::Flag::Stateless);
    if (!eachAlone.isValid())
        return std::nullopt;
    QByteArray all;
    QString each;
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
        const QString c = eachAlone(QByteArray(1, char(b)));
        if (c.size() != 1 || (b < 0x80 && c[0].unicode() != b) ||
            (b >= 0x80 && (c[0].unicode() < 0x80 || c[0].isSurrogate())))
            return std::nullopt;
        charset.characters[size_t(b)] = c[0].unicode();
        each += c;
    }
    QStringDecoder decoder(name.constData());
    if (decoder(all) != each)
        return std::nullopt;
    return charset;
}

PageScanner::PageScanner(QString start, QString end)
    : m_start(std::move(start)), m_end(std::move(end))
{
}

void PageScanner::begin(const QByteArray& contentType, qint64 length)
{
    *this = PageScanner(std::move(m_start), std::move(m_end));
    if (!usableMarker(m_start) || !usableMarker(m_end))
        return;
    m_mode = Mode::Start;
    m_contentType = contentType;
    m_length = length;
}

void PageScanner::chooseCharset()
{
    const QByteArray first = std::exchange(m_body, QByteArray());
    // Without a charset here, the page's own decides once the page is in.
    const QByteArray charset = text::charsetBeforeBody(first, m_contentType);
    if (!charset.isEmpty()) {
        useCharset(charset, m_length);
    } else {
        m_mode = Mode::Whole;
        if (m_length > 0)
            m_body.reserve(qsizetype(m_length));
    }
    take(first);
}

void PageScanner::useCharset(const QByteArray& name, qint64 length)
{
    if (const std::optional<ByteCharset> charset = byteCharsetNamed(name)) {
        const std::optional<QByteArray> start =
            charset->utf8 ? utf8Marker(m_start) : singleByteMarker(m_start, *charset);
        const std::optional<QByteArray> end =
            charset->utf8 ? utf8Marker(m_end) : singleByteMarker(m_end, *charset);
        if (start && end) {
            m_mode = Mode::Bytes;
            m_charset = *charset;
            m_byteScan = ByteScan(*start, *end, charset->utf8);
            m_found.utf8 = true;
            if (length >= kTakenAtOnceFrom)
                takeRoom(qsizetype(length));
            return;
        }
    }
    m_mode = Mode::Text;
    m_decoder.emplace(name);
    if (length > 0)
        m_text.reserve(m_decoder->requiredSpace(qsizetype(length)));
}

void PageScanner::take(QByteArrayView piece)
{
    switch (m_mode) {
    case Mode::Nothing:
        return;
    case Mode::Start:
        // Three bytes tell whether a byte-order mark stands first.
        m_body.append(piece);
        if (m_body.size() >= 3)
            chooseCharset();
        return;
    case Mode::Bytes:
        for (qsizetype at = 0; at < piece.size(); at += kTakenAtMost)
            takeBytes(piece.sliced(at, std::min(kTakenAtMost, piece.size() - at)));
        return;
    case Mode::Text: {
        const qsizetype decoded = m_text.size();
        m_text.resize(decoded + m_decoder->requiredSpace(piece.size()));
        const QChar* end = m_decoder->decode(piece, m_text.data() + decoded);
        m_text.resize(end - m_text.constData());
        return;
    }
    case Mode::Whole:
        m_body.append(piece);
        return;
    }
}

void PageScanner::takeBytes(QByteArrayView piece)
{
    if (m_ended)
        return;
    if (m_blocked) {
        m_carry.append(piece);
        return;
    }
    qsizetype last = piece.size() - 1;
    while (last >= 0 && !isLineEnd(piece[last]))
        --last;
    if (last < 0) {
        m_carry.append(piece);
        return;
    }
    qsizetype from = 0;
    if (!m_carry.isEmpty()) {
        // The line begun in earlier pieces ends in this one.
        const qsizetype first = std::find_if(piece.begin(), piece.end(), isLineEnd) - piece.begin();
        m_carry.append(piece.first(first + 1));
        scanLines(std::exchange(m_carry, QByteArray()));
        from = first + 1;
    }
    // Once blocked, m_carry holds what waits up to `from`.
    if (!m_blocked && !m_ended && from <= last) {
        scanLines(piece.sliced(from, last + 1 - from));
        from = last + 1;
    }
    if (m_ended)
        return;
    if (m_blocked)
        m_carry.append(piece.sliced(from));
    else
        m_carry = piece.sliced(last + 1).toByteArray();
}

void PageScanner::takeRoom(qsizetype bytes)
{
    // Larger than the C library ever takes from its pools: such a block is
    // mapped on its own and given back to the system when the list lets go
    // of it, where pooled memory stays with the process. Its untouched part
    // costs nothing, and the links are never copied to grow it.
    m_found.bytes.reserve(std::max(kPooledAtMost, bytes));
    m_found.ends.reserve(kPooledAtMost / qsizetype(sizeof(qsizetype)));
    m_roomTaken = true;
    m_bytesReady = m_endsReady = 0;
    memorypages::preferHugePages(m_found.bytes.data(), m_found.bytes.capacity());
    memorypages::preferHugePages(m_found.ends.data(),
                                 m_found.ends.capacity() * qsizetype(sizeof(qsizetype)));
}

void PageScanner::prepareRoom(qsizetype bytes, qsizetype links)
{
    // Pages come a step at a time rather than one fault each: on a virtual
    // machine a fault costs several microseconds, and a 400k page's links
    // fill about 4,000 pages. A huge page is cleared whole when first
    // touched, so a step ends where one ends, and none is handed over
    // before links reach it; before the block's first huge page, where its
    // pages are small, a step is 256 KiB.
    constexpr quintptr kHugePage = quintptr(2) << 20;
    constexpr quintptr kSmallStep = quintptr(256) << 10;
    const auto handOver = [](char* data, qsizetype capacity, qsizetype& ready, qsizetype needed) {
        if (needed <= ready || needed > capacity)
            return;
        const auto roundedUp = [](quintptr address, quintptr step) {
            return (address + step - 1) & ~(step - 1);
        };
        const quintptr begin = reinterpret_cast<quintptr>(data);
        const quintptr firstHugePage = roundedUp(begin, kHugePage);
        const quintptr end = begin + quintptr(needed);
        const quintptr to = end <= firstHugePage
                                ? std::min(firstHugePage, roundedUp(end, kSmallStep))
                                : roundedUp(end, kHugePage);
        const qsizetype upTo = std::min(capacity, qsizetype(to - begin));
        memorypages::populate(data + ready, upTo - ready);
        ready = upTo;
    };
    handOver(m_found.bytes.data(), m_found.bytes.capacity(), m_bytesReady,
             m_found.bytes.size() + bytes);
    constexpr qsizetype kEnd = qsizetype(sizeof(qsizetype));
    handOver(reinterpret_cast<char*>(m_found.ends.data()), m_found.ends.capacity() * kEnd,
             m_endsReady, (m_found.ends.size() + links) * kEnd);
}

void PageScanner::appendLinks(QByteArrayView text, const std::vector<LinkSpan>& spans)
{
    if (spans.empty())
        return;
    // Each byte of a single-byte charset gives at most three bytes of UTF-8,
    // as none gives a character beyond the BMP.
    qsizetype room = 0;
    for (const LinkSpan& span : spans)
        room += span.length;
    if (!m_charset.utf8)
        room *= 3;
    // The links of a page of unknown length grow their room until they are
    // many: then it is taken at once, as for a large page.
    if (!m_roomTaken && m_found.bytes.size() + room >= kTakenAtOnceFrom)
        takeRoom(0);
    if (m_roomTaken)
        prepareRoom(room, qsizetype(spans.size()));
    QByteArray& bytes = m_found.bytes;
    const qsizetype linksBefore = m_found.ends.size();
    const qsizetype bytesBefore = bytes.size();
    bytes.resize(bytesBefore + room);
    m_found.ends.resize(linksBefore + qsizetype(spans.size()));
    char* const begin = bytes.data();
    char* out = begin + bytesBefore;
    qsizetype* end = m_found.ends.data() + linksBefore;
    for (const LinkSpan& span : spans) {
        const QByteArrayView link = text.sliced(span.offset, span.length);
        // A link of ASCII alone is its own UTF-8 in any charset scanned here.
        if (m_charset.utf8 || isAscii(link)) {
            std::memcpy(out, link.data(), size_t(link.size()));
            out += link.size();
        } else {
            for (const char byte : link) {
                const char16_t c = m_charset.characters[static_cast<unsigned char>(byte)];
                if (c < 0x80) {
                    *out++ = char(c);
                } else if (c < 0x800) {
                    *out++ = char(0xC0 | (c >> 6));
                    *out++ = char(0x80 | (c & 0x3F));
                } else {
                    *out++ = char(0xE0 | (c >> 12));
                    *out++ = char(0x80 | ((c >> 6) & 0x3F));
                    *out++ = char(0x80 | (c & 0x3F));
                }
            }
        }
        *end++ = out - begin;
    }
    bytes.resize(out - begin);
}

void PageScanner::scanLines(QByteArrayView lines)
{
    if (m_atBodyStart) {
        m_atBodyStart = false;
        if (m_charset.utf8 && lines.startsWith(kByteOrderMark))
            lines = lines.sliced(3);
    }
    // The lines before a NUL are scanned; nothing after it is looked at.
    const ByteInspection seen = m_byteScan.inspect(lines);
    const QByteArrayView text = seen.nul < 0 ? lines : lines.first(seen.nul);
    const qsizetype keptBytes = m_found.bytes.size();
    const qsizetype keptLinks = m_found.ends.size();
    const qsizetype totalBefore = m_total;
    qsizetype length = seen.length;
    ScanEnd ended;
    if (!seen.valid) {
        // What the decoder makes of wrong bytes is scanned as text.
        const QString decoded = decodeUtf8(text);
        length = decoded.size();
        ended =
            scanPart(decoded, m_start, m_end, std::max(m_scannedLength + length, kMaxLinkLength),
                     m_total, [this, &decoded](qsizetype offset, qsizetype size) {
                         m_found.append(QStringView(decoded).sliced(offset, size));
                     });
    } else {
        // The page is at least as long as what has come of it: links within
        // that length stand whatever follows.
        m_spans.clear();
        ended =
            m_byteScan.scan(std::max(m_scannedLength + length, kMaxLinkLength), m_total, m_spans);
        if (ended != ScanEnd::OverBudget)
            appendLinks(text, m_spans);
    }
    if (ended == ScanEnd::OverBudget) {
        // Whether these links are too many depends on the page's length:
        // these lines and the rest wait for its end.
        m_found.bytes.truncate(keptBytes);
        m_found.ends.resize(keptLinks);
        m_total = totalBefore;
        m_blocked = true;
        m_carry = lines.toByteArray();
        return;
    }
    m_scannedLength += length;
    if (seen.nul >= 0) {
        m_ended = true;
        m_carry.clear();
    }
}

void PageScanner::scanRest(QByteArrayView rest, bool* cut)
{
    if (m_atBodyStart && m_charset.utf8 && rest.startsWith(kByteOrderMark))
        rest = rest.sliced(3);
    // The page's length counts what follows a NUL too: a rest of UTF-8 with
    // one is decoded whole.
    const QByteArray text = rest.toByteArray() + "\r\n";
    const ByteInspection seen = m_byteScan.inspect(text);
    ScanEnd ended;
    if (!seen.valid || (m_charset.utf8 && seen.nul >= 0)) {
        // A character cut off at the end is dropped, as the decoder drops it.
        const QString decoded = decodeUtf8(rest) + QStringLiteral("\r\n");
        ended = scanPart(decoded, m_start, m_end,
                         std::max(m_scannedLength + decoded.size(), kMaxLinkLength), m_total,
                         [this, &decoded](qsizetype offset, qsizetype size) {
                             m_found.append(QStringView(decoded).sliced(offset, size));
                         });
    } else {
        const qsizetype length = m_charset.utf8 ? seen.length : text.size();
        m_spans.clear();
        ended =
            m_byteScan.scan(std::max(m_scannedLength + length, kMaxLinkLength), m_total, m_spans);
        // Links found before a cut are kept.
        appendLinks(text, m_spans);
    }
    if (cut)
        *cut = ended == ScanEnd::OverBudget;
}

LinkBlock PageScanner::finish(bool* cut)
{
    if (cut)
        *cut = false;
    if (m_mode == Mode::Start)
        chooseCharset();
    switch (m_mode) {
    case Mode::Nothing:
    case Mode::Start:
        break;
    case Mode::Bytes:
        if (!m_ended)
            scanRest(std::exchange(m_carry, QByteArray()), cut);
        break;
    case Mode::Text: {
        m_text += m_decoder->finish();
        m_text += u"\r\n";
        const QString text = std::exchange(m_text, QString());
        m_found = blockOf(text, findLinksOnTwoThreads(text, m_start, m_end, cut));
        break;
    }
    case Mode::Whole: {
        const QByteArray body = std::exchange(m_body, QByteArray());
        PageScanner whole(m_start, m_end);
        whole.useCharset(text::charsetOfWholeBody(body), body.size());
        whole.take(body);
        m_found = whole.finish(cut);
        break;
    }
    }
    LinkBlock found = std::exchange(m_found, LinkBlock());
    *this = PageScanner(std::move(m_start), std::move(m_end));
    return found;
}

} // namespace links

#include "LinkExtraction.h"

#include "VectorCode.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

namespace links
{
namespace
{

#ifdef ALBUM_VECTOR_CODE
// Sixteen bytes: which of them equal a, b or c, one bit each (two bits per
// character of a UTF-16 text).
__m128i equalAny(__m128i chunk, __m128i a, __m128i b, __m128i c, char16_t)
{
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, a), _mm_cmpeq_epi16(chunk, b)),
                        _mm_cmpeq_epi16(chunk, c));
}
__m128i equalAny(__m128i chunk, __m128i a, __m128i b, __m128i c, char)
{
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b)),
                        _mm_cmpeq_epi8(chunk, c));
}
__m128i repeated(char16_t c)
{
    return _mm_set1_epi16(short(c));
}
__m128i repeated(char c)
{
    return _mm_set1_epi8(c);
}
#endif

// The first position at or after `from` holding a, b or c; -1 when none.
// Sixteen bytes at a time where the processor allows: the scan of a page
// runs at the speed of memory.
template <typename Char>
qsizetype findFirstOf(std::basic_string_view<Char> text, qsizetype from, Char a, Char b, Char c)
{
    const Char* data = text.data();
    const qsizetype size = qsizetype(text.size());
    qsizetype i = from;
#ifdef ALBUM_VECTOR_CODE
    constexpr qsizetype kPerChunk = 16 / sizeof(Char);
    const __m128i wantA = repeated(a);
    const __m128i wantB = repeated(b);
    const __m128i wantC = repeated(c);
    const qsizetype vectorEnd = vectorcode::enabled() ? size : 0;
    for (; i + kPerChunk <= vectorEnd; i += kPerChunk) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned mask =
            unsigned(_mm_movemask_epi8(equalAny(chunk, wantA, wantB, wantC, Char())));
        if (mask)
            return i + vectorcode::lowestSetBit(mask) / qsizetype(sizeof(Char));
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b || data[i] == c)
            return i;
    }
    return -1;
}

// The first position at or after `from` holding c; -1 when none. Bytes go
// to the C library, whose search of short and long stretches alike is as
// fast as the processor allows.
qsizetype findChar(std::string_view text, qsizetype from, char c)
{
    if (from >= qsizetype(text.size()))
        return -1;
    const void* at = std::memchr(text.data() + from, c, text.size() - size_t(from));
    return at ? static_cast<const char*>(at) - text.data() : -1;
}
qsizetype findChar(std::u16string_view text, qsizetype from, char16_t c)
{
    return findFirstOf(text, from, c, c, c);
}

#ifdef ALBUM_WIDE_VECTOR_CODE
// The bytes of 64 equal to a or b, 32 at a time. The compiler clears the
// upper halves of the wide registers before it returns, so the 16-byte code
// around it keeps its speed.
__attribute__((target("avx2"))) std::uint64_t wideMaskOf(const char* data, char a, char b)
{
    const __m256i wantA = _mm256_set1_epi8(a);
    const __m256i wantB = _mm256_set1_epi8(b);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    const unsigned lowMask = unsigned(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, wantA), _mm256_cmpeq_epi8(low, wantB))));
    const unsigned highMask = unsigned(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(high, wantA), _mm256_cmpeq_epi8(high, wantB))));
    return std::uint64_t(lowMask) | std::uint64_t(highMask) << 32;
}
#endif

// The positions of the bytes equal to a or b, each block of 64 bytes
// compared at once into a mask of 64 bits that is kept for the next
// question: the searches of a scan ask for position after position a few
// dozen bytes apart, where a search call of its own per question would cost
// more than the comparisons.
class BytePositions
{
public:
    BytePositions(std::string_view text, char a, char b) : m_text(text), m_a(a), m_b(b) {}

    // The first position at or after `from` holding a or b; -1 when none.
    qsizetype from(qsizetype from)
    {
        const size_t size = m_text.size();
        size_t at = size_t(from);
        for (size_t block = at / kBlock; block * kBlock < size; ++block, at = block * kBlock) {
            if (block != m_block) {
                m_mask = maskOf(block * kBlock);
                m_block = block;
            }
            if (const std::uint64_t mask = m_mask >> (at % kBlock))
                return qsizetype(at) + vectorcode::lowestSetBit64(mask);
        }
        return -1;
    }

private:
    static constexpr size_t kBlock = 64;

    std::uint64_t maskOf(size_t at) const
    {
        const char* data = m_text.data() + at;
        const size_t count = std::min(kBlock, m_text.size() - at);
#ifdef ALBUM_WIDE_VECTOR_CODE
        if (count == kBlock && m_wide)
            return wideMaskOf(data, m_a, m_b);
#endif
#ifdef ALBUM_VECTOR_CODE
        if (count == kBlock && m_vector) {
            const __m128i a = _mm_set1_epi8(m_a);
            const __m128i b = _mm_set1_epi8(m_b);
            std::uint64_t mask = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i chunk =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
                const __m128i equal =
                    _mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b));
                mask |= std::uint64_t(unsigned(_mm_movemask_epi8(equal))) << (16 * part);
            }
            return mask;
        }
#endif
        std::uint64_t mask = 0;
        for (size_t i = 0; i < count; ++i) {
            if (data[i] == m_a || data[i] == m_b)
                mask |= std::uint64_t(1) << i;
        }
        return mask;
    }

    std::string_view m_text;
    char m_a;
    char m_b;
#ifdef ALBUM_WIDE_VECTOR_CODE
    bool m_wide = vectorcode::wideEnabled();
#endif
#ifdef ALBUM_VECTOR_CODE
    bool m_vector = vectorcode::enabled();
#endif
    size_t m_block = size_t(-1);
    std::uint64_t m_mask = 0;
};

// The first position at or after a position holding a or b: in bytes
// through their masks, in UTF-16 sixteen bytes at a time.
template <typename Char> class CharPositions;
template <> class CharPositions<char> : public BytePositions
{
public:
    using BytePositions::BytePositions;
};
template <> class CharPositions<char16_t>
{
public:
    CharPositions(std::u16string_view text, char16_t a, char16_t b) : m_text(text), m_a(a), m_b(b)
    {
    }
    qsizetype from(qsizetype from) { return findFirstOf(m_text, from, m_a, m_b, m_b); }

private:
    std::u16string_view m_text;
    char16_t m_a;
    char16_t m_b;
};

template <typename Char> bool isSeparator(Char c)
{
    return c == Char('.') || c == Char('\\') || c == Char(':');
}

bool containsBreak(QStringView s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// A character in lower case: ASCII letters directly, every other character
// by the full case mapping. Of the characters beyond ASCII only the Kelvin
// sign lowers to an ASCII letter ('k'), which no picture extension holds: so
// the bytes of a page in an ASCII-compatible charset are tested in ASCII.
char16_t lowered(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    return QChar(u).toLower().unicode();
}

// Compares an extension with a lower-case ASCII pattern after mapping each of
// its characters to lower case.
template <typename Char>
bool equalsLowered(std::basic_string_view<Char> extension, std::string_view lowerPattern)
{
    if (extension.size() != lowerPattern.size())
        return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        if (lowered(extension[i]) != char16_t(lowerPattern[i]))
            return false;
    }
    return true;
}

// A candidate is a picture when what follows its last '.', '\' or ':' is
// ".jpg" or ".jpeg" in any letter case. No letter of those is a separator,
// so that holds exactly when the candidate ends in one of them: nothing
// before the end is searched.
template <typename Char> bool endsInPictureExtension(std::basic_string_view<Char> candidate)
{
    const auto endsIn = [candidate](std::string_view extension) {
        return candidate.size() >= extension.size() &&
               equalsLowered(candidate.substr(candidate.size() - extension.size()), extension);
    };
    return endsIn(".jpg") || endsIn(".jpeg");
}
// The same in bytes, where setting bit 5 lowers exactly the two bytes of
// each letter tested ('J' and 'j' alike give 'j', nothing else does), and
// the dot is compared as it is.
bool endsInPictureExtension(std::string_view candidate)
{
    const size_t size = candidate.size();
    // The byte this many places before the end, lowered if a letter.
    const auto lowered = [candidate, size](size_t back) { return candidate[size - back] | 0x20; };
    if (size < 4 || lowered(1) != 'g')
        return false;
    if (candidate[size - 4] == '.' && lowered(3) == 'j' && lowered(2) == 'p')
        return true;
    return size >= 5 && candidate[size - 5] == '.' && lowered(4) == 'j' && lowered(3) == 'p' &&
           lowered(2) == 'e';
}

// The first occurrence of a marker at or after a position, remembering the
// last answer. Positions asked for only grow during a scan, and an answer
// found from an earlier position stays right for any later one up to it,
// because nothing matched in between. So every character is searched once.
template <typename Char> class ForwardSearch
{
public:
    ForwardSearch(std::basic_string_view<Char> text, std::basic_string_view<Char> marker)
        : m_text(text), m_marker(marker), m_firsts(text, marker.front(), marker.front())
    {
    }

    qsizetype from(qsizetype position)
    {
        if (m_found == kUnknown || (m_found >= 0 && m_found < position))
            m_found = find(position);
        return m_found;
    }

private:
    static constexpr qsizetype kUnknown = -2;

    qsizetype find(qsizetype from)
    {
        const std::basic_string_view<Char> rest = m_marker.substr(1);
        const qsizetype lastStart = qsizetype(m_text.size()) - qsizetype(m_marker.size());
        while (from <= lastStart) {
            const qsizetype at = m_firsts.from(from);
            if (at < 0 || at > lastStart)
                return -1;
            // Markers are short: compared here, not through a library call.
            size_t same = 0;
            while (same < rest.size() && m_text[size_t(at) + 1 + same] == rest[same])
                ++same;
            if (same == rest.size())
                return at;
            from = at + 1;
        }
        return -1;
    }

    std::basic_string_view<Char> m_text;
    std::basic_string_view<Char> m_marker;
    CharPositions<Char> m_firsts;
    qsizetype m_found = kUnknown;
};

// Finds where lines end (CR, LF, or a NUL, which ends the text), looking no
// further than asked: the scan of a long line reads each character once. In
// a text known to hold neither CR nor NUL only LF is looked for.
template <typename Char> class LineEnds
{
public:
    LineEnds(std::basic_string_view<Char> text, bool lineFeedsOnly)
        : m_text(text), m_lineFeedsOnly(lineFeedsOnly)
    {
    }

    // The first line end in [from, to), or -1. Asked ranges begin at or after
    // the previous answer's line.
    qsizetype firstIn(qsizetype from, qsizetype to)
    {
        if (from > m_clearTo)
            m_clearTo = from;
        if (to <= m_clearTo)
            return -1;
        const std::basic_string_view<Char> searched = m_text.substr(0, to);
        const qsizetype at =
            m_lineFeedsOnly ? findChar(searched, m_clearTo, Char('\n'))
                            : findFirstOf(searched, m_clearTo, Char('\r'), Char('\n'), Char(0));
        m_clearTo = at < 0 ? to : at;
        return at;
    }

    // No line end stands in [line start, to): it was looked for otherwise.
    void clearUpTo(qsizetype to) { m_clearTo = std::max(m_clearTo, to); }

private:
    std::basic_string_view<Char> m_text;
    bool m_lineFeedsOnly;
    qsizetype m_clearTo = 0; // no line end in [line start, m_clearTo)
};

// In a text of LF line ends alone, with an end marker of one character: the
// first end marker or line end at or after a position, in one search. As
// with ForwardSearch, an answer stays right for every later position up to
// it, so every character is searched once.
template <typename Char> class EndOrLineEnd
{
public:
    EndOrLineEnd(std::basic_string_view<Char> text, Char end) : m_positions(text, end, Char('\n'))
    {
    }

    qsizetype from(qsizetype position)
    {
        if (m_found == kUnknown || (m_found >= 0 && m_found < position))
            m_found = m_positions.from(position);
        return m_found;
    }

private:
    static constexpr qsizetype kUnknown = -2;
    CharPositions<Char> m_positions;
    qsizetype m_found = kUnknown;
};

// The length of a stretch of text in the characters (UTF-16 code units) it
// decodes to: one per code unit of a text, one per byte of a single-byte
// charset.
struct SameLength {
    qsizetype operator()(qsizetype from, qsizetype to) { return to - from; }
};

// The same for valid UTF-8: one per byte that starts a character, two for a
// character beyond the BMP. The stretches asked for only move forward during
// a scan, so the count slides along with them and reads each byte about
// twice in all.
class Utf8Length
{
public:
    explicit Utf8Length(std::string_view text) : m_text(text) {}

    qsizetype operator()(qsizetype from, qsizetype to)
    {
        if (from < m_from || to < m_to || from > m_to) {
            m_from = m_to = from;
            m_units = 0;
        }
        if (to > m_to)
            m_units += unitsIn(m_to, to);
        if (from > m_from)
            m_units -= unitsIn(m_from, from);
        m_to = std::max(m_to, to);
        m_from = from;
        return m_units;
    }

private:
    // The code units of [from, to): a byte 80-BF none, F0-FF two, others
    // one. Eight bytes at a time, as a link's characters are counted anew.
    qsizetype unitsIn(qsizetype from, qsizetype to) const
    {
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        const auto highBitCount = [](std::uint64_t bits) {
            return qsizetype(((bits >> 7) * 0x0101010101010101u) >> 56);
        };
        qsizetype units = to - from;
        qsizetype i = from;
        for (; i + 8 <= to; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, m_text.data() + i, sizeof x);
            units -= highBitCount(x & ~(x << 1) & kHighBits);
            units += highBitCount(x & (x << 1) & (x << 2) & (x << 3) & kHighBits);
        }
        for (; i < to; ++i) {
            const auto b = static_cast<unsigned char>(m_text[size_t(i)]);
            units += (b & 0xC0) == 0x80 ? -1 : b >= 0xF0 ? 1 : 0;
        }
        return units;
    }
    std::string_view m_text;
    qsizetype m_from = 0;
    qsizetype m_to = 0;
    qsizetype m_units = 0;
};

// The scan of a text line by line as one pass. Each start marker opens a
// candidate up to the first end marker after it on the same line; the next
// start marker is looked for right behind the previous one. A start marker
// whose end marker lies on a later line ends the scan of its line: no later
// start marker of that line has an end marker before the line's end either.
// Links that do not overlap never total more characters than the text, so
// the scan stops, and says so, before the links found would total more than
// `budget` characters (`total` counts them across the calls of one page).
template <typename Char, typename Length, typename Found>
ScanEnd scanText(std::basic_string_view<Char> text, std::basic_string_view<Char> start,
                 std::basic_string_view<Char> end, Length length, qsizetype budget,
                 qsizetype& total, Found found, bool lineFeedsOnly = false)
{
    vectorcode::prepareThread();
    ForwardSearch<Char> starts(text, start);
    ForwardSearch<Char> ends(text, end);
    LineEnds<Char> lineEnds(text, lineFeedsOnly);
    // The usual markers end in one character: with LF line ends alone, the
    // end marker and a line end before it are found at once.
    const bool oneSearch = lineFeedsOnly && end.size() == 1;
    EndOrLineEnd<Char> endOrLineEnd(text, end.front());
    const qsizetype startSize = qsizetype(start.size());
    // In characters a link is no longer than in code units or bytes.
    const auto tooLong = [&length](qsizetype from, qsizetype to) {
        return to - from > kMaxLinkLength && length(from, to) > kMaxLinkLength;
    };
    qsizetype position = 0;
    for (;;) {
        const qsizetype p = starts.from(position);
        if (p < 0)
            return ScanEnd::TextEnd;
        // A line end before the start marker starts a new line there. With
        // LF line ends alone nothing hangs on where that line starts: the
        // candidate's own line end is looked for between its markers.
        if (!lineFeedsOnly) {
            if (const qsizetype lineEnd = lineEnds.firstIn(position, p); lineEnd >= 0) {
                if (text[lineEnd] == Char(0))
                    return ScanEnd::Nul;
                position = lineEnd + 1;
                continue;
            }
        }
        const qsizetype remainder = p + startSize;
        qsizetype q;
        if (oneSearch) {
            q = endOrLineEnd.from(remainder);
            if (q < 0)
                return ScanEnd::TextEnd; // no end marker anywhere after this point
            if (text[q] == Char('\n')) {
                position = q + 1; // the rest of this line gives nothing
                continue;
            }
            lineEnds.clearUpTo(q);
        } else {
            q = ends.from(remainder);
            if (q < 0)
                return ScanEnd::TextEnd; // no end marker anywhere after this point
            if (const qsizetype lineEnd = lineEnds.firstIn(remainder, q); lineEnd >= 0) {
                if (text[lineEnd] == Char(0))
                    return ScanEnd::Nul;
                position = lineEnd + 1; // the rest of this line gives nothing
                continue;
            }
        }
        position = remainder;
        if (tooLong(remainder, q))
            continue;
        if (!endsInPictureExtension(text.substr(remainder, q - remainder)))
            continue;
        total += length(remainder, q);
        if (total > budget)
            return ScanEnd::OverBudget;
        found(remainder, q - remainder);
    }
}

std::u16string_view view(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
}

void scanInto(QStringView text, QStringView start, QStringView end, QList<LinkSpan>& found,
              bool* cut)
{
    qsizetype total = 0;
    const ScanEnd ended = scanText(view(text), view(start), view(end), SameLength(),
                                   std::max(text.size(), kMaxLinkLength), total,
                                   [&found](qsizetype offset, qsizetype length) {
                                       found.append({offset, length});
                                   });
    if (cut)
        *cut = ended == ScanEnd::OverBudget;
}

} // namespace

QString extensionOf(QStringView candidate)
{
    for (qsizetype i = candidate.size() - 1; i >= 0; --i) {
        if (isSeparator(candidate[i].unicode()))
            return candidate[i] == u'.' ? candidate.mid(i).toString() : QString();
    }
    return {};
}

QStringList textsOf(QStringView text, const QList<LinkSpan>& spans)
{
    QStringList texts;
    texts.reserve(spans.size());
    for (const LinkSpan& span : spans)
        texts.append(text.sliced(span.offset, span.length).toString());
    return texts;
}

void scanLine(QStringView line, QStringView start, QStringView end, QStringList& found)
{
    if (start.isEmpty() || end.isEmpty())
        return;
    QList<LinkSpan> spans;
    scanInto(line, start, end, spans, nullptr);
    found += textsOf(line, spans);
}

bool usableMarker(QStringView marker)
{
    // A marker holding a line break can never occur within a line, and one
    // holding a NUL never before the end of the text.
    return !marker.isEmpty() && !containsBreak(marker) && !marker.contains(QChar(0));
}

QList<LinkSpan> findLinks(QStringView text, QStringView start, QStringView end, bool* cut)
{
    if (cut)
        *cut = false;
    QList<LinkSpan> found;
    if (usableMarker(start) && usableMarker(end))
        scanInto(text, start, end, found, cut);
    return found;
}

ScanEnd scanPart(QStringView text, QStringView start, QStringView end, qsizetype budget,
                 qsizetype& total, const std::function<void(qsizetype, qsizetype)>& found)
{
    return scanText(view(text), view(start), view(end), SameLength(), budget, total, found);
}

ScanEnd scanBytes(QByteArrayView text, QByteArrayView start, QByteArrayView end, bool utf8,
                  qsizetype budget, qsizetype& total, QList<LinkSpan>& found, bool lineFeedsOnly)
{
    const std::string_view bytes(text.data(), size_t(text.size()));
    const std::string_view startBytes(start.data(), size_t(start.size()));
    const std::string_view endBytes(end.data(), size_t(end.size()));
    const auto append = [&found](qsizetype offset, qsizetype length) {
        found.append({offset, length});
    };
    if (utf8)
        return scanText(bytes, startBytes, endBytes, Utf8Length(bytes), budget, total, append,
                        lineFeedsOnly);
    return scanText(bytes, startBytes, endBytes, SameLength(), budget, total, append,
                    lineFeedsOnly);
}

QList<LinkSpan> findLinksOnTwoThreads(QStringView text, QStringView start, QStringView end,
                                      bool* cut, qsizetype twoThreadsFrom)
{
    // Each half is given its own size as its budget; both halves at least as
    // long as the longest link, the budgets add up to the text's. A cut in
    // either half, or a NUL in the first (the scan ends there), leaves the
    // answer to the scan of the whole text.
    const qsizetype lineEnd =
        text.size() >= twoThreadsFrom ? text.indexOf(u'\n', text.size() / 2) : -1;
    const qsizetype split = lineEnd + 1;
    if (lineEnd < 0 || split < kMaxLinkLength || text.size() - split < kMaxLinkLength)
        return findLinks(text, start, end, cut);
    const QStringView first = text.first(split);
    const QStringView second = text.sliced(split);
    QList<LinkSpan> secondFound;
    bool secondCut = false;
    std::thread aside([&] { secondFound = findLinks(second, start, end, &secondCut); });
    const auto joined = qScopeGuard([&aside] {
        if (aside.joinable())
            aside.join();
    });
    bool firstCut = false;
    QList<LinkSpan> found = findLinks(first, start, end, &firstCut);
    const bool firstEndsTheScan = firstCut || first.contains(QChar(0));
    aside.join();
    if (firstEndsTheScan || secondCut)
        return findLinks(text, start, end, cut);
    if (cut)
        *cut = false;
    found.reserve(found.size() + secondFound.size());
    for (const LinkSpan& span : secondFound)
        found.append({span.offset + split, span.length});
    return found;
}

} // namespace links

#include "LinkExtraction.h"

#include <QScopeGuard>

#include <algorithm>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LINKS_HAVE_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace links
{
namespace
{

#ifdef LINKS_HAVE_SSE2
int lowestSetBit(unsigned mask)
{
#if defined(_MSC_VER)
    unsigned long index;
    _BitScanForward(&index, mask);
    return int(index);
#else
    return __builtin_ctz(mask);
#endif
}
#endif

// The first position at or after `from` holding a, b or c; -1 when none.
// Eight characters at a time where the processor allows: the scan of a page
// runs at the speed of memory.
qsizetype findFirstOf(QStringView text, qsizetype from, char16_t a, char16_t b, char16_t c)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#ifdef LINKS_HAVE_SSE2
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    const __m128i wantC = _mm_set1_epi16(short(c));
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, wantA), _mm_cmpeq_epi16(chunk, wantB)),
                         _mm_cmpeq_epi16(chunk, wantC));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask)
            return i + lowestSetBit(mask) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b || data[i] == c)
            return i;
    }
    return -1;
}

// The first occurrence of a non-empty marker at or after `from`.
qsizetype findMarker(QStringView text, QStringView marker, qsizetype from)
{
    const char16_t first = marker.front().unicode();
    const QStringView rest = marker.sliced(1);
    const qsizetype lastStart = text.size() - marker.size();
    while (from <= lastStart) {
        const qsizetype at = findFirstOf(text.first(lastStart + 1), from, first, first, first);
        if (at < 0)
            return -1;
        if (std::equal(rest.begin(), rest.end(), text.begin() + at + 1))
            return at;
        from = at + 1;
    }
    return -1;
}

bool isSeparator(QChar c)
{
    return c == u'.' || c == u'\\' || c == u':';
}

bool containsBreak(QStringView s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// A character in lower case: ASCII letters directly, every other character
// by the full case mapping.
char16_t lowered(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
    return c.toLower().unicode();
}

// Compares an extension with a lower-case ASCII pattern after mapping each of
// its characters to lower case.
bool equalsLowered(QStringView extension, QStringView lowerPattern)
{
    if (extension.size() != lowerPattern.size())
        return false;
    for (qsizetype i = 0; i < extension.size(); ++i) {
        if (lowered(extension[i]) != lowerPattern[i].unicode())
            return false;
    }
    return true;
}

bool isPictureExtension(QStringView extension)
{
    return equalsLowered(extension, u".jpg") || equalsLowered(extension, u".jpeg");
}

// The first occurrence of a marker at or after a position, remembering the
// last answer. Positions asked for only grow during a scan, and an answer
// found from an earlier position stays right for any later one up to it,
// because nothing matched in between. So every character is searched once.
class ForwardSearch
{
public:
    ForwardSearch(QStringView text, QStringView marker) : m_text(text), m_marker(marker) {}

    qsizetype from(qsizetype position)
    {
        if (m_found == kUnknown || (m_found >= 0 && m_found < position))
            m_found = findMarker(m_text, m_marker, position);
        return m_found;
    }

private:
    static constexpr qsizetype kUnknown = -2;
    QStringView m_text;
    QStringView m_marker;
    qsizetype m_found = kUnknown;
};

// Finds where lines end (CR, LF, or a NUL, which ends the text), looking no
// further than asked: the scan of a long line reads each character once.
class LineEnds
{
public:
    explicit LineEnds(QStringView text) : m_text(text) {}

    // The first line end in [from, to), or -1. Asked ranges begin at or after
    // the previous answer's line.
    qsizetype firstIn(qsizetype from, qsizetype to)
    {
        if (from > m_clearTo)
            m_clearTo = from;
        if (to <= m_clearTo)
            return -1;
        const qsizetype at = findFirstOf(m_text.first(to), m_clearTo, u'\r', u'\n', u'\0');
        m_clearTo = at < 0 ? to : at;
        return at;
    }

private:
    QStringView m_text;
    qsizetype m_clearTo = 0; // no line end in [line start, m_clearTo)
};

// Candidates that share an end share the search for their last separator:
// it is remembered per end and never walks back over text already walked.
class SeparatorBeforeEnd
{
public:
    explicit SeparatorBeforeEnd(QStringView text) : m_text(text) {}

    // The last '.', '\' or ':' in [from, end), or -1.
    qsizetype find(qsizetype from, qsizetype end)
    {
        if (end != m_end) {
            qsizetype i = end - 1;
            const qsizetype stop = std::max(from, m_end);
            while (i >= stop && !isSeparator(m_text[i]))
                --i;
            if (i >= stop)
                m_separator = i;
            m_end = end;
        }
        return m_separator >= from ? m_separator : -1;
    }

private:
    QStringView m_text;
    qsizetype m_end = -1;
    qsizetype m_separator = -1;
};

// The scan of a text line by line as one pass. Each start marker opens a
// candidate up to the first end marker after it on the same line; the next
// start marker is looked for right behind the previous one. A start marker
// whose end marker lies on a later line ends the scan of its line: no later
// start marker of that line has an end marker before the line's end either.
// Links that do not overlap never total more characters than the text, so
// the scan stops, and says so, before the links found would total more (a
// short text may always hold one link of the longest length).
void scanText(QStringView text, QStringView start, QStringView end, QList<LinkSpan>& found,
              bool* cut)
{
    const qsizetype budget = std::max(text.size(), kMaxLinkLength);
    qsizetype total = 0;
    ForwardSearch starts(text, start);
    ForwardSearch ends(text, end);
    LineEnds lineEnds(text);
    SeparatorBeforeEnd separators(text);
    qsizetype position = 0;
    for (;;) {
        const qsizetype p = starts.from(position);
        if (p < 0)
            return;
        // A line end before the start marker starts a new line there.
        if (const qsizetype lineEnd = lineEnds.firstIn(position, p); lineEnd >= 0) {
            if (text[lineEnd] == QChar(0))
                return;
            position = lineEnd + 1;
            continue;
        }
        const qsizetype remainder = p + start.size();
        const qsizetype q = ends.from(remainder);
        if (q < 0)
            return; // no end marker anywhere after this point
        if (const qsizetype lineEnd = lineEnds.firstIn(remainder, q); lineEnd >= 0) {
            if (text[lineEnd] == QChar(0))
                return;
            position = lineEnd + 1; // the rest of this line gives nothing
            continue;
        }
        position = remainder;
        const qsizetype length = q - remainder;
        if (length > kMaxLinkLength)
            continue;
        const qsizetype separator = separators.find(remainder, q);
        if (separator < 0 || text[separator] != u'.' ||
            !isPictureExtension(text.sliced(separator, q - separator)))
            continue;
        total += length;
        if (total > budget) {
            if (cut)
                *cut = true;
            return;
        }
        found.append({remainder, length});
    }
}

} // namespace

QString extensionOf(QStringView candidate)
{
    for (qsizetype i = candidate.size() - 1; i >= 0; --i) {
        if (isSeparator(candidate[i]))
            return candidate[i] == u'.' ? candidate.mid(i).toString() : QString();
    }
    return {};
}

bool isPictureLink(QStringView candidate)
{
    for (qsizetype i = candidate.size() - 1; i >= 0; --i) {
        if (isSeparator(candidate[i]))
            return candidate[i] == u'.' && isPictureExtension(candidate.mid(i));
    }
    return false;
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
    scanText(line, start, end, spans, nullptr);
    found += textsOf(line, spans);
}

QList<LinkSpan> findLinks(QStringView text, QStringView start, QStringView end, bool* cut)
{
    if (cut)
        *cut = false;
    QList<LinkSpan> found;
    // A marker holding a line break can never occur within a line, and one
    // holding a NUL never before the end of the text.
    const auto usable = [](QStringView marker) {
        return !marker.isEmpty() && !containsBreak(marker) && !marker.contains(QChar(0));
    };
    if (usable(start) && usable(end))
        scanText(text, start, end, found, cut);
    return found;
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

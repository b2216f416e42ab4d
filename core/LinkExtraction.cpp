#include "LinkExtraction.h"

#include "VectorCode.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace links
{
namespace
{

// The first position at or after `from` holding a, b or c; -1 when none.
// Eight characters at a time where the processor allows: the scan of a page
// runs at the speed of memory.
qsizetype findFirstOf(std::u16string_view text, qsizetype from, char16_t a, char16_t b, char16_t c)
{
    const char16_t* data = text.data();
    const qsizetype size = qsizetype(text.size());
    qsizetype i = from;
#ifdef ALBUM_VECTOR_CODE
    constexpr qsizetype kPerChunk = 8;
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    const __m128i wantC = _mm_set1_epi16(short(c));
    const qsizetype vectorEnd = vectorcode::enabled() ? size : 0;
    for (; i + kPerChunk <= vectorEnd; i += kPerChunk) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i equal =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, wantA), _mm_cmpeq_epi16(chunk, wantB)),
                         _mm_cmpeq_epi16(chunk, wantC));
        // Two bits per character.
        if (const unsigned mask = unsigned(_mm_movemask_epi8(equal)))
            return i + vectorcode::lowestSetBit(mask) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == a || data[i] == b || data[i] == c)
            return i;
    }
    return -1;
}

bool isSeparator(char16_t c)
{
    return c == u'.' || c == u'\\' || c == u':';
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
bool equalsLowered(std::u16string_view extension, std::string_view lowerPattern)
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
bool endsInPictureExtension(std::u16string_view candidate)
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
bool endsInPictureExtension(const char* candidate, qsizetype size)
{
    // The byte this many places before the end, lowered if a letter.
    const auto lowered = [candidate, size](qsizetype back) {
        return candidate[size - back] | 0x20;
    };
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
class ForwardSearch
{
public:
    ForwardSearch(std::u16string_view text, std::u16string_view marker)
        : m_text(text), m_marker(marker)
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
        const std::u16string_view rest = m_marker.substr(1);
        const qsizetype lastStart = qsizetype(m_text.size()) - qsizetype(m_marker.size());
        const char16_t first = m_marker.front();
        while (from <= lastStart) {
            const qsizetype at = findFirstOf(m_text, from, first, first, first);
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

    std::u16string_view m_text;
    std::u16string_view m_marker;
    qsizetype m_found = kUnknown;
};

// Finds where lines end (CR, LF, or a NUL, which ends the text), looking no
// further than asked: the scan of a long line reads each character once.
class LineEnds
{
public:
    explicit LineEnds(std::u16string_view text) : m_text(text) {}

    // The first line end in [from, to), or -1. Asked ranges begin at or after
    // the previous answer's line.
    qsizetype firstIn(qsizetype from, qsizetype to)
    {
        if (from > m_clearTo)
            m_clearTo = from;
        if (to <= m_clearTo)
            return -1;
        const qsizetype at = findFirstOf(m_text.substr(0, to), m_clearTo, u'\r', u'\n', u'\0');
        m_clearTo = at < 0 ? to : at;
        return at;
    }

private:
    std::u16string_view m_text;
    qsizetype m_clearTo = 0; // no line end in [line start, m_clearTo)
};

// The scan of a text line by line as one pass. Each start marker opens a
// candidate up to the first end marker after it on the same line; the next
// start marker is looked for right behind the previous one. A start marker
// whose end marker lies on a later line ends the scan of its line: no later
// start marker of that line has an end marker before the line's end either.
// Links that do not overlap never total more characters than the text, so
// the scan stops, and says so, before the links found would total more than
// `budget` characters (`total` counts them across the calls of one page).
template <typename Found>
ScanEnd scanText(std::u16string_view text, std::u16string_view start, std::u16string_view end,
                 qsizetype budget, qsizetype& total, Found found)
{
    vectorcode::prepareThread();
    ForwardSearch starts(text, start);
    ForwardSearch ends(text, end);
    LineEnds lineEnds(text);
    const qsizetype startSize = qsizetype(start.size());
    qsizetype position = 0;
    for (;;) {
        const qsizetype p = starts.from(position);
        if (p < 0)
            return ScanEnd::TextEnd;
        // A line end before the start marker starts a new line there.
        if (const qsizetype lineEnd = lineEnds.firstIn(position, p); lineEnd >= 0) {
            if (text[lineEnd] == u'\0')
                return ScanEnd::Nul;
            position = lineEnd + 1;
            continue;
        }
        const qsizetype remainder = p + startSize;
        const qsizetype q = ends.from(remainder);
        if (q < 0)
            return ScanEnd::TextEnd; // no end marker anywhere after this point
        if (const qsizetype lineEnd = lineEnds.firstIn(remainder, q); lineEnd >= 0) {
            if (text[lineEnd] == u'\0')
                return ScanEnd::Nul;
            position = lineEnd + 1; // the rest of this line gives nothing
            continue;
        }
        position = remainder;
        if (q - remainder > kMaxLinkLength)
            continue;
        if (!endsInPictureExtension(text.substr(remainder, q - remainder)))
            continue;
        total += q - remainder;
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
    const ScanEnd ended =
        scanText(view(text), view(start), view(end), std::max(text.size(), kMaxLinkLength), total,
                 [&found](qsizetype offset, qsizetype length) {
                     found.append({offset, length});
                 });
    if (cut)
        *cut = ended == ScanEnd::OverBudget;
}

// The characters (UTF-16 code units) that valid UTF-8 decodes to: a byte
// 80-BF none, F0-F4 two, others one. Eight bytes at a time.
qsizetype utf8Units(const char* bytes, qsizetype size)
{
    constexpr quint64 kHighBits = 0x8080808080808080u;
    const auto highBitCount = [](quint64 bits) {
        return qsizetype(((bits >> 7) * 0x0101010101010101u) >> 56);
    };
    qsizetype units = size;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 x;
        std::memcpy(&x, bytes + i, sizeof x);
        units -= highBitCount(x & ~(x << 1) & kHighBits);
        units += highBitCount(x & (x << 1) & (x << 2) & (x << 3) & kHighBits);
    }
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        units += (b & 0xC0) == 0x80 ? -1 : b >= 0xF0 ? 1 : 0;
    }
    return units;
}

// What 64 bytes of a page hold, a bit a byte (bit i for byte i).
struct BlockBits {
    quint64 starts; // the start marker's first byte
    quint64 stops;  // the end marker's first byte, LF or CR
    quint64 nuls;
    quint64 high; // beyond ASCII
};

// What they hold beyond ASCII, for UTF-8.
struct Utf8Bits {
    quint64 following; // 80-BF: a byte of a character after its first
    quint64 firsts;    // C2-DF: the first of a character of two bytes
};

// The ways of reading 64 bytes into their bits, one for each width of code,
// each with the count of a mask's set bits that its processors allow; the
// rest of the inspection is written once for them all.
struct PlainBlocks {
    static BlockBits of(const unsigned char* data, char start, char end)
    {
        BlockBits bits{};
        for (int i = 0; i < 64; ++i) {
            const unsigned char b = data[i];
            const auto bit = [i](bool set) { return quint64(set) << i; };
            bits.starts |= bit(b == static_cast<unsigned char>(start));
            bits.stops |= bit(b == static_cast<unsigned char>(end) || b == '\n' || b == '\r');
            bits.nuls |= bit(b == 0);
            bits.high |= bit(b >= 0x80);
        }
        return bits;
    }
    static Utf8Bits utf8Of(const unsigned char* data)
    {
        Utf8Bits bits{};
        for (int i = 0; i < 64; ++i) {
            const unsigned char b = data[i];
            bits.following |= quint64((b & 0xC0) == 0x80) << i;
            bits.firsts |= quint64(b >= 0xC2 && b <= 0xDF) << i;
        }
        return bits;
    }
    static int bitCount(quint64 mask) { return vectorcode::bitCount64(mask); }
};

#ifdef ALBUM_VECTOR_CODE
// Sixteen bytes at a time. Bytes compare as signed: 80-BF are those below
// C0, C2-DF those above C1 and below E0.
struct NarrowBlocks {
    static BlockBits of(const unsigned char* data, char start, char end)
    {
        const __m128i wantStart = _mm_set1_epi8(start);
        const __m128i wantEnd = _mm_set1_epi8(end);
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const __m128i carriageReturn = _mm_set1_epi8('\r');
        const __m128i zero = _mm_setzero_si128();
        BlockBits bits{};
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
            const auto mask = [part](__m128i set) {
                return quint64(unsigned(_mm_movemask_epi8(set))) << (16 * part);
            };
            bits.starts |= mask(_mm_cmpeq_epi8(chunk, wantStart));
            bits.stops |= mask(_mm_or_si128(_mm_cmpeq_epi8(chunk, wantEnd),
                                            _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed),
                                                         _mm_cmpeq_epi8(chunk, carriageReturn))));
            bits.nuls |= mask(_mm_cmpeq_epi8(chunk, zero));
            bits.high |= mask(chunk);
        }
        return bits;
    }
    static Utf8Bits utf8Of(const unsigned char* data)
    {
        const __m128i beforeFirst = _mm_set1_epi8(char(0xC1));
        const __m128i afterFirst = _mm_set1_epi8(char(0xE0));
        const __m128i afterFollowing = _mm_set1_epi8(char(0xC0));
        Utf8Bits bits{};
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
            const auto mask = [part](__m128i set) {
                return quint64(unsigned(_mm_movemask_epi8(set))) << (16 * part);
            };
            bits.following |= mask(_mm_cmplt_epi8(chunk, afterFollowing));
            bits.firsts |= mask(_mm_and_si128(_mm_cmpgt_epi8(chunk, beforeFirst),
                                              _mm_cmplt_epi8(chunk, afterFirst)));
        }
        return bits;
    }
    static int bitCount(quint64 mask) { return vectorcode::bitCount64(mask); }
};
#endif

#ifdef ALBUM_WIDE_VECTOR_CODE
// 32 bytes at a time, as NarrowBlocks; inlined only into code built for the
// processors that have it, which count bits in one instruction.
struct WideBlocks {
    __attribute__((target("avx2"))) static BlockBits of(const unsigned char* data, char start,
                                                        char end)
    {
        const __m256i wantStart = _mm256_set1_epi8(start);
        const __m256i wantEnd = _mm256_set1_epi8(end);
        const __m256i lineFeed = _mm256_set1_epi8('\n');
        const __m256i carriageReturn = _mm256_set1_epi8('\r');
        const __m256i zero = _mm256_setzero_si256();
        BlockBits bits{};
        for (int part = 0; part < 2; ++part) {
            const __m256i chunk =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * part));
            const auto mask = [part](__m256i set) __attribute__((target("avx2")))
            {
                return quint64(unsigned(_mm256_movemask_epi8(set))) << (32 * part);
            };
            bits.starts |= mask(_mm256_cmpeq_epi8(chunk, wantStart));
            bits.stops |=
                mask(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, wantEnd),
                                     _mm256_or_si256(_mm256_cmpeq_epi8(chunk, lineFeed),
                                                     _mm256_cmpeq_epi8(chunk, carriageReturn))));
            bits.nuls |= mask(_mm256_cmpeq_epi8(chunk, zero));
            bits.high |= mask(chunk);
        }
        return bits;
    }
    __attribute__((target("avx2"))) static Utf8Bits utf8Of(const unsigned char* data)
    {
        const __m256i beforeFirst = _mm256_set1_epi8(char(0xC1));
        const __m256i afterFirst = _mm256_set1_epi8(char(0xE0));
        const __m256i afterFollowing = _mm256_set1_epi8(char(0xC0));
        Utf8Bits bits{};
        for (int part = 0; part < 2; ++part) {
            const __m256i chunk =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * part));
            const auto mask = [part](__m256i set) __attribute__((target("avx2")))
            {
                return quint64(unsigned(_mm256_movemask_epi8(set))) << (32 * part);
            };
            bits.following |= mask(_mm256_cmpgt_epi8(afterFollowing, chunk));
            bits.firsts |= mask(_mm256_and_si256(_mm256_cmpgt_epi8(chunk, beforeFirst),
                                                 _mm256_cmpgt_epi8(afterFirst, chunk)));
        }
        return bits;
    }
    __attribute__((target("popcnt"))) static int bitCount(quint64 mask)
    {
        return __builtin_popcountll(mask);
    }
};
#endif

// What inspect learns of the bytes, beyond what it tells.
struct Inspected {
    ByteInspection seen;
    qsizetype textEnd = 0;
    bool ascii = true;
};

// Reads one character of UTF-8 at `at`, before `textEnd`, as the decoder
// does: its length in bytes, or 0 when the decoder would replace it.
int utf8CharacterAt(const unsigned char* data, qsizetype at, qsizetype textEnd)
{
    const unsigned char b = data[at];
    if (b < 0x80)
        return 1;
    int more = 0;
    unsigned char low = 0x80; // the range of the byte after the first
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        if (b == 0xE0)
            low = 0xA0; // no overlong form
        else if (b == 0xED)
            high = 0x9F; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    }
    bool fits = more > 0 && at + more < textEnd && data[at + 1] >= low && data[at + 1] <= high;
    for (int k = 2; fits && k <= more; ++k)
        fits = (data[at + k] & 0xC0) == 0x80;
    return fits ? more + 1 : 0;
}

// The inspection, 64 bytes at a time, each block's bits read once and its
// places kept; the last bytes of a stretch are read as a block whose bytes
// past the end are NULs, which no marker holds. In UTF-8 a block whose
// bytes beyond ASCII are all characters of two bytes (Cyrillic, Greek,
// Latin letters with marks), each first byte C2-DF followed by one byte
// 80-BF and each of those after one, is judged by its bits alone, a
// character cut at the block's end included; any other block is read
// character by character from where its first character starts.
template <typename Blocks>
ALBUM_INLINED_INTO_EACH_WIDTH Inspected inspectWith(const unsigned char* data, qsizetype size,
                                                    char start, char end, bool utf8,
                                                    quint64* starts, quint64* stops,
                                                    quint64* beyondAscii)
{
    Inspected result;
    ByteInspection& seen = result.seen;
    qsizetype textEnd = size;
    qsizetype units = 0;          // the characters of the bytes judged
    qsizetype judgedTo = 0;       // where the next character starts
    bool awaitsFollowing = false; // the block before ended in the first byte of two
    const auto invalidFrom = [&](qsizetype at) {
        seen.valid = false;
        if (seen.nul < 0) {
            const void* nul = std::memchr(data + at, 0, size_t(size - at));
            seen.nul = nul ? static_cast<const unsigned char*>(nul) - data : -1;
        }
        return result;
    };
    unsigned char last[64];
    for (qsizetype at = 0; at < textEnd; at += 64) {
        const unsigned char* block = data + at;
        // The bytes of the text: a NUL ends it.
        quint64 inText = ~quint64(0);
        if (size - at < 64) {
            std::memset(last, 0, sizeof last);
            std::memcpy(last, block, size_t(size - at));
            block = last;
            inText = (quint64(1) << (size - at)) - 1;
        }
        const BlockBits bits = Blocks::of(block, start, end);
        starts[at / 64] = bits.starts;
        stops[at / 64] = bits.stops;
        beyondAscii[at / 64] = bits.high;
        if (const quint64 nuls = bits.nuls & inText) {
            const int nul = vectorcode::lowestSetBit64(nuls);
            seen.nul = textEnd = at + nul;
            inText = (quint64(1) << nul) - 1;
        }
        const quint64 high = bits.high & inText;
        if (high != 0)
            result.ascii = false;
        if (!utf8)
            continue;
        // The bytes up to judgedTo belong to a character read before.
        const quint64 judged = inText & ~((quint64(1) << (judgedTo - at)) - 1);
        if ((high & judged) == 0 && !awaitsFollowing) {
            units += Blocks::bitCount(judged);
            judgedTo = at + 64;
            continue;
        }
        const Utf8Bits more = Blocks::utf8Of(block);
        const quint64 firsts = more.firsts & judged;
        const quint64 following = more.following & judged;
        // Bit 64, the following byte of a first byte that ends the block,
        // falls off: the next block awaits it.
        const quint64 expected = (firsts << 1) | quint64(awaitsFollowing);
        if (following == expected && (high & judged & ~(firsts | following)) == 0) {
            units += Blocks::bitCount(judged) - Blocks::bitCount(following);
            awaitsFollowing = (firsts >> 63) != 0;
            judgedTo = at + 64;
            continue;
        }
        qsizetype i = judgedTo;
        if (awaitsFollowing) {
            // The character's first byte, C2-DF, was counted: any byte
            // 80-BF completes it, and a NUL is none.
            if ((data[at] & 0xC0) != 0x80)
                return invalidFrom(at);
            awaitsFollowing = false;
            i = at + 1;
        }
        const qsizetype blockEnd = std::min(at + 64, textEnd);
        while (i < blockEnd) {
            const int bytes = utf8CharacterAt(data, i, textEnd);
            if (bytes == 0)
                return invalidFrom(i);
            units += bytes == 4 ? 2 : 1; // two code units beyond the BMP
            i += bytes;
        }
        judgedTo = i;
    }
    if (awaitsFollowing)
        return invalidFrom(size); // a character cut off at the end
    seen.length = utf8 ? units : textEnd;
    result.textEnd = textEnd;
    return result;
}

#ifdef ALBUM_WIDE_VECTOR_CODE
// The inspection for processors with AVX2, its blocks read 32 bytes at once.
__attribute__((target("avx2,popcnt"))) Inspected inspectWide(const unsigned char* data,
                                                             qsizetype size, char start, char end,
                                                             bool utf8, quint64* starts,
                                                             quint64* stops, quint64* beyondAscii)
{
    return inspectWith<WideBlocks>(data, size, start, end, utf8, starts, stops, beyondAscii);
}
#endif

// A marker's bytes after its first, compared where its first byte stands:
// at once, as one word, when they fit in eight bytes and eight can be read.
class MarkerTail
{
public:
    MarkerTail(const QByteArray& marker, qsizetype bytesEnd)
        : m_tail(QByteArrayView(marker).sliced(1)), m_bytesEnd(bytesEnd)
    {
        if (m_tail.size() <= 8) {
            // The word and its mask in memory order, as a word of the page
            // is loaded, on processors of either byte order.
            unsigned char kept[8] = {};
            std::memset(kept, 0xFF, size_t(m_tail.size()));
            std::memcpy(&m_mask, kept, sizeof m_mask);
            std::memcpy(&m_word, m_tail.data(), size_t(m_tail.size()));
        }
    }

    // Whether the marker stands at `at`, which leaves room for all of it.
    bool at(const char* data, qsizetype at) const
    {
        if (m_tail.isEmpty())
            return true;
        if (m_tail.size() <= 8 && at + 9 <= m_bytesEnd) {
            quint64 word;
            std::memcpy(&word, data + at + 1, sizeof word);
            return (word & m_mask) == m_word;
        }
        return std::memcmp(data + at + 1, m_tail.data(), size_t(m_tail.size())) == 0;
    }

private:
    QByteArrayView m_tail;
    qsizetype m_bytesEnd; // where the bytes that may be read end
    quint64 m_word = 0;
    quint64 m_mask = 0;
};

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
    return scanText(view(text), view(start), view(end), budget, total, found);
}

ByteScan::ByteScan(QByteArray start, QByteArray end, bool utf8)
    : m_start(std::move(start)), m_end(std::move(end)), m_utf8(utf8)
{
}

ByteInspection ByteScan::inspect(QByteArrayView bytes)
{
    vectorcode::prepareThread();
    const qsizetype blocks = (bytes.size() + 63) / 64;
    if (qsizetype(m_starts.size()) < blocks) {
        m_starts.resize(size_t(blocks));
        m_stops.resize(size_t(blocks));
        m_high.resize(size_t(blocks));
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const char start = m_start.front();
    const char end = m_end.front();
    const Inspected inspected = [&] {
#ifdef ALBUM_WIDE_VECTOR_CODE
        if (vectorcode::wideEnabled())
            return inspectWide(data, bytes.size(), start, end, m_utf8, m_starts.data(),
                               m_stops.data(), m_high.data());
#endif
#ifdef ALBUM_VECTOR_CODE
        if (vectorcode::enabled())
            return inspectWith<NarrowBlocks>(data, bytes.size(), start, end, m_utf8,
                                             m_starts.data(), m_stops.data(), m_high.data());
#endif
        return inspectWith<PlainBlocks>(data, bytes.size(), start, end, m_utf8, m_starts.data(),
                                        m_stops.data(), m_high.data());
    }();
    m_bytes = bytes;
    m_textEnd = inspected.textEnd;
    m_ascii = inspected.ascii;
    return inspected.seen;
}

ScanEnd ByteScan::scan(qsizetype budget, qsizetype& total, std::vector<LinkSpan>& found) const
{
    const char* data = m_bytes.data();
    const size_t textEnd = size_t(m_textEnd);
    const size_t blocks = (textEnd + 63) / 64;
    // The first position at or after `from` and before the text's end whose
    // bit is set in `places`; the text's end when none. Bits past a NUL may
    // be set in its block, none in a block past it, which was not read.
    const auto next = [blocks, textEnd](const std::vector<quint64>& places, size_t from) {
        size_t block = from / 64;
        if (block >= blocks)
            return textEnd;
        quint64 bits = places[block] & (~quint64(0) << (from % 64));
        while (bits == 0) {
            if (++block == blocks)
                return textEnd;
            bits = places[block];
        }
        return std::min(textEnd, block * 64 + size_t(vectorcode::lowestSetBit64(bits)));
    };
    // Whether bytes of [from, to), not empty, are beyond ASCII: the bits of
    // its first block from `from` on, those of the blocks after it, the
    // last block's up to `to`.
    const auto beyondAscii = [this](size_t from, size_t to) {
        const size_t last = (to - 1) / 64;
        quint64 bits = m_high[from / 64] & (~quint64(0) << (from % 64));
        for (size_t block = from / 64 + 1; block <= last; ++block) {
            if (bits != 0)
                return true;
            bits = m_high[block];
        }
        return (bits & (~quint64(0) >> (63 - (to - 1) % 64))) != 0;
    };
    const size_t startSize = size_t(m_start.size());
    const size_t endSize = size_t(m_end.size());
    const MarkerTail startTail(m_start, m_bytes.size());
    const MarkerTail endTail(m_end, m_bytes.size());
    const bool countCharacters = m_utf8 && !m_ascii;
    // As in scanText; a line end before a start marker ends nothing here, as
    // the text holds no NUL before its end.
    size_t position = 0;
    for (;;) {
        const size_t p = next(m_starts, position);
        if (p + startSize > textEnd)
            return ScanEnd::TextEnd;
        if (!startTail.at(data, qsizetype(p))) {
            position = p + 1;
            continue;
        }
        const size_t remainder = p + startSize;
        // The first end marker after it, unless a line end comes first: the
        // marker's first byte is never a line end.
        size_t q = next(m_stops, remainder);
        while (q < textEnd && data[q] != '\n' && data[q] != '\r') {
            if (q + endSize > textEnd)
                return ScanEnd::TextEnd; // no end marker anywhere after this point
            if (endTail.at(data, qsizetype(q)))
                break;
            q = next(m_stops, q + 1);
        }
        if (q == textEnd)
            return ScanEnd::TextEnd;
        if (data[q] == '\n' || data[q] == '\r') {
            position = q + 1; // the rest of this line gives nothing
            continue;
        }
        position = remainder;
        const qsizetype bytes = qsizetype(q - remainder);
        if (!endsInPictureExtension(data + remainder, bytes))
            continue;
        // In characters a link is no longer than in bytes.
        const qsizetype length = countCharacters && beyondAscii(remainder, q)
                                     ? utf8Units(data + remainder, bytes)
                                     : bytes;
        if (length > kMaxLinkLength)
            continue;
        total += length;
        if (total > budget)
            return ScanEnd::OverBudget;
        // Each field stored on its own: stored together through the stack,
        // the pair waited for the two stores to land before it was read.
        LinkSpan& span = found.emplace_back();
        span.offset = qsizetype(remainder);
        span.length = bytes;
    }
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

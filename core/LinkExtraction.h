#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

// Picking picture links out of page text: every piece of a line that stands
// between a start marker and the first end marker after it, kept when its
// extension is ".jpg" or ".jpeg" in any letter case.
namespace links
{

// No server takes a request line this long, so a longer candidate cannot be a
// fetchable picture address. Refusing it keeps hostile pages (many start
// markers before one end marker) from producing candidates whose total length
// grows with the square of the line.
inline constexpr qsizetype kMaxLinkLength = 8192;

// Text from the last '.', '\' or ':' to the end when that character is a '.';
// empty otherwise. A '/' is an ordinary character.
QString extensionOf(QStringView candidate);

// Where a link stands in the text it was found in.
struct LinkSpan {
    qsizetype offset;
    qsizetype length;
};

// The texts of the spans, in order.
QStringList textsOf(QStringView text, const QList<LinkSpan>& spans);

// Scans one line (no line breaks in it) and appends the picture links found.
void scanLine(QStringView line, QStringView start, QStringView end, QStringList& found);

// Whether a marker can ever stand within a line: it is not empty and holds
// no line break and no NUL.
bool usableMarker(QStringView marker);

// Scans a whole text line by line, up to its first NUL, and returns where
// the picture links stand, in the order found: a page's links are found
// without a string made for each. Empty markers are the caller's to refuse.
// Links that do not overlap cannot total more characters than the text: when
// overlapping candidates would (or, in a text shorter than kMaxLinkLength,
// more than that), the scan stops there, keeps the links found so far and
// sets *cut.
QList<LinkSpan> findLinks(QStringView text, QStringView start, QStringView end,
                          bool* cut = nullptr);

// The texts at least this long are worth a second thread.
inline constexpr qsizetype kTwoThreadsFrom = qsizetype(1) << 20;

// The same as findLinks, on two threads where the text is at least
// `twoThreadsFrom` long: lines are scanned each on its own, so the text is
// split at a line end near its middle and its halves are scanned at once.
QList<LinkSpan> findLinksOnTwoThreads(QStringView text, QStringView start, QStringView end,
                                      bool* cut = nullptr,
                                      qsizetype twoThreadsFrom = kTwoThreadsFrom);

// Why a scan stopped.
enum class ScanEnd {
    TextEnd,   // at the end of the text
    Nul,       // at a NUL, which ends the text
    OverBudget // before a link that would bring the total over the budget
};

// The scan of findLinks over one part of a page (whole lines), for a page
// scanned part by part: `total` carries the characters of the links found
// across the parts, `budget` is what they may reach, and `found` gets the
// offset and length of each link within the part. Usable markers only.
ScanEnd scanPart(QStringView text, QStringView start, QStringView end, qsizetype budget,
                 qsizetype& total, const std::function<void(qsizetype, qsizetype)>& found);

// What the bytes of a stretch of a page hold, read once by ByteScan::inspect.
struct ByteInspection {
    qsizetype nul = -1; // where the first NUL stands, which ends the text
    // Whether the bytes before the NUL are UTF-8 as the decoder reads it: no
    // byte it would replace, no character cut off at the end. Bytes of a
    // single-byte charset are always valid.
    bool valid = true;
    qsizetype length = 0; // the characters (UTF-16 code units) before the NUL, when valid
};

// The scan of scanPart over the bytes of a page in a charset that keeps ASCII
// as ASCII, with usable markers in that charset: valid UTF-8 (`utf8`), or a
// single-byte charset, one character a byte. A stretch of whole lines is
// read once, 64 bytes at a time, by inspect(), which keeps where the start
// marker's first byte and where the end marker's first byte or a line end
// stand; scan() finds the links from those places, reading no other bytes
// than those of the markers, the line ends and the links.
class ByteScan
{
public:
    ByteScan() = default;
    ByteScan(QByteArray start, QByteArray end, bool utf8);

    // Reads `bytes`, which must stay as they are until scanned.
    ByteInspection inspect(QByteArrayView bytes);
    // Scans the bytes inspected last, if they were valid, up to their NUL:
    // lengths and the budget count characters as in the decoded text, and
    // `found` gets the byte offset and length of each link appended, so that
    // the caller copies the links of a stretch at once (a vector, whose
    // append costs a comparison in the scan's loop).
    ScanEnd scan(qsizetype budget, qsizetype& total, std::vector<LinkSpan>& found) const;

private:
    QByteArray m_start;
    QByteArray m_end;
    bool m_utf8 = false;
    QByteArrayView m_bytes;  // those inspected last
    qsizetype m_textEnd = 0; // their NUL, or their end
    bool m_ascii = true;     // no byte of theirs before m_textEnd is beyond ASCII
    // For each 64 bytes of them, a bit a byte: where the start marker's first
    // byte stands, where the end marker's first byte, LF or CR, and where a
    // byte beyond ASCII.
    std::vector<quint64> m_starts;
    std::vector<quint64> m_stops;
    std::vector<quint64> m_high;
};

} // namespace links

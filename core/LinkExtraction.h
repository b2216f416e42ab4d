#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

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

// The same over the bytes of a page in a charset that keeps ASCII as ASCII,
// with markers in that charset: valid UTF-8 (`utf8`), or a single-byte
// charset. Lengths and the budget count characters (UTF-16 code units) as in
// the decoded text; `found` gets the byte offset and length of each link
// appended, so that the caller copies the links of a part at once.
// `lineFeedsOnly` says that the text holds neither CR nor NUL.
ScanEnd scanBytes(QByteArrayView text, QByteArrayView start, QByteArrayView end, bool utf8,
                  qsizetype budget, qsizetype& total, QList<LinkSpan>& found,
                  bool lineFeedsOnly = false);

} // namespace links

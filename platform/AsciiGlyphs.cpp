#include "AsciiGlyphs.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Laid out as an item view lays out an item's text: one line, left to right.
void layOut(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Where the first glyph drawn for the character at `at` stands.
qreal glyphPlace(const QTextLayout& layout, int at)
{
    const QList<QGlyphRun> runs = layout.glyphRuns(at, 1);
    if (runs.isEmpty() || runs.first().positions().isEmpty())
        return std::numeric_limits<qreal>::quiet_NaN();
    return runs.first().positions().first().x();
}

qint32 inSixtyFourths(qreal pixels)
{
    return qint32(std::lround(pixels * 64));
}

} // namespace

AsciiGlyphs::AsciiGlyphs(const QFont& font) : m_font(font)
{
    // The text layout draws these itself: lines through the text, space
    // added to every glyph or word, other letters.
    if (font.underline() || font.overline() || font.strikeOut() || font.letterSpacing() != 0 ||
        font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase)
        return;
    measurePairs();
}

qint32& AsciiGlyphs::advance(char16_t first, char16_t second)
{
    return m_advances[(first - kFirst) * kCount + (second - kFirst)];
}

qint32 AsciiGlyphs::advance(char16_t first, char16_t second) const
{
    return m_advances[(first - kFirst) * kCount + (second - kFirst)];
}

void AsciiGlyphs::measurePairs()
{
    const QRawFont own = QRawFont::fromFont(m_font);
    if (!own.isValid())
        return;
    QString ascii;
    for (char16_t c = kFirst; c < kFirst + kCount; ++c)
        ascii += QChar(c);
    const QList<quint32> ownGlyphs = own.glyphIndexesForString(ascii);
    QString covered; // the characters the font has a glyph for
    const QFontMetricsF metrics(m_font);
    qreal overhang = 0; // the most any glyph reaches past its advance
    for (int i = 0; i < kCount; ++i) {
        if (ownGlyphs.value(i) == 0)
            continue;
        m_glyphs[i] = ownGlyphs[i];
        covered += ascii[i];
        overhang = std::max(overhang, -metrics.rightBearing(ascii[i]));
    }
    if (covered.isEmpty())
        return;

    // Every ordered pair of them once: the Lyndon words of one and two
    // characters in order make a de Bruijn sequence, the first character
    // again at its end closing the last pair (9,026 characters for all 95).
    QString text;
    for (qsizetype a = 0; a < covered.size(); ++a) {
        text += covered[a];
        for (qsizetype b = a + 1; b < covered.size(); ++b) {
            text += covered[a];
            text += covered[b];
        }
    }
    text += covered[0];
    QTextLayout layout(text, m_font);
    layOut(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // One font draws it all, the one whose glyphs were asked for.
    if (runs.size() != 1 || runs.first().rawFont() != own)
        return;
    m_rawFont = own;
    m_ascent = layout.lineAt(0).ascent();
    m_lineHeight = layout.boundingRect().size().toSize().height();

    // Which glyph stands for each character, where it is its own glyph: a
    // glyph the font put for several characters, or for another one, stands
    // for all the characters drawn from its place.
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    const QList<QPointF> places = runs.first().positions();
    const qsizetype length = text.size();
    std::vector<qsizetype> glyphOf(size_t(length), -1);
    for (qsizetype i = 0, g = 0; i < length;) {
        if (g < glyphs.size() && glyphs[g] == m_glyphs[text[i].unicode() - kFirst]) {
            glyphOf[i++] = g++;
            continue;
        }
        const qreal at = glyphPlace(layout, int(i));
        qsizetype end = i + 1;
        while (end < length && glyphPlace(layout, int(end)) == at)
            ++end;
        if (end < length) {
            const qreal next = glyphPlace(layout, int(end));
            while (g < glyphs.size() && places[g].x() < next)
                ++g;
        }
        i = end;
    }

    m_advances.assign(size_t(kCount) * kCount, kNoAdvance);
    for (qsizetype i = 0; i + 1 < length; ++i) {
        const char16_t first = text[i].unicode();
        const char16_t second = text[i + 1].unicode();
        const qsizetype g = glyphOf[i];
        if (g >= 0 && glyphOf[i + 1] == g + 1) {
            advance(first, second) = inSixtyFourths(places[g + 1].x() - places[g].x());
            continue;
        }
        // Next to a glyph that is no character's own: the pair shaped alone
        // says whether its own glyphs stand for it, and their advance.
        const QChar both[] = {QChar(first), QChar(second)};
        QTextLayout pair(QString(both, 2), m_font);
        layOut(pair);
        const QList<QGlyphRun> pairRuns = pair.glyphRuns();
        if (pairRuns.size() != 1)
            continue;
        const QList<quint32> pairGlyphs = pairRuns.first().glyphIndexes();
        const QList<QPointF> pairPlaces = pairRuns.first().positions();
        if (pairGlyphs.size() == 2 && pairGlyphs[0] == m_glyphs[first - kFirst] &&
            pairGlyphs[1] == m_glyphs[second - kFirst])
            advance(first, second) = inSixtyFourths(pairPlaces[1].x() - pairPlaces[0].x());
    }

    // The line's width counts its last glyph's advance and how far that glyph
    // reaches beyond it; here the largest reach of any glyph and a pixel
    // more, so that a line said to fit surely does.
    const QList<QPointF> ownAdvances =
        own.advancesForGlyphIndexes(QList<quint32>(m_glyphs, m_glyphs + kCount));
    for (int i = 0; i < kCount; ++i) {
        if (m_glyphs[i] != 0)
            m_lastWidths[i] = inSixtyFourths(std::ceil(ownAdvances[i].x() + overhang) + 1);
    }
}

bool AsciiGlyphs::place(QStringView text, int width, Glyphs* glyphs, Positions* positions) const
{
    glyphs->clear();
    positions->clear();
    if (m_advances.empty() || text.isEmpty())
        return false;
    const qint64 room = qint64(width) * 64;
    qint64 x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < kFirst || c >= kFirst + kCount || m_glyphs[c - kFirst] == 0)
            return false;
        glyphs->append(m_glyphs[c - kFirst]);
        positions->append(QPointF(x / 64.0, 0));
        if (i + 1 == text.size()) {
            x += m_lastWidths[c - kFirst];
            break;
        }
        const char16_t next = text[i + 1].unicode();
        if (next < kFirst || next >= kFirst + kCount)
            return false;
        const qint32 step = advance(c, next);
        if (step == kNoAdvance)
            return false;
        x += step;
        if (x > room)
            return false;
    }
    return x <= room;
}

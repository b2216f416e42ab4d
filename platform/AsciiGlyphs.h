#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <QVarLengthArray>

#include <limits>
#include <vector>

// What a font gives a line of printable ASCII (U+0020 to U+007E) as Qt's text
// layout shapes it, so that such a line can be placed without shaping it:
// the glyph of each character, and the advance of each character before each
// other one, kerning included, in Qt's 1/64 of a pixel. It is made from one
// shaping of a text that holds every pair once (a few milliseconds), and it
// holds font metrics alone, nothing of any text drawn with it.
//
// The rule it relies on: what the font does to ASCII depends on each pair of
// neighbours alone, as kerning pairs and two-letter ligatures do. A pair
// that is not drawn as the two characters' own glyphs (a ligature such as
// "fi") is left to the text layout, and so is a character the font has no
// glyph for, and every text in a font with underline, spacing or capitals of
// its own.
class AsciiGlyphs
{
public:
    explicit AsciiGlyphs(const QFont& font);

    const QFont& font() const { return m_font; }
    const QRawFont& rawFont() const { return m_rawFont; }
    // The line as the text layout lays it out: its height in whole pixels
    // and its baseline below its top.
    int lineHeight() const { return m_lineHeight; }
    qreal ascent() const { return m_ascent; }

    using Glyphs = QVarLengthArray<quint32, 128>;
    using Positions = QVarLengthArray<QPointF, 128>;

    // The glyphs of the text and their places on the baseline from its
    // start, when every character and pair is in the table and the line the
    // text layout would make of it, its last glyph's overhang included, is
    // surely no wider than `width`; false otherwise.
    bool place(QStringView text, int width, Glyphs* glyphs, Positions* positions) const;

private:
    static constexpr char16_t kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;
    static constexpr qint32 kNoAdvance = std::numeric_limits<qint32>::min(); // left to the layout

    qint32& advance(char16_t first, char16_t second);
    qint32 advance(char16_t first, char16_t second) const;
    void measurePairs();

    QFont m_font;
    QRawFont m_rawFont;
    int m_lineHeight = 0;
    qreal m_ascent = 0;
    quint32 m_glyphs[kCount] = {};    // 0: no glyph of the font's own
    qint32 m_lastWidths[kCount] = {}; // at the end of a line, with room for any overhang
    std::vector<qint32> m_advances;   // kCount * kCount, empty when nothing is in the table
};

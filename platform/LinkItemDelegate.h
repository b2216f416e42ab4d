#pragma once

#include <QStyledItemDelegate>

// The items of a LinkList as the standard delegate draws them, only quicker
// for the rows most links make: where the style is Fusion (whose item is
// Qt's common one) and the row's text is printable ASCII that fits in it, the
// style draws the row without its text, and the text is drawn from the
// list's table of the font's glyphs (AsciiGlyphs) where the common item would
// have laid it out and shaped it: the same glyphs, places and colour. Any
// other row (other characters, a text to elide, the current item with its
// focus frame, another style or font) is the standard delegate's.
class LinkItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Draws the row the quick way and says true, or draws nothing and says
    // false for a row the standard delegate is to draw.
    bool paintAsciiRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const;
};

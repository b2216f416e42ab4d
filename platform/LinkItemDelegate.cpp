#include "LinkItemDelegate.h"

#include "AsciiGlyphs.h"
#include "LinkList.h"

#include <QGlyphRun>
#include <QPainter>

void LinkItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    if (!paintAsciiRow(painter, option, index))
        QStyledItemDelegate::paint(painter, option, index);
}

bool LinkItemDelegate::paintAsciiRow(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto* list = qobject_cast<const LinkList*>(option.widget);
    const AsciiGlyphs* glyphs = list ? list->m_asciiGlyphs.get() : nullptr;
    if (!glyphs)
        return false;
    // What follows is what Qt's common item view item draws, and Fusion's
    // item is that one; other styles draw items of their own.
    QStyle* style = list->style();
    if (qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0)
        return false;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    // The focus frame is drawn over the text, and so is an editor's frame;
    // a selection that does not take the whole row is as wide as the text.
    if (item.state & (QStyle::State_HasFocus | QStyle::State_Editing) ||
        (selected && !item.showDecorationSelected))
        return false;
    if (!item.features.testFlag(QStyleOptionViewItem::HasDisplay) ||
        item.features & (QStyleOptionViewItem::HasCheckIndicator |
                         QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText))
        return false;
    const Qt::Alignment alignment = QStyle::visualAlignment(item.direction, item.displayAlignment);
    if (item.direction != Qt::LeftToRight ||
        (alignment & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute)) != Qt::AlignLeft ||
        item.font != glyphs->font())
        return false;
    // The text's room, as the common item leaves it, and the line placed in
    // it; a line that might not fit is elided there.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QRect room = item.rect.adjusted(margin, 0, -margin, 0);
    AsciiGlyphs::Glyphs glyphIndexes;
    AsciiGlyphs::Positions positions;
    if (!glyphs->place(item.text, room.width(), &glyphIndexes, &positions))
        return false;
    const QRect line = QStyle::alignedRect(item.direction, item.displayAlignment,
                                           QSize(room.width(), glyphs->lineHeight()), room);

    QPalette::ColorGroup group =
        item.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !item.state.testFlag(QStyle::State_Active))
        group = QPalette::Inactive;
    const QColor colour =
        item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    // The row without its text: the selection, or a background of its own;
    // a row with neither is nothing but its text.
    if (selected || item.backgroundBrush.style() != Qt::NoBrush) {
        QStyleOptionViewItem background = item;
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, list);
    }

    QGlyphRun run;
    run.setRawFont(glyphs->rawFont());
    run.setRawData(glyphIndexes.constData(), positions.constData(), int(glyphIndexes.size()));
    // Clipped to the row, as the common item is: descenders and the like
    // may reach beyond it.
    painter->save();
    painter->setClipRect(item.rect);
    painter->setPen(colour);
    painter->drawGlyphRun(QPointF(line.left(), line.top() + glyphs->ascent()), run);
    painter->restore();
    return true;
}

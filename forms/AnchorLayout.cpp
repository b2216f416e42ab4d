#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

namespace
{

// One axis: the start stays put when anchored at the start; the far edge
// follows the container when anchored at the end.
void stretchAxis(int designStart, int designLength, int growth, bool atStart, bool atEnd,
                 int& start, int& length)
{
    start = designStart;
    length = designLength;
    if (atStart && atEnd)
        length += growth;
    else if (atEnd)
        start += growth;
}

} // namespace

AnchorLayout::AnchorLayout(QWidget* container, QSize designSize)
    : QLayout(container), m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    for (const Entry& entry : m_entries)
        delete entry.item;
}

void AnchorLayout::place(QWidget* widget, QRect designRect, Anchors anchors)
{
    addChildWidget(widget);
    widget->setGeometry(designRect); // right already while the container has its design size
    m_entries.append({new QWidgetItem(widget), designRect, anchors});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item)
{
    m_entries.append({item, item->geometry(), Left | Top});
}

QLayoutItem* AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

void AnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int dx = rect.width() - m_designSize.width();
    const int dy = rect.height() - m_designSize.height();
    for (const Entry& entry : m_entries) {
        const QRect& r = entry.designRect;
        int x, y, w, h;
        stretchAxis(r.x(), r.width(), dx, entry.anchors & Left, entry.anchors & Right, x, w);
        stretchAxis(r.y(), r.height(), dy, entry.anchors & Top, entry.anchors & Bottom, y, h);
        // The widget itself, not its layout item: items would bend the
        // rectangle to the widget's size policy.
        const QRect placed(rect.x() + x, rect.y() + y, w, h);
        if (QWidget* widget = entry.item->widget())
            widget->setGeometry(placed);
        else
            entry.item->setGeometry(placed);
    }
}

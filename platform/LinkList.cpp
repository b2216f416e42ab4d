/*
 * A list view over LinkListModel in which every row has one size: the size the delegate gives the
 * last row, cached until a layout or a change of rows. From that one height, rects, hit tests,
 * scroll ranges, selection and the rows to paint are found by arithmetic in place of QListView's
 * per-row layout. When scrolling per item, the vertical bar's value counts rows; otherwise it
 * counts pixels. Painting asks for an AsciiGlyphs table to be built on a later turn of the event
 * loop, for LinkItemDelegate to use. With no rows and a note set, the note is painted instead of
 * rows.
 */
#include "LinkList.h"

#include "AsciiGlyphs.h"
#include "LinkItemDelegate.h"
#include "LinkListModel.h"

#include <QAccessible>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

// The model is made a child of the view, so Qt's object tree deletes it with the view.
LinkList::LinkList(QWidget* parent) : QListView(parent), m_model(new LinkListModel(this))
{
    setModel(m_model);
    setItemDelegate(new LinkItemDelegate(this));
    // Rows are never edited in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // QListView lays every row out again after each change; here a change
    // only moves the ends of the scroll bars.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LinkList::rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LinkList::rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &LinkList::rowsChanged);
}

LinkList::~LinkList() = default;

int LinkList::count() const
{
    return m_model->rowCount();
}

QString LinkList::text(int row) const
{
    return m_model->text(row);
}

QStringList LinkList::items() const
{
    return m_model->texts();
}

QModelIndex LinkList::rowIndex(int row) const
{
    return m_model->index(row);
}

void LinkList::addItem(const QString& text)
{
    // One row, with a single range that covers its whole text, from 0 to its size.
    m_model->append(text, {{0, text.size()}});
}

void LinkList::addItems(const QStringList& texts)
{
    // The texts go into one block, so the model takes them all in a single append.
    links::LinkBlock block;
    for (const QString& text : texts)
        block.append(text);
    m_model->append(std::move(block));
}

void LinkList::addLinks(links::LinkBlock found)
{
    m_model->append(std::move(found));
}

void LinkList::removeRow(int row)
{
    m_model->remove(row);
}

void LinkList::removeRowAndSelectNext(int row)
{
    // A row outside the list is ignored.
    if (row < 0 || row >= count())
        return;
    // With no current item while the row goes, the selection model does not
    // make the item above it current, nor the view scroll to that one.
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    m_model->remove(row);
    // The row that moved up into the removed one's place becomes current, or the new last row if
    // the last went; removing row 4 of 5 makes row 3 current.
    if (count() > 0)
        setCurrentRow(std::min(row, count() - 1));
}

void LinkList::clear()
{
    // The note goes with the rows, so an emptied list shows nothing until a note is set again.
    setEmptyNote({});
    m_model->clear();
}

void LinkList::setEmptyNote(const QString& note)
{
    if (note == m_emptyNote)
        return;
    m_emptyNote = note;
    viewport()->update();
}

void LinkList::paintEmptyNote()
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The note is inset by an average character width at the sides and half of one at the top.
    const int margin = fontMetrics().averageCharWidth();
    painter.drawText(viewport()->rect().adjusted(margin, margin / 2, -margin, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_emptyNote);
}

void LinkList::prepareAsciiGlyphs()
{
    // Nothing to do while a build is queued, or when the table already matches the list's font.
    if (m_asciiGlyphsComing || (m_asciiGlyphs && m_asciiGlyphs->font() == font()))
        return;
    m_asciiGlyphsComing = true;
    // Built on a zero timer, after the paint that asked; the font is checked again inside, as it
    // may have changed meanwhile. Until the table exists the delegate draws every row the standard
    // way.
    QTimer::singleShot(0, this, [this] {
        m_asciiGlyphsComing = false;
        if (!m_asciiGlyphs || m_asciiGlyphs->font() != font())
            m_asciiGlyphs = std::make_unique<const AsciiGlyphs>(font());
    });
}

int LinkList::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LinkList::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(rowIndex(row), command);
}

QRect LinkList::visualItemRect(int row) const
{
    return visualRect(rowIndex(row));
}

QRect LinkList::visualRect(const QModelIndex& index) const
{
    // An invalid index, one of another model or of a column not shown has no rect.
    if (!index.isValid() || index.model() != m_model || index.column() != modelColumn())
        return {};
    const int height = rowHeight();
    // Rows stack at multiples of the row height, each as wide as the contents; with height 20 and
    // vertical offset 60, row 5 starts at y 40.
    return {-horizontalOffset(), index.row() * height - verticalOffset(), contentsWidth(), height};
}

void LinkList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    const bool above = rect.top() < area.top();
    // A row already wholly in sight is only repainted.
    if (hint == EnsureVisible && !above && rect.bottom() <= area.bottom()) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible)
        hint = above ? PositionAtTop : PositionAtBottom;
    const int row = index.row();
    const int height = rowHeight();
    QScrollBar* bar = verticalScrollBar();
    if (scrollsPerItem()) {
        const int whole = bar->pageStep();
        // The bar's value is the top row: with 10 whole rows in sight, showing row 30 at the
        // bottom sets 21, so rows 21 to 30 show; the bar clamps values outside its range.
        bar->setValue(hint == PositionAtTop      ? row
                      : hint == PositionAtBottom ? row - whole + 1
                                                 : row - (whole - 1) / 2);
    } else {
        const int top = row * height;
        // Pixels here: with height 20 and a viewport 200 high, row 30 at the bottom sets 600 + 20
        // - 200 = 420.
        bar->setValue(hint == PositionAtTop      ? top
                      : hint == PositionAtBottom ? top + height - area.height()
                                                 : top - (area.height() - height) / 2);
    }
}

QModelIndex LinkList::indexAt(const QPoint& point) const
{
    const int x = point.x() + horizontalOffset();
    // A point beside the contents hits no row.
    if (x < 0 || x >= contentsWidth())
        return {};
    const int row = rowAtY(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : rowIndex(row);
}

void LinkList::doItemsLayout()
{
    // Nothing to lay out; the font, the style or the delegate may have
    // changed the items' size.
    m_itemSize = {};
    QAbstractItemView::doItemsLayout();
}

QModelIndex LinkList::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = count();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return rowIndex(0);
    const int row = current.row();
    // A page on keeps the current item in sight, as QListView does.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight()) - 1);
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return rowIndex(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
        return rowIndex(std::min(rows - 1, row + 1));
    case MovePageUp:
        return rowIndex(std::max(0, row - page));
    case MovePageDown:
        return rowIndex(std::min(rows - 1, row + page));
    case MoveHome:
        return rowIndex(0);
    case MoveEnd:
        return rowIndex(rows - 1);
    case MoveLeft:
    case MoveRight:
        // Left and right keep the current item.
        break;
    }
    return current;
}

int LinkList::horizontalOffset() const
{
    const QScrollBar* bar = horizontalScrollBar();
    // Right to left, the offset is counted from the bar's maximum.
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int LinkList::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    // Per item, the value counts rows, turned into pixels here.
    return scrollsPerItem() ? value * rowHeight() : value;
}

void LinkList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // From viewport to contents coordinates.
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    const int height = rowHeight();
    // A rect beside the contents selects nothing, yet the command still runs, so a clearing flag
    // still clears.
    if (height > 0 && area.right() >= 0 && area.left() < contentsWidth()) {
        int top = rowAtY(area.top());
        int bottom = rowAtY(area.bottom());
        // Dragging selects the rows the band crosses; a click or a key,
        // the rows from one corner's item to the other's.
        if (state() == DragSelectingState) {
            // A drag is clamped to the rows, so a band reaching past the last row still selects up
            // to it; a click below the last row finds no row and selects nothing.
            top = std::max(0, area.top() / height);
            bottom = std::min(count() - 1, area.bottom() / height);
        }
        if (top >= 0 && bottom >= top)
            selection.select(rowIndex(top), rowIndex(bottom));
    }
    selectionModel()->select(selection, command);
}

QRegion LinkList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != m_model)
            continue;
        // A range is the span from its first row to its last, cut to the viewport.
        const QRect rows =
            visualRect(range.topLeft()).united(visualRect(range.bottomRight())) & area;
        if (!rows.isEmpty())
            region += rows;
    }
    return region;
}

void LinkList::updateGeometries()
{
    const int rows = count();
    const int height = rowHeight();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // Nothing to scroll: empty, or no row height known.
    if (rows == 0 || height <= 0) {
        vertical->setRange(0, 0);
        horizontal->setRange(0, 0);
    } else {
        const int shown = viewport()->height();
        if (scrollsPerItem()) {
            // The page is the number of whole rows that fit, and the range stops where the last
            // page is full: 100 rows with 10 in sight give 0 to 90.
            const int whole = std::max(1, shown / height);
            vertical->setSingleStep(1);
            vertical->setPageStep(whole);
            vertical->setRange(0, std::max(0, rows - whole));
        } else {
            vertical->setSingleStep(height);
            vertical->setPageStep(shown);
            // In pixels: 100 rows of 20 with 200 shown give 0 to 1800.
            vertical->setRange(0, std::max(0, rows * height - shown));
        }
        const int width = contentsWidth();
        horizontal->setSingleStep(itemSize().width());
        horizontal->setPageStep(viewport()->width());
        // Never negative while the bar may show, as the contents are at least as wide as the
        // viewport.
        horizontal->setRange(0, width - viewport()->width());
    }
    QAbstractItemView::updateGeometries();
}

void LinkList::scrollContentsBy(int dx, int dy)
{
    // The bar moved by rows; the viewport moves by pixels.
    if (scrollsPerItem())
        dy *= rowHeight();
    // Right to left, a growing value moves the contents the other way.
    if (isRightToLeft())
        dx = -dx;
    // Regions waiting to be repainted move with the contents.
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void LinkList::paintEvent(QPaintEvent* event)
{
    prepareAsciiGlyphs();
    if (count() == 0 && !m_emptyNote.isEmpty())
        return paintEmptyNote();
    const int height = rowHeight();
    if (height <= 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());
    // Only rows the exposed rect touches: a rect from 0 to 99 with offset 40 and height 20 paints
    // rows 2 to 6.
    const int first = std::max(0, (event->rect().top() + verticalOffset()) / height);
    const int last = std::min(count() - 1, (event->rect().bottom() + verticalOffset()) / height);
    const QModelIndex current = currentIndex();
    // The focus frame goes only on the current item, and only while the view or its viewport has
    // focus.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // The row under the mouse is found from the cursor's position.
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    const QStyle::State state = option.state;
    const bool enabled = state.testFlag(QStyle::State_Enabled);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        // The option is shared by all rows, so each starts from the view's state.
        option.state = state;
        option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
        // A disabled view leaves every row disabled; only an enabled one asks the model per item.
        if (enabled) {
            const bool itemEnabled = m_model->flags(index).testFlag(Qt::ItemIsEnabled);
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal
                                                            : QPalette::Disabled);
        }
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        if (alternatingRowColors()) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, row % 2 == 1);
            QStyleOptionViewItem background = option;
            // The row's background is drawn unselected; the delegate draws the selection.
            background.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, background);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void LinkList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The item is named to a screen reader by its row; QListView would ask
    // the layout this view does not keep.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The child a screen reader is told of is the row.
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void LinkList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        const auto announce = [this](const QItemSelection& ranges, QAccessible::Event type) {
            // Only the first range's top row is announced.
            if (ranges.isEmpty() || !ranges.first().isValid())
                return;
            QAccessibleEvent event(this, type);
            event.setChild(ranges.first().top());
            QAccessible::updateAccessibility(&event);
        };
        announce(selected, QAccessible::SelectionAdd);
        announce(deselected, QAccessible::SelectionRemove);
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

QSize LinkList::itemSize() const
{
    // The last row is measured once and stands for all; an empty list has the invalid size
    // QSize(), whose height -1 makes callers treat it as having no rows.
    if (!m_itemSize.isValid() && count() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex last = rowIndex(count() - 1);
        m_itemSize = itemDelegateForIndex(last)->sizeHint(option, last);
    }
    return m_itemSize;
}

int LinkList::rowHeight() const
{
    return itemSize().height();
}

int LinkList::contentsWidth() const
{
    // With the horizontal bar always off, the contents are exactly the viewport's width.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return viewport()->width();
    return std::max(viewport()->width(), itemSize().width());
}

int LinkList::rowAtY(int y) const
{
    const int height = rowHeight();
    // Above the contents, with no height, or past the last row, there is no row.
    if (y < 0 || height <= 0)
        return -1;
    const int row = y / height;
    return row < count() ? row : -1;
}

bool LinkList::scrollsPerItem() const
{
    return verticalScrollMode() == ScrollPerItem;
}

void LinkList::rowsChanged()
{
    // Rows arriving replace the note.
    if (count() > 0)
        m_emptyNote.clear();
    // The last row may differ now, so its size is measured again.
    m_itemSize = {};
    updateGeometries();
    viewport()->update();
}

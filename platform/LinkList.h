#pragma once

#include "LinkExtraction.h"
#include "PageScan.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

#include <memory>

class AsciiGlyphs;
class LinkListModel;

// A list box of links over a model of strings. The links of a page go in as
// one block, their characters one after another, so a page's hundreds of
// thousands of links go in at once, with no string and no object made for
// each, and the page itself is not kept. Items keep their order and
// duplicates; the current item is apart from the selection, as in a list box
// with multiple selection.
//
// Every item has the height and width of the last one, so where a row stands
// is its number times the height: the view keeps no layout of its rows, and
// adding or removing one costs the same at any length of the list. The
// scroll bar stays where it is through every change.
//
// Its items are drawn by a LinkItemDelegate (a delegate put in its place
// may derive from one), from a table of the glyphs its font gives ASCII. The
// table is made just after the first paint in a font (a few milliseconds),
// so that neither the window's first paint nor the rows' after an import
// wait for it.
class LinkList : public QListView
{
    Q_OBJECT
public:
    explicit LinkList(QWidget* parent = nullptr);
    ~LinkList() override;

    int count() const;
    QString text(int row) const;
    QStringList items() const;
    QModelIndex rowIndex(int row) const;

    // New items go to the end.
    void addItem(const QString& text);
    void addItems(const QStringList& texts);
    void addLinks(links::LinkBlock found);
    void removeRow(int row);
    // Del as in the file lists people know: the item that takes the row's
    // place (the new last one at the end of the list) becomes current and
    // the one item selected, so that the next Del takes it. The view stays
    // where it is.
    void removeRowAndSelectNext(int row);
    void clear();

    // A line the empty list shows in grey in its area, saying why it is
    // empty. It is no item, and it goes when the list is cleared or an item
    // comes.
    void setEmptyNote(const QString& note);
    QString emptyNote() const { return m_emptyNote; }

    // -1 when there is no current item.
    int currentRow() const;
    void setCurrentRow(
        int row, QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect);
    QRect visualItemRect(int row) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    // The size of every item, that of the last one; empty for an empty list.
    QSize itemSize() const;
    int rowHeight() const;
    int contentsWidth() const;
    // The row at a height in the contents, or -1 below the last and above
    // the first.
    int rowAtY(int y) const;
    bool scrollsPerItem() const;
    void rowsChanged();

    void paintEmptyNote();
    // Makes the table of the glyphs for the list's font once the paint has
    // ended, unless it is already made or coming.
    void prepareAsciiGlyphs();

    friend class LinkItemDelegate;

    LinkListModel* m_model;
    std::unique_ptr<const AsciiGlyphs> m_asciiGlyphs;
    bool m_asciiGlyphsComing = false;
    mutable QSize m_itemSize;
    QString m_emptyNote;
};

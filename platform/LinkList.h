#pragma once

#include "LinkExtraction.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

class LinkListModel;

// A list box of links over a model of strings. The links of a page stay
// where they were found: the model keeps the page text and where each link
// stands in it, so a page's hundreds of thousands of links go in at once,
// with no string and no object made for each. (A page whose links make up
// little of it gives them a text of their own instead.) Items keep their
// order and duplicates; the current item is apart from the selection, as in
// a list box with multiple selection.
class LinkList : public QListView
{
    Q_OBJECT
public:
    explicit LinkList(QWidget* parent = nullptr);

    int count() const;
    QString text(int row) const;
    QStringList items() const;
    QModelIndex rowIndex(int row) const;

    // New items go to the end.
    void addItem(const QString& text);
    void addItems(const QStringList& texts);
    // The links found in `page`, which the list keeps while it shows them.
    void addLinks(const QString& page, const QList<links::LinkSpan>& spans);
    void removeRow(int row);
    void clear();

    // -1 when there is no current item.
    int currentRow() const;
    void setCurrentRow(
        int row, QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect);
    QRect visualItemRect(int row) const;

private:
    void appendJoined(const QList<QStringView>& pieces);

    LinkListModel* m_model;
};

#pragma once

#include "LinkExtraction.h"
#include "PageScan.h"

#include <QAbstractListModel>
#include <QStringList>

// The strings of a list box, kept compactly: each item is a link of a block
// of links (their characters one after another and where each ends), a page's
// links in one block, UTF-8 where they came as such. A segment is a run of
// items that stand in one block, in order; blocks are shared, never copied,
// so a page's hundreds of thousands of links go in at once and an item
// removed from the middle of a run only splits it in two. Rows out of range
// are refused.
class LinkListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // An empty string for a row out of range.
    QString text(int row) const;
    QStringList texts() const;

    // The items `spans` mark in `text` go to the end, copied out of it.
    void append(const QString& text, const QList<links::LinkSpan>& spans);
    // The links of the block go to the end.
    void append(links::LinkBlock block);
    // False, and nothing changes, for a row out of range.
    bool remove(int row);
    void clear();

private:
    struct Segment {
        links::LinkBlock block;
        qsizetype first; // the run is the block's links [first, last)
        qsizetype last;
        int firstRow;

        qsizetype size() const { return last - first; }
    };

    // The segment holding a row, which must be in range.
    qsizetype segmentOf(int row) const;

    QList<Segment> m_segments;
    int m_rows = 0;
};

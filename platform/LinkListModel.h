#pragma once

#include "LinkExtraction.h"

#include <QAbstractListModel>
#include <QStringList>

// The strings of a list box. Each item is a stretch of one of the texts the
// model keeps: a page the links were found in, or a text added for items of
// its own. A segment is a run of items that stand in one text, in order; the
// texts and their lists of places are shared, never copied, so a page's
// hundreds of thousands of links go in at once and an item removed from the
// middle of a run only splits it in two. Rows out of range are refused.
class LinkListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // An empty string for a row out of range.
    QString text(int row) const;
    QStringList texts() const;

    // The items `spans` mark in `text` go to the end.
    void append(const QString& text, const QList<links::LinkSpan>& spans);
    // False, and nothing changes, for a row out of range.
    bool remove(int row);
    void clear();

private:
    struct Segment {
        QString text;
        QList<links::LinkSpan> spans;
        qsizetype first; // the run is spans[first, last)
        qsizetype last;
        int firstRow;

        qsizetype size() const { return last - first; }
    };

    // The segment holding a row, which must be in range.
    qsizetype segmentOf(int row) const;

    QList<Segment> m_segments;
    int m_rows = 0;
};

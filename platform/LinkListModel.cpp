/*
 * Maps list rows onto runs of shared link blocks: each segment records the row its run starts at,
 * segmentOf finds a row's segment by binary search over those starts, and text reads the link
 * there. Appending adds one segment; removing trims or splits a segment and shifts the start rows
 * of later ones, keeping starts ascending and gapless.
 */
#include "LinkListModel.h"

#include <algorithm>
#include <utility>

int LinkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return text(index.row());
}

QString LinkListModel::text(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    const Segment& segment = m_segments.at(segmentOf(row));
    // The row's offset into its run, added to the run's first link: with first 10 and firstRow 3,
    // row 5 reads link 12.
    return segment.block.link(segment.first + row - segment.firstRow);
}

QStringList LinkListModel::texts() const
{
    QStringList texts;
    texts.reserve(m_rows);
    for (const Segment& segment : m_segments) {
        for (qsizetype i = segment.first; i < segment.last; ++i)
            texts.append(segment.block.link(i));
    }
    return texts;
}

void LinkListModel::append(const QString& text, const QList<links::LinkSpan>& spans)
{
    append(links::blockOf(text, spans));
}

void LinkListModel::append(links::LinkBlock block)
{
    const qsizetype size = block.size();
    // An empty block returns early, since beginInsertRows would otherwise get a last row below its
    // first.
    if (size == 0)
        return;
    beginInsertRows({}, m_rows, m_rows + int(size) - 1);
    m_segments.append({std::move(block), 0, size, m_rows});
    m_rows += int(size);
    endInsertRows();
}

bool LinkListModel::remove(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    beginRemoveRows({}, row, row);
    const qsizetype index = segmentOf(row);
    Segment& segment = m_segments[index];
    const qsizetype at = segment.first + row - segment.firstRow;
    qsizetype later = index + 1; // the first segment whose rows move up
    if (segment.size() == 1) {
        m_segments.remove(index);
        later = index;
    } else if (at == segment.first) {
        ++segment.first;
    } else if (at == segment.last - 1) {
        --segment.last;
    } else {
        // The rest of the run, after the removed item, becomes a segment of
        // its own over the same text and places.
        Segment rest = segment;
        rest.first = at + 1;
        // The item after the removed one moves up into the removed row's place.
        rest.firstRow = row;
        segment.last = at;
        m_segments.insert(index + 1, rest);
        later = index + 2;
    }
    // Every segment after the change starts one row earlier, so segmentOf's search stays correct.
    for (; later < m_segments.size(); ++later)
        --m_segments[later].firstRow;
    --m_rows;
    endRemoveRows();
    return true;
}

void LinkListModel::clear()
{
    beginResetModel();
    m_segments.clear();
    m_rows = 0;
    endResetModel();
}

qsizetype LinkListModel::segmentOf(int row) const
{
    const auto after =
        std::upper_bound(m_segments.cbegin(), m_segments.cend(), row,
                         [](int r, const Segment& segment) { return r < segment.firstRow; });
    // upper_bound gives the first segment starting after the row; the one before holds it: starts
    // 0, 4, 9 and row 6 give 2 − 1 = 1.
    return after - m_segments.cbegin() - 1;
}

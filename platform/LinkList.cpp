#include "LinkList.h"

#include <QAbstractListModel>

#include <algorithm>
#include <utility>

// Each item is a stretch of one of the texts the model keeps: a page the
// links were found in, or a text added as an item of its own. A text and the
// places of its items form a segment; the texts are the model's own copies,
// so what an item points into lives as long as the item does, and a page's
// list of places is kept as the extraction made it.
class LinkListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows ||
            (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return text(index.row());
    }

    QString text(int row) const
    {
        const auto [segment, at] = locate(row);
        const links::LinkSpan& span = segment->spans.at(at);
        return segment->text.sliced(span.offset, span.length);
    }

    QStringList texts() const
    {
        QStringList texts;
        texts.reserve(m_rows);
        for (const Segment& segment : m_segments)
            texts += links::textsOf(segment.text, segment.spans);
        return texts;
    }

    void append(const QString& text, const QList<links::LinkSpan>& spans)
    {
        if (spans.isEmpty())
            return;
        beginInsertRows({}, m_rows, m_rows + int(spans.size()) - 1);
        m_segments.append({text, spans, m_rows});
        m_rows += int(spans.size());
        endInsertRows();
    }

    void remove(int row)
    {
        beginRemoveRows({}, row, row);
        const auto [segment, at] = locate(row);
        const qsizetype index = segment - m_segments.cbegin();
        m_segments[index].spans.remove(at);
        if (m_segments[index].spans.isEmpty())
            m_segments.remove(index);
        for (qsizetype later = index; later < m_segments.size(); ++later) {
            if (m_segments[later].firstRow > row)
                --m_segments[later].firstRow;
        }
        --m_rows;
        endRemoveRows();
    }

    void clear()
    {
        beginResetModel();
        m_segments.clear();
        m_rows = 0;
        endResetModel();
    }

private:
    struct Segment {
        QString text;
        QList<links::LinkSpan> spans;
        int firstRow;
    };

    // The segment holding a row, and the row's place in it.
    std::pair<QList<Segment>::const_iterator, qsizetype> locate(int row) const
    {
        const auto after =
            std::upper_bound(m_segments.cbegin(), m_segments.cend(), row,
                             [](int r, const Segment& segment) { return r < segment.firstRow; });
        const auto segment = after - 1;
        return {segment, row - segment->firstRow};
    }

    QList<Segment> m_segments;
    int m_rows = 0;
};

namespace
{
constexpr int kRowsPerBatch = 5000;
}

LinkList::LinkList(QWidget* parent) : QListView(parent), m_model(new LinkListModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A page's hundreds of thousands of rows are laid out a batch at a time
    // while the window is idle: the first rows show at once, the scroll bar
    // takes in the rest as they are laid out.
    setLayoutMode(QListView::Batched);
    setBatchSize(kRowsPerBatch);
}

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
    m_model->append(text, {{0, text.size()}});
}

void LinkList::addItems(const QStringList& texts)
{
    appendJoined({texts.cbegin(), texts.cend()});
}

void LinkList::addLinks(const QString& page, const QList<links::LinkSpan>& spans)
{
    // A page is kept whole while its links make up a good part of it; the
    // few links of a large page are copied out, so that the page can go.
    qsizetype linked = 0;
    for (const links::LinkSpan& span : spans)
        linked += span.length;
    if (linked * 4 >= page.size()) {
        m_model->append(page, spans);
        return;
    }
    QList<QStringView> pieces;
    pieces.reserve(spans.size());
    for (const links::LinkSpan& span : spans)
        pieces.append(QStringView(page).sliced(span.offset, span.length));
    appendJoined(pieces);
}

void LinkList::appendJoined(const QList<QStringView>& pieces)
{
    // One text of them all, each item a stretch of it.
    QString joined;
    QList<links::LinkSpan> spans;
    spans.reserve(pieces.size());
    for (const QStringView piece : pieces) {
        spans.append({joined.size(), piece.size()});
        joined += piece;
    }
    m_model->append(joined, spans);
}

void LinkList::removeRow(int row)
{
    m_model->remove(row);
}

void LinkList::clear()
{
    m_model->clear();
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

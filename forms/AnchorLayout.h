#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// Places each widget at its design rectangle and keeps the distances to the
// edges it is anchored to as the container is resized: anchored left and
// right it stretches with the width, anchored right only it moves with the
// right edge; likewise top and bottom.
class AnchorLayout : public QLayout
{
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    AnchorLayout(QWidget* container, QSize designSize);
    ~AnchorLayout() override;

    void place(QWidget* widget, QRect designRect, Anchors anchors);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_entries.size()); }
    QSize sizeHint() const override { return m_designSize; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        QRect designRect;
        Anchors anchors;
    };
    QSize m_designSize;
    QList<Entry> m_entries;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorLayout::Anchors)

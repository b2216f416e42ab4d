#include "LinkList.h"
#include "LinkListModel.h"
#include "TestSupport.h"

#include <QScrollBar>
#include <QSignalSpy>

// The list's model alone: removals at every edge of the runs of items that
// stand in one text, and rows out of range. Then the list's view at its
// edges: where each scroll hint puts a row, and the size of the items,
// measured again whenever the items change.
class TestLinkListModel : public QObject
{
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
    void scrollHints_data();
    void scrollHints();
    void itemSizeIsMeasuredAtEveryChange_data();
    void itemSizeIsMeasuredAtEveryChange();
    void blocksOfUtf8AndPagesKeepOnlyTheirLinks();
};

namespace
{

// Two pages, a typed item between them and a page of one link:
// a0 a1 a2 | typed | b0 b1 | c0
void fill(LinkListModel& model)
{
    model.append(QStringLiteral("a0|a1|a2|"), {{0, 2}, {3, 2}, {6, 2}});
    model.append(QStringLiteral("typed"), {{0, 5}});
    model.append(QStringLiteral("<b0><b1>"), {{1, 2}, {5, 2}});
    model.append(QStringLiteral("..c0.."), {{2, 2}});
}

} // namespace

void TestLinkListModel::removal_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QList<int>>("rows"); // removed one after another
    QTest::addColumn<QStringList>("left");
    const QStringList all = {QStringLiteral("a0"),    QStringLiteral("a1"), QStringLiteral("a2"),
                             QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                             QStringLiteral("c0")};
    QTest::newRow("nothing") << false << QList<int>{} << all;
    QTest::newRow("first link of a page")
        << false << QList<int>{0}
        << QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("typed"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    QTest::newRow("last link of a page")
        << false << QList<int>{2}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("typed"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    QTest::newRow("link inside a page, then its neighbours")
        << false << QList<int>{1, 1, 0}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    QTest::newRow("link inside a page, then the one before it")
        << false << QList<int>{1, 0, 0}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    QTest::newRow("a page of one link")
        << false << QList<int>{6}
        << QStringList{QStringLiteral("a0"),    QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("typed"), QStringLiteral("b0"), QStringLiteral("b1")};
    QTest::newRow("typed item between pages")
        << false << QList<int>{3}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("c0")};
    QTest::newRow("boundary between two pages")
        << false << QList<int>{3, 2, 2}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("b1"),
                       QStringLiteral("c0")};
    QTest::newRow("a page to its last link")
        << false << QList<int>{4, 4, 4, 4}
        << QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2"),
                       QStringLiteral("typed")};
    QTest::newRow("every row from the top") << false << QList<int>(7, 0) << QStringList{};
    QTest::newRow("row before the first") << false << QList<int>{-1} << all;
    QTest::newRow("row after the last") << false << QList<int>{7} << all;
    QTest::newRow("clear") << true << QList<int>{} << QStringList{};
    QTest::newRow("clear, then a row") << true << QList<int>{0} << QStringList{};
}

void TestLinkListModel::removal()
{
    QFETCH(bool, clear);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, left);
    LinkListModel model;
    checkModel(&model);
    fill(model);
    if (clear)
        model.clear();
    for (int row : rows) {
        const int before = model.rowCount();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const bool inRange = row >= 0 && row < before;
        QCOMPARE(model.remove(row), inRange);
        QCOMPARE(removed.size(), inRange ? 1 : 0);
        QCOMPARE(model.rowCount(), inRange ? before - 1 : before);
    }
    QCOMPARE(model.texts(), left);
    QCOMPARE(model.rowCount(), left.size());
    for (int row = 0; row < left.size(); ++row) {
        QCOMPARE(model.text(row), left[row]);
        QCOMPARE(model.data(model.index(row), Qt::AccessibleTextRole).toString(), left[row]);
    }
    QCOMPARE(model.text(-1), QString());
    QCOMPARE(model.text(model.rowCount()), QString());
    // Items still go in after the removals, at the end.
    model.append(QStringLiteral("new"), {{0, 3}});
    QCOMPARE(model.text(model.rowCount() - 1), QStringLiteral("new"));
    QCOMPARE(model.texts(), left + QStringList{QStringLiteral("new")});
}

namespace
{

// A list of 100 items whose viewport shows seven and a half rows, so that a
// row may stand partly in sight.
constexpr int kRows = 100;

void fillView(LinkList& list, QAbstractItemView::ScrollMode mode)
{
    checkModel(list.model());
    list.setVerticalScrollMode(mode);
    QStringList items;
    for (int i = 0; i < kRows; ++i)
        items.append(QStringLiteral("item %1").arg(i));
    list.addItems(items);
    list.resize(200, 100);
    list.show();
    QCoreApplication::processEvents();
    const int height = list.visualItemRect(0).height();
    const int frame = list.height() - list.viewport()->height();
    list.resize(200, frame + height * 15 / 2);
    QCoreApplication::processEvents();
}

} // namespace

void TestLinkListModel::scrollHints_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("top"); // the row at the top of the view before
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("placed"); // "top", "bottom", "centre" or "unchanged"
    const int ensure = QAbstractItemView::EnsureVisible;
    const int atTop = QAbstractItemView::PositionAtTop;
    const int atBottom = QAbstractItemView::PositionAtBottom;
    const int atCentre = QAbstractItemView::PositionAtCenter;
    for (const auto& [mode, name] :
         {std::pair{int(QAbstractItemView::ScrollPerItem), QStringLiteral("per item")},
          std::pair{int(QAbstractItemView::ScrollPerPixel), QStringLiteral("per pixel")}}) {
        const auto row = [&name](const char* what) -> QTestData& {
            return QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(name, QLatin1String(what))));
        };
        row("EnsureVisible, below the view") << mode << ensure << 0 << 50 << "bottom";
        row("EnsureVisible, half in sight at the bottom") << mode << ensure << 10 << 17 << "bottom";
        row("EnsureVisible, above the view") << mode << ensure << 60 << 20 << "top";
        row("EnsureVisible, in sight") << mode << ensure << 10 << 12 << "unchanged";
        row("EnsureVisible, the last row") << mode << ensure << 0 << kRows - 1 << "bottom";
        row("PositionAtTop") << mode << atTop << 0 << 40 << "top";
        row("PositionAtTop, a row in sight") << mode << atTop << 38 << 40 << "top";
        row("PositionAtTop, the last row") << mode << atTop << 0 << kRows - 1 << "bottom";
        row("PositionAtBottom") << mode << atBottom << 0 << 40 << "bottom";
        row("PositionAtBottom, a row in sight") << mode << atBottom << 38 << 40 << "bottom";
        row("PositionAtBottom, the first row") << mode << atBottom << 50 << 0 << "top";
        row("PositionAtCenter") << mode << atCentre << 0 << 40 << "centre";
        row("PositionAtCenter, the first row") << mode << atCentre << 50 << 0 << "top";
        row("PositionAtCenter, the last row") << mode << atCentre << 0 << kRows - 1 << "bottom";
    }
}

void TestLinkListModel::scrollHints()
{
    QFETCH(int, mode);
    QFETCH(int, hint);
    QFETCH(int, top);
    QFETCH(int, row);
    QFETCH(QString, placed);
    LinkList list;
    fillView(list, QAbstractItemView::ScrollMode(mode));
    list.scrollTo(list.rowIndex(top), QAbstractItemView::PositionAtTop);
    QCOMPARE(list.indexAt(QPoint(5, 0)).row(), top);
    const int before = list.verticalScrollBar()->value();

    list.scrollTo(list.rowIndex(row), QAbstractItemView::ScrollHint(hint));
    const QRect item = list.visualItemRect(row);
    const QRect area = list.viewport()->rect();
    const QString where = QStringLiteral("item at %1 to %2 in a view %3 px high, rows %4 px")
                              .arg(item.top())
                              .arg(item.bottom())
                              .arg(area.height())
                              .arg(item.height());
    // Whatever the hint, the row ends wholly in sight.
    QVERIFY2(item.top() >= 0 && item.bottom() <= area.bottom(), qPrintable(where));
    if (placed == QStringLiteral("top")) {
        QVERIFY2(item.top() == 0, qPrintable(where));
    } else if (placed == QStringLiteral("bottom")) {
        // The last row wholly in sight; scrolled per pixel, at the very edge.
        const int room = mode == QAbstractItemView::ScrollPerItem ? item.height() : 1;
        QVERIFY2(area.bottom() - item.bottom() < room, qPrintable(where));
    } else if (placed == QStringLiteral("centre")) {
        // Scrolled per item, the nearest whole row; per pixel, to the pixel.
        const int off = qAbs(item.center().y() - area.center().y());
        const int room = mode == QAbstractItemView::ScrollPerItem ? item.height() / 2 : 1;
        QVERIFY2(off <= room, qPrintable(where));
    } else {
        QCOMPARE(list.verticalScrollBar()->value(), before);
    }
    // The view draws and hits the row where it says it stands.
    QCOMPARE(list.indexAt(item.center()).row(), row);
}

void TestLinkListModel::itemSizeIsMeasuredAtEveryChange_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("after");
    const QString longItem =
        QStringLiteral("/gallery/") + QString(120, u'x') + QStringLiteral(".jpg");
    const QStringList shortItems = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    QTest::newRow("a long item added")
        << shortItems << "add item"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem};
    QTest::newRow("items ending in a long one")
        << shortItems << "add items"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                       longItem};
    QTest::newRow("a page's links ending in a long one")
        << shortItems << "add links"
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                       longItem};
    QTest::newRow("the long last item removed")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem}
        << "remove the last" << shortItems;
    QTest::newRow("the long last item deleted as Del does")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), longItem}
        << "delete the last" << shortItems;
    QTest::newRow("a short item after a long one")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "add item"
        << QStringList{QStringLiteral("a.jpg"), longItem, QStringLiteral("c.jpg")};
    QTest::newRow("cleared, then a short item")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "clear, add item"
        << QStringList{QStringLiteral("c.jpg")};
    // Not the items: the font they are drawn in.
    QTest::newRow("a larger font")
        << QStringList{QStringLiteral("a.jpg"), longItem} << "larger font"
        << QStringList{QStringLiteral("a.jpg"), longItem};
}

void TestLinkListModel::itemSizeIsMeasuredAtEveryChange()
{
    QFETCH(QStringList, before);
    QFETCH(QString, change);
    QFETCH(QStringList, after);
    // Every item has the size of the last one: the scroll ranges a list of
    // the final items has from the start are the ones to reach.
    const bool largerFont = change == QStringLiteral("larger font");
    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() * 2);
    LinkList reference;
    if (largerFont)
        reference.setFont(font);
    reference.addItems(after);
    reference.resize(200, 100);
    reference.show();
    QCoreApplication::processEvents();
    const int range = reference.horizontalScrollBar()->maximum();
    const int rows = reference.verticalScrollBar()->maximum();
    const bool wide = reference.fontMetrics().horizontalAdvance(after.last()) > 200;
    QCOMPARE(range > 0, wide);

    LinkList list;
    checkModel(list.model());
    list.addItems(before);
    list.resize(200, 100);
    list.show();
    QCoreApplication::processEvents(); // the items of before have been measured
    const int last = list.count() - 1;
    if (change == QStringLiteral("add item")) {
        list.addItem(after.last());
    } else if (change == QStringLiteral("add items")) {
        list.addItems(after.mid(before.size()));
    } else if (change == QStringLiteral("add links")) {
        QString page;
        QList<links::LinkSpan> spans;
        for (const QString& link : after.mid(before.size())) {
            page += QStringLiteral("<i Url=\"");
            spans.append({page.size(), link.size()});
            page += link + QStringLiteral("\">\n");
        }
        list.addLinks(links::blockOf(page, spans));
    } else if (change == QStringLiteral("remove the last")) {
        list.removeRow(last);
    } else if (change == QStringLiteral("delete the last")) {
        list.removeRowAndSelectNext(last);
    } else if (largerFont) {
        list.setFont(font);
    } else {
        list.clear();
        list.addItem(after.last());
    }
    QCOMPARE(list.items(), after);
    // At once, before the view has had any event (a font reaches it as one),
    // and later.
    for (int pass = largerFont ? 1 : 0; pass < 2; ++pass) {
        if (pass == 1)
            QCoreApplication::processEvents();
        QCOMPARE(list.horizontalScrollBar()->maximum(), range);
        QCOMPARE(list.verticalScrollBar()->maximum(), rows);
    }
}

// A page's links are copied out: the model shares nothing with the page. A
// block of UTF-8 links shows every script as it came, among other items.
void TestLinkListModel::blocksOfUtf8AndPagesKeepOnlyTheirLinks()
{
    LinkListModel model;
    checkModel(&model);
    QString page = QStringLiteral("<img Url=\"/фото/1.jpg\"> <img Url=\"/p/2.JPG\">");
    page.detach();
    QVERIFY(page.isDetached());
    model.append(page, {{10, 11}, {34, 8}});
    QVERIFY(page.isDetached());

    links::LinkBlock block;
    block.utf8 = true;
    for (const char* link : {"/альбом/а.jpg", "/写真/😀.jpeg", "/p/3.jpg"})
        block.appendUtf8(link);
    model.append(block);
    model.append(QStringLiteral("typed"), {{0, 5}});
    const QStringList all{QStringLiteral("/фото/1.jpg"),   QStringLiteral("/p/2.JPG"),
                          QStringLiteral("/альбом/а.jpg"), QStringLiteral("/写真/😀.jpeg"),
                          QStringLiteral("/p/3.jpg"),      QStringLiteral("typed")};
    QCOMPARE(model.texts(), all);
    QVERIFY(model.remove(3));
    QCOMPARE(model.text(3), QStringLiteral("/p/3.jpg"));
    QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(),
             QStringLiteral("/альбом/а.jpg"));
    QCOMPARE(model.texts(), QStringList(all).mid(0, 3) + all.mid(4));
}

ALBUM_TEST_MAIN(TestLinkListModel)
#include "tst_linklistmodel.moc"

#include "LinkListModel.h"
#include "TestSupport.h"

#include <QSignalSpy>

// The list's model alone: removals at every edge of the runs of items that
// stand in one text, and rows out of range.
class TestLinkListModel : public QObject
{
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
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
    const QStringList all = {"a0", "a1", "a2", "typed", "b0", "b1", "c0"};
    QTest::newRow("nothing") << false << QList<int>{} << all;
    QTest::newRow("first link of a page")
        << false << QList<int>{0} << QStringList{"a1", "a2", "typed", "b0", "b1", "c0"};
    QTest::newRow("last link of a page")
        << false << QList<int>{2} << QStringList{"a0", "a1", "typed", "b0", "b1", "c0"};
    QTest::newRow("link inside a page, then its neighbours")
        << false << QList<int>{1, 1, 0} << QStringList{"typed", "b0", "b1", "c0"};
    QTest::newRow("link inside a page, then the one before it")
        << false << QList<int>{1, 0, 0} << QStringList{"typed", "b0", "b1", "c0"};
    QTest::newRow("a page of one link")
        << false << QList<int>{6} << QStringList{"a0", "a1", "a2", "typed", "b0", "b1"};
    QTest::newRow("typed item between pages")
        << false << QList<int>{3} << QStringList{"a0", "a1", "a2", "b0", "b1", "c0"};
    QTest::newRow("boundary between two pages")
        << false << QList<int>{3, 2, 2} << QStringList{"a0", "a1", "b1", "c0"};
    QTest::newRow("a page to its last link")
        << false << QList<int>{4, 4, 4, 4} << QStringList{"a0", "a1", "a2", "typed"};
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
    QCOMPARE(model.texts(), left + QStringList{"new"});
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

#include "GalleryMarkup.h"

#include <QtTest>

using Generator = QString (*)(const QStringList&, const markup::DatePiece&);
Q_DECLARE_METATYPE(Generator)

namespace
{

markup::DatePiece fixedDate(const QString& date)
{
    return [date] { return date; };
}

QString head(const QString& item, const QString& date = QStringLiteral("05.03.2018"))
{
    return QStringLiteral(
               "<A class=fancybox data-fancybox-group=\"gallery%1\" title=\"\" href=\"%2")
        .arg(date, item);
}

} // namespace

class TestGalleryMarkup : public QObject
{
    Q_OBJECT
private slots:
    void gallery_data();
    void gallery();
    void numbersRunOnWithoutLeadingZeros();
    void dateIsTakenForEveryAnchor_data();
    void dateIsTakenForEveryAnchor();
    void quoteInTheDateIsEscaped_data();
    void quoteInTheDateIsEscaped();
};

void TestGalleryMarkup::gallery_data()
{
    QTest::addColumn<Generator>("generator");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("markup");

    const QStringList two{QStringLiteral("photo/01.jpg"), QStringLiteral("photo/02.jpg")};
    QTest::newRow("text links, worked example")
        << Generator(markup::textLinks) << two
        << "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/01.jpg\">фото0</A>\r"
           "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/02.jpg\">фото1</A>\r";
    QTest::newRow("images, worked example")
        << Generator(markup::images) << two
        << "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/01.jpg\"><img src=\"photo/01.jpg\"width=200 height=150\" alt=\"0\" "
           "align=\"center\" title=\"\"/></A>\r"
           "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/02.jpg\"><img src=\"photo/02.jpg\"width=200 height=150\" alt=\"0\" "
           "align=\"center\" title=\"\"/></A>\r";
    QTest::newRow("first image, worked example")
        << Generator(markup::firstImage) << two
        << "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/01.jpg\"><img src=\"photo/01.jpg\"width=200 height=150\" alt=\"0\" "
           "border=3 align=\"center\" title=\"\"/></A>\r"
           "<A class=fancybox data-fancybox-group=\"gallery05.03.2018\" title=\"\" "
           "href=\"photo/02.jpg\"></A>\r";
    const std::pair<const char*, Generator> layouts[] = {{"text links", markup::textLinks},
                                                         {"images", markup::images},
                                                         {"first image", markup::firstImage}};
    for (const auto& [name, generator] : layouts)
        QTest::addRow("empty list, %s", name) << generator << QStringList() << "";
    QTest::newRow("first image, one item")
        << Generator(markup::firstImage) << QStringList{QStringLiteral("a.jpg")}
        << head(QStringLiteral("a.jpg")) +
               QStringLiteral("\"><img src=\"a.jpg\"width=200 height=150\" alt=\"0\" border=3 "
                              "align=\"center\" title=\"\"/></A>\r");
    QTest::newRow("ampersands, angle brackets and duplicates as they are")
        << Generator(markup::textLinks)
        << QStringList{QStringLiteral("a<b>&c.jpg"), QStringLiteral("a<b>&c.jpg"),
                       QStringLiteral("")}
        << head(QStringLiteral("a<b>&c.jpg")) + QStringLiteral("\">фото0</A>\r") +
               head(QStringLiteral("a<b>&c.jpg")) + QStringLiteral("\">фото1</A>\r") +
               head(QString()) + QStringLiteral("\">фото2</A>\r");
    // A double quote would end the attribute value and make the rest of the
    // item markup of its own.
    const QString hostile = QStringLiteral("/a.jpg\" onmouseover=\"alert(1)");
    const QString escaped = QStringLiteral("/a.jpg&quot; onmouseover=&quot;alert(1)");
    QTest::newRow("a double quote in an item, text links")
        << Generator(markup::textLinks) << QStringList{hostile}
        << head(escaped) + QStringLiteral("\">фото0</A>\r");
    QTest::newRow("a double quote in an item, images")
        << Generator(markup::images) << QStringList{hostile}
        << head(escaped) + QStringLiteral("\"><img src=\"") + escaped +
               QStringLiteral(
                   "\"width=200 height=150\" alt=\"0\" align=\"center\" title=\"\"/></A>\r");
    QTest::newRow("a double quote in an item, first image")
        << Generator(markup::firstImage) << QStringList{hostile, hostile}
        << head(escaped) + QStringLiteral("\"><img src=\"") + escaped +
               QStringLiteral("\"width=200 height=150\" alt=\"0\" border=3 align=\"center\" "
                              "title=\"\"/></A>\r") +
               head(escaped) + QStringLiteral("\"></A>\r");
}

void TestGalleryMarkup::gallery()
{
    QFETCH(Generator, generator);
    QFETCH(QStringList, items);
    QFETCH(QString, markup);
    const QString built = generator(items, fixedDate(QStringLiteral("05.03.2018")));
    QCOMPARE(built, markup);
    QVERIFY(!built.contains(u'\n'));
}

void TestGalleryMarkup::numbersRunOnWithoutLeadingZeros()
{
    QStringList items;
    for (int i = 0; i < 11; ++i)
        items.append(QStringLiteral("p%1.jpg").arg(i));
    const QStringList anchors =
        markup::textLinks(items, fixedDate(QStringLiteral("1/2/26"))).split(u'\r');
    QCOMPARE(anchors.size(), 12); // eleven anchors and the empty text after the last CR
    QCOMPARE(anchors[10], head(QStringLiteral("p10.jpg"), QStringLiteral("1/2/26")) +
                              QStringLiteral("\">фото10</A>"));
    QCOMPARE(anchors[9], head(QStringLiteral("p9.jpg"), QStringLiteral("1/2/26")) +
                             QStringLiteral("\">фото9</A>"));
}

void TestGalleryMarkup::dateIsTakenForEveryAnchor_data()
{
    QTest::addColumn<Generator>("generator");
    QTest::newRow("text links") << Generator(markup::textLinks);
    QTest::newRow("images") << Generator(markup::images);
    QTest::newRow("first image") << Generator(markup::firstImage);
}

void TestGalleryMarkup::dateIsTakenForEveryAnchor()
{
    // The date changes between anchors, as it does at midnight: each anchor
    // carries the date it was written with.
    QFETCH(Generator, generator);
    int calls = 0;
    const markup::DatePiece ticking = [&calls] { return QStringLiteral("day%1").arg(++calls); };
    const QStringList anchors =
        generator({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")},
                  ticking)
            .split(u'\r');
    QCOMPARE(calls, 3);
    QCOMPARE(anchors.size(), 4); // three anchors and the empty text after the last CR
    for (int i = 0; i < 3; ++i) {
        const QString item = QStringLiteral("%1.jpg").arg(QChar(u'a' + i));
        QVERIFY2(anchors[i].startsWith(head(item, QStringLiteral("day%1").arg(i + 1))),
                 qPrintable(anchors[i]));
    }
}

void TestGalleryMarkup::quoteInTheDateIsEscaped_data()
{
    dateIsTakenForEveryAnchor_data();
}

void TestGalleryMarkup::quoteInTheDateIsEscaped()
{
    // A date format with a quote in it cannot break the group attribute.
    QFETCH(Generator, generator);
    const QStringList anchors = generator({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")},
                                          fixedDate(QStringLiteral("5 \"III\" 18")))
                                    .split(u'\r');
    QCOMPARE(anchors.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QString item = QStringLiteral("%1.jpg").arg(QChar(u'a' + i));
        QVERIFY2(anchors[i].startsWith(head(item, QStringLiteral("5 &quot;III&quot; 18")) +
                                       QStringLiteral("\"")),
                 qPrintable(anchors[i]));
    }
}

QTEST_APPLESS_MAIN(TestGalleryMarkup)
#include "tst_gallerymarkup.moc"

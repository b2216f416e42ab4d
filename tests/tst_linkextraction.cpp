#include "LinkExtraction.h"

#include <QtTest>

namespace
{

// The links a text holds, as the list shows them.
QStringList linksIn(QStringView text, QStringView start, QStringView end, bool* cut = nullptr)
{
    return links::textsOf(text, links::findLinks(text, start, end, cut));
}

} // namespace

class TestLinkExtraction : public QObject
{
    Q_OBJECT
private slots:
    void scanLine_data();
    void scanLine();
    void findLinks_data();
    void findLinks();
    void longLineIsScannedToItsEnd();
    void overlappingCandidatesAreCut_data();
    void overlappingCandidatesAreCut();
    void twoThreadsFindWhatOneFinds_data();
    void twoThreadsFindWhatOneFinds();
};

void TestLinkExtraction::scanLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("links");

    const QString s = QStringLiteral("Url=\"");
    const QString e = QStringLiteral("\"");
    QTest::newRow("two links, case kept")
        << QStringLiteral("x Url=\"/p/1.jpg\" y Url=\"/p/2.JPG\" z") << s << e
        << QStringList{"/p/1.jpg", "/p/2.JPG"};
    QTest::newRow("query after extension")
        << QStringLiteral("Url=\"/p/3.jpg?w=200\"") << s << e << QStringList{};
    QTest::newRow("no end marker") << QStringLiteral("Url=\"/p/4.jpg") << s << e << QStringList{};
    QTest::newRow("start marker inside a refused candidate")
        << QStringLiteral("Url=\"a.jpg Url=\"b.jpg\"") << s << e << QStringList{"b.jpg"};
    QTest::newRow("colon after last dot")
        << QStringLiteral("Url=\"/p/5.jpg:large\"") << s << e << QStringList{};
    QTest::newRow("dot after backslash")
        << QStringLiteral("Url=\"/p.big\\6.jpg\"") << s << e << QStringList{"/p.big\\6.jpg"};
    QTest::newRow("slash is ordinary")
        << QStringLiteral("Url=\"a/b.jpg/d\"") << s << e << QStringList{};
    QTest::newRow("leading blank kept")
        << QStringLiteral("Url=\" /p/7.Jpeg\"") << s << e << QStringList{" /p/7.Jpeg"};
    QTest::newRow("empty candidate") << QStringLiteral("Url=\"\"") << s << e << QStringList{};
    QTest::newRow("bare extension")
        << QStringLiteral("Url=\".jpg\"") << s << e << QStringList{".jpg"};
    QTest::newRow("jpe and png refused")
        << QStringLiteral("Url=\"a.jpe\" Url=\"b.png\" Url=\"c.jpg \"") << s << e << QStringList{};
    QTest::newRow("duplicates kept")
        << QStringLiteral("Url=\"d.jpg\"Url=\"d.jpg\"") << s << e << QStringList{"d.jpg", "d.jpg"};
    QTest::newRow("quote markers overlap") << QStringLiteral("<a href=\"1.jpg\" title=\"2.jpg\">")
                                           << e << e << QStringList{"1.jpg", "2.jpg"};
    QTest::newRow("start marker inside the end marker")
        << QStringLiteral("[a.jpg]]b.jpg]") << QStringLiteral("]") << QStringLiteral("]")
        << QStringList{"b.jpg"};
    QTest::newRow("many starts before one end")
        << QStringLiteral("<<x.jpg>") << QStringLiteral("<") << QStringLiteral(">")
        << QStringList{"<x.jpg", "x.jpg"};
    // Candidates that share their end marker each look for the extension in
    // their own text: the second one here has a dot only in front of it.
    QTest::newRow("shared end, the later candidate without a dot")
        << QStringLiteral("j.jpg>") << QStringLiteral("j") << QStringLiteral(">")
        << QStringList{".jpg"};
    // Overlapping links may total as many characters as the line holds, and
    // not one more.
    const QString overlapping =
        QStringLiteral("<<") + QString(5000, u'x') + QStringLiteral("a.jpg>");
    const QString firstOfThem = QStringLiteral("<") + QString(5000, u'x') + QStringLiteral("a.jpg");
    QTest::newRow("overlapping links as long as the line")
        << overlapping + QString(5003, u'y') << QStringLiteral("<") << QStringLiteral(">")
        << QStringList{firstOfThem, firstOfThem.mid(1)};
    QTest::newRow("overlapping links one character longer than the line")
        << overlapping + QString(5002, u'y') << QStringLiteral("<") << QStringLiteral(">")
        << QStringList{firstOfThem};
    QTest::newRow("upper-case JPEG")
        << QStringLiteral("Url=\"X.JPEG\"") << s << e << QStringList{"X.JPEG"};
    QTest::newRow("empty markers")
        << QStringLiteral("Url=\"a.jpg\"") << QString() << e << QStringList{};
    // The start marker is a separator itself: the extension is looked for in
    // the candidate alone, never in front of it.
    QTest::newRow("separator before the candidate")
        << QStringLiteral(".b.jPgab") << QStringLiteral(".") << QStringLiteral("ab")
        << QStringList{"b.jPg"};
}

void TestLinkExtraction::scanLine()
{
    QFETCH(QString, line);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, links);
    QStringList found;
    links::scanLine(line, start, end, found);
    QCOMPARE(found, links);
}

void TestLinkExtraction::findLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("two lines") << QStringLiteral("Url=\"a.jpg\"\r\nUrl=\"b.jpeg\"\r\n")
                               << QStringList{"a.jpg", "b.jpeg"};
    QTest::newRow("end marker on next line")
        << QStringLiteral("Url=\"a.jpg\r\n\"") << QStringList{};
    QTest::newRow("lone cr ends a line")
        << QStringLiteral("Url=\"a.jpg\rUrl=\"b.jpg\"") << QStringList{"b.jpg"};
    QTest::newRow("nul ends the text")
        << QStringLiteral("Url=\"a.jpg\"") + QChar(0) + QStringLiteral("Url=\"b.jpg\"")
        << QStringList{"a.jpg"};
    // A line end between the markers ends the candidate's line: the end
    // marker on the next line closes nothing.
    QTest::newRow("lone cr inside a candidate")
        << QStringLiteral("Url=\"a\r.jpg\"") << QStringList{};
    QTest::newRow("lone lf inside a candidate")
        << QStringLiteral("Url=\"a\n.jpg\"\r\n") << QStringList{};
    QTest::newRow("nul inside a candidate")
        << QStringLiteral("Url=\"a") + QChar(0) + QStringLiteral(".jpg\"") << QStringList{};
    QTest::newRow("error line") << QStringLiteral("Ошибка: Could not resolve host\r\n")
                                << QStringList{};
    QTest::newRow("lines without markers between")
        << QStringLiteral("x\ny\r\nUrl=\"c.jpg\" Url=\"d.JPG\"\n\nUrl=\"e.jpeg\"")
        << QStringList{"c.jpg", "d.JPG", "e.jpeg"};
}

void TestLinkExtraction::findLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QCOMPARE(linksIn(text, u"Url=\"", u"\""), links);
}

void TestLinkExtraction::longLineIsScannedToItsEnd()
{
    QString page(600'000, u'x');
    page.replace(1000, 14, QStringLiteral("Url=\"first.jpg\""));
    page += QStringLiteral("Url=\"last.jpg\"");
    QCOMPARE(linksIn(page, u"Url=\"", u"\""), (QStringList{"first.jpg", "last.jpg"}));
}

void TestLinkExtraction::overlappingCandidatesAreCut_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("firstLink");
    // Every "<" opens a candidate ending at the one ">": they overlap, and
    // only those short enough to be addresses count.
    QTest::newRow("a megabyte of start markers before one end marker")
        << QString(1'000'000, u'<') + QStringLiteral("a.jpg>") << "<"
        << ">" << QString(links::kMaxLinkLength - 5, u'<') + QStringLiteral("a.jpg");
    // A start marker that the end marker does not close: blocks of many
    // start markers before each end marker.
    QString blocks;
    for (int i = 0; i < 2000; ++i)
        blocks += QStringLiteral("http://").repeated(60) + QStringLiteral("x/a.jpg\" ");
    QTest::newRow("blocks of start markers")
        << blocks << "http://"
        << "\"" << QStringLiteral("http://").repeated(59) + QStringLiteral("x/a.jpg");
}

void TestLinkExtraction::overlappingCandidatesAreCut()
{
    QFETCH(QString, page);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, firstLink);
    bool cut = false;
    const QStringList found = linksIn(page, start, end, &cut);
    QVERIFY(cut);
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first(), firstLink);
    qsizetype total = 0;
    for (const QString& link : found)
        total += link.size();
    QVERIFY(total <= page.size());

    // A page of ordinary links is never cut, however many it holds.
    const QString ordinary = QStringLiteral("Url=\"/p/1.jpg\" ").repeated(50'000);
    QCOMPARE(linksIn(ordinary, u"Url=\"", u"\"", &cut).size(), 50'000);
    QVERIFY(!cut);
}

void TestLinkExtraction::twoThreadsFindWhatOneFinds_data()
{
    QTest::addColumn<QString>("text");
    // Lines of links, enough of them that each half is longer than a link
    // may be.
    const QString lines = QStringLiteral("<i Url=\"/p/%1.jpg\">\r\n");
    QString gallery;
    for (int i = 0; i < 2000; ++i)
        gallery += lines.arg(i);
    const QString filler = QString(40'000, u'x');
    QTest::newRow("lines of links") << gallery;
    QTest::newRow("lone line feeds")
        << QString(gallery).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTest::newRow("a NUL in the first half")
        << gallery.first(1000) + QChar(0) + gallery.sliced(1000);
    QTest::newRow("a NUL in the second half")
        << gallery.first(gallery.size() - 1000) + QChar(0) + gallery.last(1000);
    QTest::newRow("a long last line") << gallery + filler;
    QTest::newRow("no line end after the middle") << gallery.first(2000) + filler + filler;
    // Overlapping candidates in the second half more than it, but less
    // than the whole text, may hold.
    QTest::newRow("cut in the second half only")
        << filler + QStringLiteral("\n") + QString(300, u'<') + QStringLiteral("a.jpg>\n") +
               QString(12'000, u'y');
    // Each half holds fewer characters than a link may have, and its links
    // fit the room a short text is given; together they overflow the text.
    const QString overlapping = QString(123, u'<') + QStringLiteral("a.jpg>\n");
    QTest::newRow("halves shorter than a link") << QString(7'800, u'x') + QStringLiteral("\n") +
                                                       overlapping + overlapping +
                                                       QString(7'796, u'y') + QStringLiteral("\n");
    QTest::newRow("cut in the whole text") << filler + QStringLiteral("\n") + QString(9'000, u'<') +
                                                  QStringLiteral("a.jpg>\n") + QString(9'000, u'y');
}

void TestLinkExtraction::twoThreadsFindWhatOneFinds()
{
    QFETCH(QString, text);
    const auto places = [](const QList<links::LinkSpan>& spans) {
        QList<std::pair<qsizetype, qsizetype>> pairs;
        for (const links::LinkSpan& span : spans)
            pairs.append({span.offset, span.length});
        return pairs;
    };
    for (const auto& [start, end] : {std::pair{u"Url=\"", u"\""}, std::pair{u"<", u">"}}) {
        bool cut = false;
        const QList<links::LinkSpan> one = links::findLinks(text, start, end, &cut);
        bool cutOnTwo = !cut;
        const QList<links::LinkSpan> two =
            links::findLinksOnTwoThreads(text, start, end, &cutOnTwo, 0);
        QCOMPARE(places(two), places(one));
        QCOMPARE(cutOnTwo, cut);
    }
}

QTEST_APPLESS_MAIN(TestLinkExtraction)
#include "tst_linkextraction.moc"

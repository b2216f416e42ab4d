#include "LinkExtraction.h"
#include "PageScan.h"
#include "PipelinedScanner.h"
#include "TextDecoding.h"

#include <QStringEncoder>

#include <QtTest>

namespace
{

// The links a text holds, as the list shows them.
QStringList linksIn(QStringView text, QStringView start, QStringView end, bool* cut = nullptr)
{
    return links::textsOf(text, links::findLinks(text, start, end, cut));
}

// Feeds a body to a scanner in pieces of the sizes given, taken in turn.
template <typename Scanner>
void takeInPieces(Scanner& scanner, QByteArrayView body, const QList<qsizetype>& pieces)
{
    for (qsizetype at = 0, i = 0; at < body.size(); ++i) {
        const qsizetype piece = std::min(pieces[i % pieces.size()], body.size() - at);
        scanner.take(body.sliced(at, piece));
        at += piece;
    }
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
    void bytesGiveTheLinksTheTextGives_data();
    void bytesGiveTheLinksTheTextGives();
    void byteScanKeepsNoPage();
    void byteOrderMarkWinsOverTheHeader();
    void manyLinksOfAPageOfUnknownLength();
    void pipelinedScannerTakesBodyAfterBody();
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
        << QStringList{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")};
    QTest::newRow("query after extension")
        << QStringLiteral("Url=\"/p/3.jpg?w=200\"") << s << e << QStringList{};
    QTest::newRow("no end marker") << QStringLiteral("Url=\"/p/4.jpg") << s << e << QStringList{};
    QTest::newRow("start marker inside a refused candidate")
        << QStringLiteral("Url=\"a.jpg Url=\"b.jpg\"") << s << e
        << QStringList{QStringLiteral("b.jpg")};
    QTest::newRow("colon after last dot")
        << QStringLiteral("Url=\"/p/5.jpg:large\"") << s << e << QStringList{};
    QTest::newRow("dot after backslash") << QStringLiteral("Url=\"/p.big\\6.jpg\"") << s << e
                                         << QStringList{QStringLiteral("/p.big\\6.jpg")};
    QTest::newRow("slash is ordinary")
        << QStringLiteral("Url=\"a/b.jpg/d\"") << s << e << QStringList{};
    QTest::newRow("leading blank kept") << QStringLiteral("Url=\" /p/7.Jpeg\"") << s << e
                                        << QStringList{QStringLiteral(" /p/7.Jpeg")};
    QTest::newRow("empty candidate") << QStringLiteral("Url=\"\"") << s << e << QStringList{};
    QTest::newRow("bare extension")
        << QStringLiteral("Url=\".jpg\"") << s << e << QStringList{QStringLiteral(".jpg")};
    QTest::newRow("jpe and png refused")
        << QStringLiteral("Url=\"a.jpe\" Url=\"b.png\" Url=\"c.jpg \"") << s << e << QStringList{};
    QTest::newRow("duplicates kept")
        << QStringLiteral("Url=\"d.jpg\"Url=\"d.jpg\"") << s << e
        << QStringList{QStringLiteral("d.jpg"), QStringLiteral("d.jpg")};
    QTest::newRow("quote markers overlap")
        << QStringLiteral("<a href=\"1.jpg\" title=\"2.jpg\">") << e << e
        << QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg")};
    QTest::newRow("start marker inside the end marker")
        << QStringLiteral("[a.jpg]]b.jpg]") << QStringLiteral("]") << QStringLiteral("]")
        << QStringList{QStringLiteral("b.jpg")};
    QTest::newRow("many starts before one end")
        << QStringLiteral("<<x.jpg>") << QStringLiteral("<") << QStringLiteral(">")
        << QStringList{QStringLiteral("<x.jpg"), QStringLiteral("x.jpg")};
    // Candidates that share their end marker each look for the extension in
    // their own text: the second one here has a dot only in front of it.
    QTest::newRow("shared end, the later candidate without a dot")
        << QStringLiteral("j.jpg>") << QStringLiteral("j") << QStringLiteral(">")
        << QStringList{QStringLiteral(".jpg")};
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
        << QStringLiteral("Url=\"X.JPEG\"") << s << e << QStringList{QStringLiteral("X.JPEG")};
    QTest::newRow("empty markers")
        << QStringLiteral("Url=\"a.jpg\"") << QString() << e << QStringList{};
    // The start marker is a separator itself: the extension is looked for in
    // the candidate alone, never in front of it.
    QTest::newRow("separator before the candidate")
        << QStringLiteral(".b.jPgab") << QStringLiteral(".") << QStringLiteral("ab")
        << QStringList{QStringLiteral("b.jPg")};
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
                               << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpeg")};
    QTest::newRow("end marker on next line")
        << QStringLiteral("Url=\"a.jpg\r\n\"") << QStringList{};
    QTest::newRow("lone cr ends a line")
        << QStringLiteral("Url=\"a.jpg\rUrl=\"b.jpg\"") << QStringList{QStringLiteral("b.jpg")};
    QTest::newRow("nul ends the text")
        << QStringLiteral("Url=\"a.jpg\"") + QChar(0) + QStringLiteral("Url=\"b.jpg\"")
        << QStringList{QStringLiteral("a.jpg")};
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
        << QStringList{QStringLiteral("c.jpg"), QStringLiteral("d.JPG"), QStringLiteral("e.jpeg")};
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
    QCOMPARE(linksIn(page, u"Url=\"", u"\""),
             (QStringList{QStringLiteral("first.jpg"), QStringLiteral("last.jpg")}));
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

namespace
{

QByteArray encoded(const QString& text, const char* charset)
{
    QStringEncoder encoder(charset);
    return encoder(text);
}

// The links a fetch of `body` gives, found as the window found them before
// the bytes were scanned: the body decoded whole, CR LF behind it, the text
// scanned.
QStringList linksOfText(const QByteArray& body, const QByteArray& contentType, const QString& start,
                        const QString& end, bool* cut)
{
    const QString text = text::decodeBody(body, contentType) + QStringLiteral("\r\n");
    return linksIn(text, start, end, cut);
}

QStringList textsOfBlock(const links::LinkBlock& block)
{
    QStringList texts;
    for (qsizetype i = 0; i < block.size(); ++i)
        texts.append(block.link(i));
    return texts;
}

} // namespace

void TestLinkExtraction::bytesGiveTheLinksTheTextGives_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    const QString s = QStringLiteral("Url=\"");
    const QString e = QStringLiteral("\"");
    QString gallery = QStringLiteral("<html><title>Альбом</title>\r\n");
    for (int i = 0; i < 300; ++i)
        gallery += QStringLiteral("<img Url=\"/фото/%1.jpg\"> <img Url=\"/p/%1.JPEG\">\n").arg(i);
    gallery += QStringLiteral("<img Url=\"/last.jpg\">");
    const QByteArray utf8 = "text/html; charset=utf-8";
    const QByteArray cp1251 = "text/html; charset=windows-1251";
    const QByteArray koi8 = "text/html; charset=KOI8-R";

    QTest::newRow("utf-8, Cyrillic links") << gallery.toUtf8() << utf8 << s << e;
    QTest::newRow("windows-1251") << encoded(gallery, "windows-1251") << cp1251 << s << e;
    QTest::newRow("koi8-r") << encoded(gallery, "KOI8-R") << koi8 << s << e;
    QTest::newRow("latin-1 by default")
        << QByteArray("Url=\"/\xE9t\xE9.jpg\" Url=\"/\xFF.JPG\"\r\n") << QByteArray("text/html")
        << s << e;
    QTest::newRow("charset of the meta element")
        << QByteArray("<meta charset=\"windows-1251\">\n") + encoded(gallery, "windows-1251")
        << QByteArray("text/html") << s << e;
    QTest::newRow("unknown charset in the header, meta names koi8-r")
        << QByteArray("<meta charset=koi8-r>\n") + encoded(gallery, "KOI8-R")
        << QByteArray("text/html; charset=x-nothing") << s << e;
    const QString start = QStringLiteral("ссылка«");
    const QString end = QStringLiteral("»");
    const QString cyrillicMarkers =
        QStringLiteral("a ссылка«/д/1.jpg» b ссылка«/д/2.jpeg»\r\nссылка«x.JPG»");
    QTest::newRow("Cyrillic markers, utf-8") << cyrillicMarkers.toUtf8() << utf8 << start << end;
    QTest::newRow("Cyrillic markers, windows-1251")
        << encoded(cyrillicMarkers, "windows-1251") << cp1251 << start << end;
    QTest::newRow("Cyrillic markers, koi8-r")
        << encoded(cyrillicMarkers, "KOI8-R") << koi8 << start << end;
    QTest::newRow("Cyrillic markers on a latin-1 page")
        << QByteArray("a ссылка«/1.jpg»") << QByteArray("text/html; charset=iso-8859-1") << start
        << end;
    QTest::newRow("markers of every script")
        << QStringLiteral("写真«/写真/1.jpg»😀 写真«😀.jpg»").toUtf8() << utf8
        << QStringLiteral("写真«") << QStringLiteral("»");
    QTest::newRow("a NUL ends the text")
        << QByteArray("Url=\"a.jpg\"\nUrl=\"b.jpg\"\0Url=\"c.jpg\"\nUrl=\"d.jpg\"", 46) << utf8 << s
        << e;
    QTest::newRow("line ends inside candidates")
        << QByteArray("Url=\"a\r.jpg\" Url=\"b.jpg\"\rUrl=\"c\n.jpg\"\nUrl=\"d.jpg\"") << utf8 << s
        << e;
    // A page of LF line ends alone: a line end between the markers ends the
    // candidate's line, whatever end marker follows on a later line.
    QTest::newRow("line feeds inside candidates")
        << QByteArray("Url=\"a\n.jpg\"\nUrl=\"b.jpg\nUrl=\"c.jpg\"\n") << utf8 << s << e;
    // An end marker of two characters ends a candidate only where both
    // stand: its first character alone ends nothing.
    QTest::newRow("an end marker of two characters")
        << QByteArray("<a href=\"x.jpg\" title=\"y\">\n<a href=\"z.jpg\">\n") << utf8
        << QStringLiteral("href=\"") << QStringLiteral("\">");
    QTest::newRow("a byte-order mark is no text")
        << QByteArray("\xEF\xBB\xBFUrl=\"a.jpg\"\n\xEF\xBB\xBFUrl=\"b.jpg\"") << utf8
        << QStringLiteral("\uFEFFUrl=\"") << e;
    QTest::newRow("a byte-order mark wins over the header's charset")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Url=\"/игра.jpg\"").toUtf8() << cp1251 << s
        << e;
    QTest::newRow("a UTF-16 byte-order mark wins over the header's charset")
        << QByteArray("\xFF\xFE") + encoded(QStringLiteral("Url=\"/игра.jpg\""), "UTF-16LE")
        << cp1251 << s << e;
    QTest::newRow("a byte-order mark wins over the meta element")
        << QByteArray("\xFE\xFF") +
               encoded(QStringLiteral("<meta charset=koi8-r>Url=\"/игра.jpg\""), "UTF-16BE")
        << QByteArray("text/html") << s << e;
    QTest::newRow("a byte-order mark in windows-1251 is text after the first bytes")
        << QByteArray("Url=\"\xEF\xBB\xBF.jpg\"") << cp1251 << s << e;
    QTest::newRow("a body shorter than a byte-order mark")
        << QByteArray("\xEF\xBB") << cp1251 << s << e;
    QTest::newRow("a link that starts with a byte-order mark") << QByteArray("Url=\"\xEF\xBB\xBF"
                                                                             "a.jpg\"")
                                                               << utf8 << s << e;
    // A wrong sequence cut off at a piece's end loses no byte after it.
    QTest::newRow("a wrong byte before a marker of its own")
        << QByteArray("\xC2Url=\"a.jpg\"") << utf8 << QStringLiteral("\uFFFDUrl=\"") << e;
    QTest::newRow("a wrong byte before a marker of its own, after the first bytes")
        << QByteArray("<p>\xC2Url=\"a.jpg\"") << utf8 << QStringLiteral("\uFFFDUrl=\"") << e;
    QTest::newRow("gb18030, a wrong sequence")
        << QByteArray("<\x84"
                      "3.jpg>")
        << QByteArray("text/html; charset=gb18030") << QStringLiteral("<") << QStringLiteral(">");
    QTest::newRow("wrong utf-8 bytes")
        << QByteArray("Url=\"a\xE2\x82.jpg\" \xC0Url=\"b\xF0\x80.jpg\"\n\xFF\xFEUrl=\"c.jpg\"\n"
                      "Url=\"\xED\xA0\x80.jpg\"\nUrl=\"d.jpg\"\xE2\x82")
        << utf8 << s << e;
    // Wrong bytes among characters of two bytes, at every place of sixteen
    // and of 32.
    QByteArray twoByteLines;
    const QByteArray wrong[] = {"\xD0",         "\x80",        "\xD0\xD0\xB6",
                                "\xC1\xBF",     "\xE2\x82",    "\xF0\x9F\x98\x80",
                                "\xE2\x80\x94", "\xD0\xB6\xBF"};
    for (int at = 0; at < 64; ++at) {
        twoByteLines += "Url=\"/" + QByteArray(at % 7, 'x') + QStringLiteral("жёлтый").toUtf8() +
                        wrong[at % 8] + QStringLiteral("лист.jpg\" ё").toUtf8().repeated(at % 3) +
                        wrong[(at + 3) % 8] + "\"\n";
    }
    QTest::newRow("wrong bytes among characters of two bytes") << twoByteLines << utf8 << s << e;
    // Each wrong byte is a character of its own: two bytes that would start
    // a character are two characters here, too many for a link.
    QTest::newRow("a link long in wrong bytes")
        << "Url=\"" + QByteArray("\xE2\x82").repeated(5000) + ".jpg\"" << utf8 << s << e;
    // Read as valid, these would be a link of 4 characters, or of 10004.
    QTest::newRow("a link long in lone following bytes")
        << "Url=\"" + QByteArray(9000, '\x80') + ".jpg\"" << utf8 << s << e;
    // Each lone following byte among characters of two bytes is a
    // character too: 8196 characters, or 4100 if they were skipped; ASCII
    // follows, so that no check of the bytes near the end sees them.
    QTest::newRow("a link long in lone following bytes among two-byte characters")
        << "Url=\"" + (QStringLiteral("ж").toUtf8() + '\x80').repeated(4096) + ".jpg\"" +
               QByteArray(64, ' ')
        << utf8 << s << e;
    QTest::newRow("a link long in bytes that start no character")
        << "Url=\"" + QByteArray(5000, '\xF8') + ".jpg\"" << utf8 << s << e;
    QTest::newRow("a character cut off at the end")
        << QByteArray("Url=\"a.jpg\" \xD0") << utf8 << s << e;
    QTest::newRow("a replacement character in the marker")
        << QByteArray("\xFFUrl=\"a.jpg\" \xEF\xBF\xBDUrl=\"b.jpg\"") << utf8
        << QStringLiteral("\uFFFDUrl=\"") << e;
    QTest::newRow("windows-1251 byte without a letter")
        << QByteArray("Url=\"\x98.jpg\" \x98Url=\"b.jpg\"") << cp1251
        << QStringLiteral("\u0098Url=\"") << e;
    QTest::newRow("utf-16 is decoded as it comes")
        << encoded(gallery, "UTF-16LE") << QByteArray("text/html; charset=utf-16le") << s << e;
    QTest::newRow("one long line")
        << QByteArray("x").repeated(20'000) + gallery.toUtf8().replace('\n', ' ') << utf8 << s << e;
    QTest::newRow("empty body") << QByteArray() << utf8 << s << e;
    // Bytes are compared 64 at a time: markers at every place of a block
    // and across its end, on lines of their own and on one line.
    QByteArray blockEdges;
    for (int at = 0; at < 140; ++at)
        blockEdges += QByteArray(at, 'x') + "Url=\"/" + QByteArray(at % 9, 'y') + ".jpg\"\n";
    QTest::newRow("markers at every place of a block") << blockEdges << utf8 << s << e;
    QTest::newRow("markers at every place of a block, one line")
        << QByteArray(blockEdges).replace('\n', ' ') << utf8 << s << e;
    QTest::newRow("a line end at every place of a block")
        << QByteArray(blockEdges).replace(".jpg", "\n.jpg") << utf8 << s << e;
    QTest::newRow("a lone CR at every place of a block")
        << QByteArray(blockEdges).replace(".jpg", "\r.jpg") << utf8 << s << e;
    // An end marker of two bytes whose first byte also stands alone, and a
    // start marker longer than a word, at every place of a block, across
    // its end and at the stretch's end.
    QTest::newRow("an end marker of two bytes at every place of a block")
        << QByteArray(blockEdges).replace(".jpg\"", ".jpg\"a.jpg\">") << utf8 << s
        << QStringLiteral("\">");
    QTest::newRow("a start marker longer than a word at every place of a block")
        << QByteArray(blockEdges).replace("Url=", "<img Url=") << utf8
        << QStringLiteral("<img Url=\"") << e;
    // A NUL at every place of a block ends the text there: neither a start
    // marker nor an end marker after it in its block counts.
    for (int at = 0; at < 64; ++at) {
        const QByteArray before = "Url=\"a.jpg\"" + QByteArray(64 - 12, ' ') + "\n";
        const QByteArray candidate =
            at >= 6 ? "Url=\"c" + QByteArray(at - 6, 'x') : QByteArray(at, 'x');
        QTest::addRow("a NUL at place %d of a block", at)
            << before + candidate + '\0' + ".jpg\" Url=\"b.jpg\"\nUrl=\"d.jpg\"\n"
            << utf8 << s << e;
    }
    // A link's characters are counted only when bytes beyond ASCII stand
    // in it: links of as many characters as a link may have, or one more,
    // with such bytes in their first block of 64 alone or in their last
    // (the lines start where blocks start). Counted as bytes, both are lost.
    const QByteArray threeLetters = QStringLiteral("жжж").toUtf8();
    const struct {
        const char* name;
        QByteArray first;
        QByteArray last;
    } beyondAscii[] = {{"in its first block alone", threeLetters, {}},
                       {"in its last block alone", {}, threeLetters}};
    for (const auto& [name, first, last] : beyondAscii) {
        QByteArray lines;
        for (const qsizetype length : {links::kMaxLinkLength, links::kMaxLinkLength + 1}) {
            const QByteArray link = first + QByteArray(length - 7, 'x') + last + ".jpg";
            QByteArray line = QByteArray(24, ' ') + "Url=\"" + link + '"';
            line += QByteArray(63 - line.size() % 64, ' ') + "\n";
            lines += line;
        }
        QTest::addRow("links at the length limit, bytes beyond ASCII %s", name)
            << lines << utf8 << s << e;
    }
    // The extension in every letter case, after each separator, and bytes
    // that are its letters with the high bit set (in windows-1251 the
    // Cyrillic к р е з) or a dot once bit 5 is set (0x0E).
    const QByteArray extensions =
        "Url=\"a.JpG\" Url=\"b.jPeG\" Url=\"c:.jpg\" Url=\"d\\.jpeg\" Url=\"e.jpg:x\" "
        "Url=\"f.jpg\\x\" Url=\"jpg\" Url=\".jpg.\" Url=\"g.\xEA\xF0\xE7\" "
        "Url=\"h.\xEA\xF0\xE5\xE7\" Url=\"i.jp\" Url=\"j.jpgg\" Url=\"k.jpe\" Url=\"l.pg\" "
        "Url=\"m\x0Ejpg\" Url=\"n.JPEG\" Url=\"o.jpeg\"\n";
    QTest::newRow("extensions, utf-8") << extensions << utf8 << s << e;
    QTest::newRow("extensions, windows-1251") << extensions << cp1251 << s << e;

    // Lengths count characters, not bytes: these links are twice as many
    // bytes as characters, one of them longer in bytes than a link may be.
    const QString overlapping =
        QStringLiteral("<<") + QString(5000, u'ж') + QStringLiteral("a.jpg>");
    QTest::newRow("overlapping links as long as the text")
        << (overlapping + QString(5001, u'y')).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("overlapping links one character longer than the text")
        << (overlapping + QString(5000, u'y')).toUtf8() << utf8 << "<"
        << ">";
    // Characters beyond the BMP: four bytes, two code units each.
    const QString overlappingFaces = QStringLiteral("<<") +
                                     QStringLiteral("\U0001F600").repeated(2500) +
                                     QStringLiteral("a.jpg>");
    QTest::newRow("overlapping links beyond the BMP as long as the text")
        << (overlappingFaces + QString(5001, u'y')).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("overlapping links beyond the BMP one character longer than the text")
        << (overlappingFaces + QString(5000, u'y')).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("overlapping links, windows-1251")
        << encoded(overlapping + QString(5000, u'y'), "windows-1251") << cp1251 << "<"
        << ">";
    // The page's length counted 64 bytes at a time: overlapping links as
    // long as the text, or one character longer (longer than a link may
    // be), made of characters cut by the blocks' ends, of characters read
    // one at a time before a block of ASCII, and of a first byte of two at
    // a block's end, then ASCII, which is a character of its own and leaves
    // the ASCII after it whole.
    const struct {
        const char* name;
        QByteArray between;
    } inBlocks[] = {
        {"two-byte characters across blocks", 'x' + QStringLiteral("ж").toUtf8().repeated(5000)},
        {"three-byte characters before ASCII",
         (QByteArray(62, 'x') + QStringLiteral("€").toUtf8()).repeated(80)},
        {"four-byte characters before ASCII",
         (QByteArray(63, 'x') + QStringLiteral("😀").toUtf8()).repeated(80)},
        {"a first byte of two at a block's end",
         (QByteArray(61, 'x') + "\xD0" + QByteArray(66, 'x')).repeated(40)},
    };
    for (const auto& [name, between] : inBlocks) {
        const qsizetype betweenLength = QString::fromUtf8(between).size();
        const QByteArray overlappingLinks = "<<" + between + "a.jpg>";
        QTest::addRow("overlapping links as long as the text, %s", name)
            << overlappingLinks + QByteArray(betweenLength + 1, 'y') << utf8 << "<"
            << ">";
        QTest::addRow("overlapping links one character longer than the text, %s", name)
            << overlappingLinks + QByteArray(betweenLength, 'y') << utf8 << "<"
            << ">";
    }
    // A character beyond the BMP is two characters of the text, in the links
    // and in the page's length alike.
    const QString emoji = QStringLiteral("😀");
    const QString overlappingEmoji =
        QStringLiteral("<<") + emoji.repeated(2500) + QStringLiteral("a.jpg>");
    QTest::newRow("overlapping links of emoji as long as the text")
        << (overlappingEmoji + QString(5001, u'y')).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("overlapping links of emoji one character longer than the text")
        << (overlappingEmoji + QString(5000, u'y')).toUtf8() << utf8 << "<"
        << ">";
    // Links in the first lines that total more than those lines, and a page
    // long enough to hold them, or too short.
    const QString crowded = QString(300, u'<') + QStringLiteral("a.jpg>\n");
    const QString filler = QStringLiteral("ы").repeated(60) + QStringLiteral("\n");
    QTest::newRow("crowded first line, long page")
        << (crowded + filler.repeated(1000)).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("crowded first line, short page")
        << (crowded + filler.repeated(100)).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("crowded first line, short page, windows-1251")
        << encoded(crowded + filler.repeated(200), "windows-1251") << cp1251 << "<"
        << ">";
    // The links total 46 650 characters; lines of emoji, twice as many
    // characters as emoji, make the page long enough, or too short.
    const QString emojiLine = emoji.repeated(30) + QStringLiteral("\n");
    QTest::newRow("crowded first line, a page of emoji long enough")
        << (crowded + emojiLine.repeated(800)).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("crowded first line, a page of emoji too short")
        << (crowded + emojiLine.repeated(400)).toUtf8() << utf8 << "<"
        << ">";
    QTest::newRow("crowded lines with a NUL")
        << (filler.repeated(10) + crowded + QChar(0) + filler.repeated(1000)).toUtf8() << utf8
        << "<"
        << ">";
}

void TestLinkExtraction::bytesGiveTheLinksTheTextGives()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, start);
    QFETCH(QString, end);
    bool textCut = false;
    const QStringList expected = linksOfText(body, contentType, start, end, &textCut);
    // The body as it arrives: in pieces of a byte, a few, many, or at once,
    // or of uneven sizes taken in turn, which cut sequences anywhere.
    const QList<QList<qsizetype>> cuts = {{1},     {3},      {64}, {4096}, {qsizetype(1) << 30},
                                          {1, 11}, {3, 1, 4}};
    for (const QList<qsizetype>& pieces : cuts) {
        // A compressed or chunked reply's length is unknown.
        const qint64 length = pieces.size() > 1 ? -1 : body.size();
        links::PageScanner scanner(start, end);
        scanner.begin(contentType, length);
        takeInPieces(scanner, body, pieces);
        bool cut = !textCut;
        QCOMPARE(textsOfBlock(scanner.finish(&cut)), expected);
        QCOMPARE(cut, textCut);
        // The same on a thread of its own: from the body's start where its
        // length is known, from its first piece on where it is not.
        links::PipelinedScanner pipelined(start, end, 0);
        pipelined.begin(contentType, length);
        takeInPieces(pipelined, body, pieces);
        cut = !textCut;
        QCOMPARE(textsOfBlock(pipelined.finish(&cut)), expected);
        QCOMPARE(cut, textCut);
    }
}

// Scanned as bytes, a page of links leaves its links alone, as UTF-8.
void TestLinkExtraction::byteScanKeepsNoPage()
{
    QByteArray page;
    for (int i = 0; i < 1000; ++i)
        page += "<div class=\"cell\"><img Url=\"/gallery/photo" + QByteArray::number(i) +
                ".jpg\" alt=\"\"></div>\n";
    links::PageScanner scanner(QStringLiteral("Url=\""), QStringLiteral("\""));
    scanner.begin("text/html; charset=utf-8", page.size());
    scanner.take(page);
    const links::LinkBlock found = scanner.finish();
    QCOMPARE(found.size(), 1000);
    QVERIFY(found.utf8);
    QVERIFY(found.text.isEmpty());
    QCOMPARE(found.bytes.size(), found.ends.last());
    QVERIFY(found.bytes.size() < page.size() / 2);
    QCOMPARE(found.link(999), QStringLiteral("/gallery/photo999.jpg"));
}

// A UTF-8 page with a byte-order mark, served as windows-1251 (a common
// hosting default), gives its Cyrillic links as written.
void TestLinkExtraction::byteOrderMarkWinsOverTheHeader()
{
    const QByteArray page =
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("<i Url=\"/игра.jpg\">\n").toUtf8();
    links::PageScanner scanner(QStringLiteral("Url=\""), QStringLiteral("\""));
    scanner.begin("text/html; charset=windows-1251", page.size());
    scanner.take(page);
    QCOMPARE(textsOfBlock(scanner.finish()), QStringList{QStringLiteral("/игра.jpg")});
}

// The links of a page whose length is unknown outgrow the room they start
// in, and all of them are kept.
void TestLinkExtraction::manyLinksOfAPageOfUnknownLength()
{
    QByteArray page;
    for (int i = 0; i < 100'000; ++i)
        page += "<img Url=\"/gallery/photo" + QByteArray::number(i) + ".jpg\">\n";
    const auto check = [](const links::LinkBlock& found) {
        QCOMPARE(found.size(), 100'000);
        QCOMPARE(found.link(0), QStringLiteral("/gallery/photo0.jpg"));
        QCOMPARE(found.link(99'999), QStringLiteral("/gallery/photo99999.jpg"));
    };
    for (const qint64 length : {qint64(-1), qint64(page.size())}) {
        links::PageScanner scanner(QStringLiteral("Url=\""), QStringLiteral("\""));
        scanner.begin("text/html; charset=utf-8", length);
        takeInPieces(scanner, page, {16384});
        check(scanner.finish());
        // Batch after batch on the scanner's thread, the receiver held back
        // while too much waits; a page of unknown length goes there midway.
        links::PipelinedScanner pipelined(QStringLiteral("Url=\""), QStringLiteral("\""));
        pipelined.begin("text/html; charset=utf-8", length);
        takeInPieces(pipelined, page, {16384});
        check(pipelined.finish());
    }
}

// A redirect's body and then the page's, on the scanner's thread: only the
// page's links count. A scanner destroyed before its body ends (a fetch that
// failed or was cancelled) stops its thread.
void TestLinkExtraction::pipelinedScannerTakesBodyAfterBody()
{
    const QByteArray type = "text/html; charset=utf-8";
    QByteArray page;
    for (int i = 0; i < 50'000; ++i)
        page += "<img Url=\"/p" + QByteArray::number(i) + ".jpg\">\n";
    links::PipelinedScanner scanner(QStringLiteral("Url=\""), QStringLiteral("\""), 0);
    scanner.begin(type, -1);
    scanner.take("<a Url=\"/moved.jpg\">\n<b Url=\"/cut");
    scanner.begin(type, page.size());
    takeInPieces(scanner, page, {5000});
    const links::LinkBlock found = scanner.finish();
    QCOMPARE(found.size(), 50'000);
    QCOMPARE(found.link(0), QStringLiteral("/p0.jpg"));
    // The same scanner takes the next page.
    scanner.begin(type, -1);
    scanner.take("<a Url=\"/next.jpg\">\n");
    QCOMPARE(textsOfBlock(scanner.finish()), QStringList{QStringLiteral("/next.jpg")});

    links::PipelinedScanner dropped(QStringLiteral("Url=\""), QStringLiteral("\""), 0);
    dropped.begin(type, page.size());
    takeInPieces(dropped, QByteArrayView(page).first(page.size() / 2), {16384});
}

QTEST_APPLESS_MAIN(TestLinkExtraction)
#include "tst_linkextraction.moc"

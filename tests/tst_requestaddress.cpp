/*
 * Checks address::forRequest, which turns an address as a user typed it into the bytes a request
 * is sent with. Each row pairs typed text with the exact bytes expected, and forRequest runs once
 * per row. The rows fix trimming, percent-encoding of blanks, quotes and non-ASCII characters,
 * dropping the fragment and the user part, backslashes in http and https addresses, and hosts in
 * ASCII form.
 */
#include "RequestAddress.h"

#include <QtTest>

class TestRequestAddress : public QObject
{
    Q_OBJECT
private slots:
    void forRequest_data();
    void forRequest();
};

void TestRequestAddress::forRequest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    // An address with nothing to encode passes through byte for byte.
    QTest::newRow("plain") << "http://portal.example/foto/1.jpg"
                           << QByteArray("http://portal.example/foto/1.jpg");
    QTest::newRow("blank in the path") << "http://p.example/foto/my photo.jpg"
                                       << QByteArray("http://p.example/foto/my%20photo.jpg");
    // Non-ASCII characters become %XX of their UTF-8 bytes, while a '%' already present stays as
    // it is, even before "zz", which is no hex pair.
    QTest::newRow("Cyrillic path and query, %XX kept")
        << "http://p.example/фото/1.jpg?q=я&x=%41%zz"
        << QByteArray("http://p.example/%D1%84%D0%BE%D1%82%D0%BE/1.jpg?q=%D1%8F&x=%41%zz");
    QTest::newRow("quotes, angle brackets, braces")
        << "http://p.example/a\"<b>{c}`.jpg"
        << QByteArray("http://p.example/a%22%3Cb%3E%7Bc%7D%60.jpg");
    QTest::newRow("blanks around dropped, tabs and line breaks removed")
        << " \thttp://p.example/a\r\nb.jpg \n"
        << QByteArray("http://p.example/ab.jpg");
    QTest::newRow("fragment left off")
        << "http://p.example/a.jpg#top" << QByteArray("http://p.example/a.jpg");
    // The backslash in the path turns into '/', but the one in the query becomes %5C.
    QTest::newRow("backslash read as slash")
        << "http://p.example/p.big\\6.jpg?a\\b" << QByteArray("http://p.example/p.big/6.jpg?a%5Cb");
    QTest::newRow("Cyrillic host in ASCII form, port kept")
        << "http://фото.пример:8080/a.jpg"
        << QByteArray("http://xn--n1aalg.xn--e1afmkfd:8080/a.jpg");
    // With no scheme the text is still encoded, so the blank becomes %20.
    QTest::newRow("no scheme") << "localhost:8080/my page"
                               << QByteArray("localhost:8080/my%20page");
    // An existing %20 is kept as it is, not encoded again into %2520.
    QTest::newRow("encoded twice is encoded once")
        << "http://p.example/my%20photo.jpg" << QByteArray("http://p.example/my%20photo.jpg");
    // Only the user part before the host goes; the '@' in the path and the query stays.
    QTest::newRow("user and password left off") << "http://user:pw@p.example:81/a@b.jpg?u=x@y"
                                                << QByteArray("http://p.example:81/a@b.jpg?u=x@y");
    QTest::newRow("user of a Cyrillic host left off")
        << "http://я@фото.пример/a.jpg" << QByteArray("http://xn--n1aalg.xn--e1afmkfd/a.jpg");
    // Everything up to the last '@' is the user's: a password may hold '@'.
    QTest::newRow("'@' in the password")
        << "http://u:p@ss@p.example/a.jpg" << QByteArray("http://p.example/a.jpg");
    QTest::newRow("control characters and DEL inside, tilde kept")
        << "http://p.example/a\x01"
           "b\x1F\x7F~!'.jpg"
        << QByteArray("http://p.example/a%01b%1F%7F~!'.jpg");
    QTest::newRow("fragment from the first '#', also in the query")
        << "http://p.example/a.jpg?q=1#x#y" << QByteArray("http://p.example/a.jpg?q=1");
    QTest::newRow("'#' right after the host")
        << "http://p.example#a/b" << QByteArray("http://p.example");
    QTest::newRow("capital scheme, backslash before the path")
        << "HTTPS://p.example\\a\\b.jpg" << QByteArray("HTTPS://p.example/a/b.jpg");
    // Only http and https, in any case, read a backslash as a slash; ftp gets %5C.
    QTest::newRow("another scheme keeps its backslash")
        << "ftp://p.example/a\\b" << QByteArray("ftp://p.example/a%5Cb");
    // With no path after the host, the '@' in the query is not taken for a user part.
    QTest::newRow("'@' in a query right after the host")
        << "http://p.example?u=x@y" << QByteArray("http://p.example?u=x@y");
    // Line breaks are removed inside the host too, so its two halves join.
    QTest::newRow("line break in the host")
        << "http://p.exa\r\nmple/a.jpg" << QByteArray("http://p.example/a.jpg");
    // Nothing but blanks gives an empty QByteArray.
    QTest::newRow("only blanks") << "           " << QByteArray();
}

void TestRequestAddress::forRequest()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QCOMPARE(address::forRequest(typed), sent);
}

QTEST_APPLESS_MAIN(TestRequestAddress)
#include "tst_requestaddress.moc"

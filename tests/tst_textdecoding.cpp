/*
 * Checks three text helpers: text::decodeBody, which turns a response body into text using its
 * Content-Type header, a byte-order mark or a meta element; text::decodeTextFile, which decodes a
 * file's bytes; and text::withCrLfLines, which ends every line with CR LF. Each test takes its
 * rows from the matching _data method and compares the helper's result with the expected text.
 * Most bodies are one Russian phrase encoded in some charset, so any row fails when the wrong
 * charset is chosen.
 */
#include "TextDecoding.h"

#include <QStringEncoder>
#include <QtTest>

class TestTextDecoding : public QObject
{
    Q_OBJECT
private slots:
    void decodeBody_data();
    void decodeBody();
    void decodeTextFile_data();
    void decodeTextFile();
    void withCrLfLines_data();
    void withCrLfLines();
};

namespace
{
const QString kRussian = QStringLiteral("Фотогалерея: осень");

// Gives the bytes a page in the named charset would hold, for the rows to decode back.
QByteArray encoded(const char* charset, const QString& text)
{
    QStringEncoder encoder(charset);
    return encoder(text);
}
} // namespace

void TestTextDecoding::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");

    QTest::newRow("windows-1251 in header")
        << encoded("windows-1251", kRussian) << QByteArray("text/html; charset=windows-1251")
        << kRussian;
    QTest::newRow("quoted, capitalised header charset")
        << encoded("KOI8-R", kRussian) << QByteArray("text/html; Charset=\"KOI8-R\"") << kRussian;
    const QByteArray koiPage = "<html><head><meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=koi8-r\"></head>" +
                               encoded("koi8-r", kRussian);
    // The markup is ASCII, so the bytes before the phrase read as Latin-1; koi8-r has one byte per
    // character, so the phrase's 18 characters are its last 18 bytes.
    QTest::newRow("koi8-r in meta")
        << koiPage << QByteArray("text/html")
        << QString::fromLatin1(koiPage.first(koiPage.size() - kRussian.size())) + kRussian;
    // The attribute written in capitals is still read as utf-8.
    const QByteArray utfPage = "<META CHARSET=utf-8>" + kRussian.toUtf8();
    QTest::newRow("html5 meta charset")
        << utfPage << QByteArray() << QStringLiteral("<META CHARSET=utf-8>") + kRussian;
    // Every spelling a browser reads: single quotes, blanks and tabs around
    // the '=', the word "charset" inside another name before the attribute.
    for (const char* meta :
         {"<meta charset='windows-1251'>", "<meta content=\"text/html; charset =\t'cp1251'\">",
          "<meta name=charset-x charset=windows-1251>"}) {
        QTest::newRow(meta) << QByteArray(meta) + encoded("windows-1251", kRussian) << QByteArray()
                            << QString::fromLatin1(meta) + kRussian;
    }
    QTest::newRow("single-quoted header charset")
        << encoded("windows-1251", kRussian) << QByteArray("text/html;charset='windows-1251'")
        << kRussian;
    // The body is windows-1251 and decodes as such even though its meta names utf-8.
    QTest::newRow("header wins over meta")
        << QByteArray("<meta charset=utf-8>") + encoded("windows-1251", kRussian)
        << QByteArray("text/html; charset=windows-1251")
        << QStringLiteral("<meta charset=utf-8>") + kRussian;
    // A byte-order mark wins over the header and the meta element, and is no
    // text.
    QTest::newRow("UTF-8 byte-order mark, windows-1251 in header")
        << QByteArray("\xEF\xBB\xBF") + kRussian.toUtf8()
        << QByteArray("text/html; charset=windows-1251") << kRussian;
    // The mark decides, not the meta's koi8-r, and the two mark bytes are left out of the text.
    QTest::newRow("UTF-16LE byte-order mark, meta koi8-r")
        << QByteArray("\xFF\xFE") + encoded("UTF-16LE", QStringLiteral("<meta charset=koi8-r>"))
        << QByteArray("text/html") << QStringLiteral("<meta charset=koi8-r>");
    QTest::newRow("UTF-16BE byte-order mark, utf-8 in header")
        << QByteArray("\xFE\xFF") + encoded("UTF-16BE", kRussian)
        << QByteArray("text/html; charset=utf-8") << kRussian;
    // 500 meta elements without a charset, 6500 bytes, come before the one naming koi8-r, and the
    // charset must still be found.
    const QByteArray laterMeta = QByteArray("<meta name=x>").repeated(500) +
                                 "<meta charset=koi8-r>" + encoded("koi8-r", kRussian);
    QTest::newRow("charset in a later meta")
        << laterMeta << QByteArray()
        << QString::fromLatin1(laterMeta.first(laterMeta.size() - kRussian.size())) + kRussian;
    // "charset=" in plain text is ignored, so byte C0 becomes U+00C0, one character per byte.
    QTest::newRow("charset outside any meta counts not")
        << QByteArray("<meta name=x><p>charset=koi8-r \xC0") << QByteArray()
        << QStringLiteral("<meta name=x><p>charset=koi8-r \u00C0");
    // A meta never closed by '>' gives no charset; the all-ASCII text comes back unchanged.
    QTest::newRow("unclosed meta at the end")
        << QByteArray("<meta><meta charset=utf-8") << QByteArray()
        << QStringLiteral("<meta><meta charset=utf-8");
    QTest::newRow("no charset: one character per byte")
        << QByteArray("a\xE9\xFF") << QByteArray("text/html") << QStringLiteral("a\u00E9\u00FF");
    QTest::newRow("unknown charset: one character per byte")
        << QByteArray("\xC0") << QByteArray("text/html; charset=no-such-set")
        << QStringLiteral("\u00C0");
    const QByteArray cp1251Page =
        "<meta charset=\"windows-1251\">" + encoded("windows-1251", kRussian);
    // An unknown header charset is passed over, and the meta's windows-1251 decides.
    QTest::newRow("unknown header charset: the page's own decides")
        << cp1251Page << QByteArray("text/html; charset=x-nothing")
        << QStringLiteral("<meta charset=\"windows-1251\">") + kRussian;
}

void TestTextDecoding::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(text::decodeBody(body, contentType), text);
}

void TestTextDecoding::decodeTextFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // A byte-order mark picks UTF-8 or UTF-16 and is dropped; without one, valid UTF-8 is read as
    // UTF-8, and anything else as windows-1251.
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + kRussian.toUtf8() << kRussian;
    QTest::newRow("utf-8 without mark") << kRussian.toUtf8() << kRussian;
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE") + encoded("UTF-16LE", kRussian)
                               << kRussian;
    QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF") + encoded("UTF-16BE", kRussian)
                               << kRussian;
    QTest::newRow("not utf-8: windows-1251") << encoded("windows-1251", kRussian) << kRussian;
    // A lone DF opens a two-byte UTF-8 sequence that never ends, so the file is read as
    // windows-1251, where DF is "Я".
    QTest::newRow("cut utf-8 sequence at the end: windows-1251") << QByteArray("\xDF") << "Я";
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTextDecoding::decodeTextFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(text::decodeTextFile(bytes), text);
}

void TestTextDecoding::withCrLfLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines");
    QTest::newRow("lone lf") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
    // A lone CR counts as a break, and a last line without one gets CR LF added.
    QTest::newRow("no final break") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb\r\n");
    // An empty line stays, and no extra break follows a text that already ends with one.
    QTest::newRow("empty last line kept")
        << QStringLiteral("a\r\n\r\n") << QStringLiteral("a\r\n\r\n");
    QTest::newRow("a, lf") << QStringLiteral("a\n") << QStringLiteral("a\r\n");
    // Empty text stays empty, with no break added.
    QTest::newRow("empty") << QString() << QString();
}

void TestTextDecoding::withCrLfLines()
{
    QFETCH(QString, text);
    QFETCH(QString, lines);
    QCOMPARE(text::withCrLfLines(text), lines);
}

QTEST_APPLESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"

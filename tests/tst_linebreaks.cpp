/*
 * Checks that linebreaks::splitLines breaks text at CR LF, at a lone CR and at a lone LF, counting
 * CR LF as one break. Each table row feeds the one test, which copies the returned views into
 * strings and compares them with the expected lines.
 */
#include "LineBreaks.h"

#include <QtTest>

class TestLineBreaks : public QObject
{
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
};

void TestLineBreaks::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("crlf is one break")
        << QStringLiteral("a\r\nb\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // LF then CR is two breaks, not one pair, so an empty line stands between a and b.
    QTest::newRow("lf cr is two breaks")
        << QStringLiteral("a\n\rb")
        << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
    QTest::newRow("lone cr and lf")
        << QStringLiteral("a\rb\nc")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // A final break closes the line before it and opens none, so "a\r\n\r\n" gives "a" and one
    // empty line.
    QTest::newRow("empty last line kept")
        << QStringLiteral("a\r\n\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("")};
}

void TestLineBreaks::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList got;
    for (QStringView line : linebreaks::splitLines(text))
        got.append(line.toString());
    QCOMPARE(got, lines);
}

QTEST_APPLESS_MAIN(TestLineBreaks)
#include "tst_linebreaks.moc"

/*
 * Data-driven QtTest checks for profile::readString, which looks up a key inside the "param"
 * section of INI text held in a string. Each row supplies the text and key, and the slot compares
 * the result with the expected value, using "fallback" as the default. The rows cover file layout,
 * matching, quoting, comments and the length cap.
 */
#include "ProfileString.h"

#include <QtTest>

class TestProfileString : public QObject
{
    Q_OBJECT
private slots:
    void readString_data();
    void readString();
};

void TestProfileString::readString_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QString& ini, const QString& key,
                        const QString& expected) { QTest::newRow(name) << ini << key << expected; };
    // The CRLF line ends must parse. `Url="` keeps its lone trailing quote because quotes are
    // stripped only as a matching pair.
    const QString defaults = QStringLiteral("[param]\r\nstart=Url=\"\r\nend=\"\r\n");
    row("defaults file, start", defaults, QStringLiteral("start"), QStringLiteral("Url=\""));
    row("defaults file, end", defaults, QStringLiteral("end"), QStringLiteral("\""));
    // Empty text or a missing section or key gives the fallback.
    row("no file", QString(), QStringLiteral("start"), QStringLiteral("fallback"));
    row("other section only", QStringLiteral("[other]\nstart=x\n"), QStringLiteral("start"),
        QStringLiteral("fallback"));
    row("key absent", QStringLiteral("[param]\nstart=src=\"\n"), QStringLiteral("end"),
        QStringLiteral("fallback"));
    row("start only", QStringLiteral("[param]\nstart=src=\"\n"), QStringLiteral("start"),
        QStringLiteral("src=\""));
    // A present but empty value returns "", not the fallback.
    row("empty value stays empty", QStringLiteral("[param]\nstart=\n"), QStringLiteral("start"),
        QStringLiteral(""));
    // Section and key names match regardless of letter case.
    row("capital names", QStringLiteral("[PARAM]\nSTART=abc\n"), QStringLiteral("start"),
        QStringLiteral("abc"));
    row("double quotes stripped", QStringLiteral("[param]\nstart=\"a b\"\n"),
        QStringLiteral("start"), QStringLiteral("a b"));
    row("single quotes stripped", QStringLiteral("[param]\nstart='x'\n"), QStringLiteral("start"),
        QStringLiteral("x"));
    row("mixed quotes kept", QStringLiteral("[param]\nstart=\"x'\n"), QStringLiteral("start"),
        QStringLiteral("\"x'"));
    row("lone single quote kept", QStringLiteral("[param]\nstart='\n"), QStringLiteral("start"),
        QStringLiteral("'"));
    row("pair of quotes gives empty", QStringLiteral("[param]\nstart=\"\"\n"),
        QStringLiteral("start"), QStringLiteral(""));
    row("blanks around trimmed", QStringLiteral("  [ param ]\n start = v \n"),
        QStringLiteral("start"), QStringLiteral("v"));
    // Only the first [param] section is searched, so a key found only in a later duplicate section
    // gives the fallback.
    row("first section counts", QStringLiteral("[param]\nend=x\n[param]\nstart=late\n"),
        QStringLiteral("start"), QStringLiteral("fallback"));
    row("first key counts", QStringLiteral("[param]\nstart=a\nstart=b\n"), QStringLiteral("start"),
        QStringLiteral("a"));
    // Lines starting with ';' are skipped as comments.
    row("comment skipped", QStringLiteral("[param]\n;start=c\nstart=d\n"), QStringLiteral("start"),
        QStringLiteral("d"));
    // The line splits at the first '=', so the value may hold more.
    row("equals in value", QStringLiteral("[param]\nstart=a=b\n"), QStringLiteral("start"),
        QStringLiteral("a=b"));
    // A NUL character ends the value early.
    row("a NUL ends the value",
        QStringLiteral("[param]\nstart=ab") + QChar(0) + QStringLiteral("cd\n"),
        QStringLiteral("start"), QStringLiteral("ab"));
    row("3000 characters cut to 2047", QStringLiteral("[param]\nstart=") + QString(3000, u'z'),
        QStringLiteral("start"), QString(2047, u'z'));
    // Trimming and quote stripping come before the 2047 cap. The quoted 2049 characters lose their
    // quotes to leave 2047 'z'. Cutting first would have kept the opening quote.
    row("quotes stripped before the cut",
        QStringLiteral("[param]\nstart=\"") + QString(2047, u'z') + QStringLiteral("\" \n"),
        QStringLiteral("start"), QString(2047, u'z'));
}

void TestProfileString::readString()
{
    QFETCH(QString, ini);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(profile::readString(ini, u"param", key, QStringLiteral("fallback")), expected);
}

QTEST_APPLESS_MAIN(TestProfileString)
#include "tst_profilestring.moc"

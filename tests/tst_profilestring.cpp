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
    const QString defaults = QStringLiteral("[param]\r\nstart=Url=\"\r\nend=\"\r\n");
    row("defaults file, start", defaults, "start", "Url=\"");
    row("defaults file, end", defaults, "end", "\"");
    row("no file", QString(), "start", "fallback");
    row("other section only", QStringLiteral("[other]\nstart=x\n"), "start", "fallback");
    row("key absent", QStringLiteral("[param]\nstart=src=\"\n"), "end", "fallback");
    row("start only", QStringLiteral("[param]\nstart=src=\"\n"), "start", "src=\"");
    row("empty value stays empty", QStringLiteral("[param]\nstart=\n"), "start", "");
    row("capital names", QStringLiteral("[PARAM]\nSTART=abc\n"), "start", "abc");
    row("double quotes stripped", QStringLiteral("[param]\nstart=\"a b\"\n"), "start", "a b");
    row("single quotes stripped", QStringLiteral("[param]\nstart='x'\n"), "start", "x");
    row("mixed quotes kept", QStringLiteral("[param]\nstart=\"x'\n"), "start", "\"x'");
    row("lone single quote kept", QStringLiteral("[param]\nstart='\n"), "start", "'");
    row("pair of quotes gives empty", QStringLiteral("[param]\nstart=\"\"\n"), "start", "");
    row("blanks around trimmed", QStringLiteral("  [ param ]\n start = v \n"), "start", "v");
    row("first section counts", QStringLiteral("[param]\nend=x\n[param]\nstart=late\n"), "start",
        "fallback");
    row("first key counts", QStringLiteral("[param]\nstart=a\nstart=b\n"), "start", "a");
    row("comment skipped", QStringLiteral("[param]\n;start=c\nstart=d\n"), "start", "d");
    row("equals in value", QStringLiteral("[param]\nstart=a=b\n"), "start", "a=b");
    row("a NUL ends the value", QStringLiteral("[param]\nstart=ab") + QChar(0) + "cd\n", "start",
        "ab");
    row("3000 characters cut to 2047", QStringLiteral("[param]\nstart=") + QString(3000, u'z'),
        "start", QString(2047, u'z'));
    row("quotes stripped before the cut",
        QStringLiteral("[param]\nstart=\"") + QString(2047, u'z') + QStringLiteral("\" \n"),
        "start", QString(2047, u'z'));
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

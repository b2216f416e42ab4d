/*
 * Data-driven QtTest checks for the pictures helpers that turn a portal item into a download
 * address, build the numbered file paths of a batch, and form a batch address. Each *_data slot
 * fills a table of named rows, and QtTest then calls the slot of the same name once per row. That
 * slot fetches the columns, makes one call (or, for paths, three calls at positions 0, 1 and 10)
 * and compares the result with the expected column. QTEST_APPLESS_MAIN runs all the slots without
 * creating an application object.
 */
#include "PictureFiles.h"

#include <QtTest>

using pictures::PathRules;
// PathRules has to be a registered metatype, or addColumn<PathRules> and QFETCH cannot carry it
// through the data table.
Q_DECLARE_METATYPE(pictures::PathRules)

class TestPictureFiles : public QObject
{
    Q_OBJECT
private slots:
    void downloadAddress_data();
    void downloadAddress();
    void batchPaths_data();
    void batchPaths();
    void batchAddress_data();
    void batchAddress();
};

void TestPictureFiles::downloadAddress_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("address");
    const QString base = QStringLiteral("http://portal.example");
    QTest::newRow("path on the portal") << "/foto/1.jpg" << base + QStringLiteral("/foto/1.jpg");
    QTest::newRow("scheme in capitals") << "HTTP://X.EXAMPLE/A.JPG"
                                        << "HTTP://X.EXAMPLE/A.JPG";
    QTest::newRow("http:// in the middle") << "/go?to=http://x.example/b.jpg"
                                           << "/go?to=http://x.example/b.jpg";
    QTest::newRow("https is prefixed")
        << "https://x.example/c.jpg" << base + QStringLiteral("https://x.example/c.jpg");
    // An empty item yields the base alone.
    QTest::newRow("empty item") << "" << base;
    // The item is not read further: the fetch forms the request from it.
    QTest::newRow("blank before the scheme") << " http://x.example/a.jpg"
                                             << " http://x.example/a.jpg";
    // Nothing is escaped or percent-encoded: '@', '#', quotes, tabs and non-ASCII letters pass
    // through verbatim behind the base.
    QTest::newRow("'@', '#', quotes, Cyrillic, control characters")
        << "/фото/u@x 'a'\"b\"\t.jpg#top" << base + QStringLiteral("/фото/u@x 'a'\"b\"\t.jpg#top");
    QTest::newRow("password holding '@'") << "http://u:p@ss@x.example/a.jpg"
                                          << "http://u:p@ss@x.example/a.jpg";
}

void TestPictureFiles::downloadAddress()
{
    QFETCH(QString, item);
    QFETCH(QString, address);
    // The base has no trailing slash, so items are expected to bring their own leading '/'.
    QCOMPARE(pictures::downloadAddress(item, QStringLiteral("http://portal.example")), address);
}

// Each row splits the chosen path into parts and takes the extension from the first item under the
// given rules. It expects folder, name, position and extension to be joined, e.g. "C:\Фото\album",
// position 10, ".jpg" gives "C:\Фото\album10.jpg". A name that already ends in ".jpg" keeps it,
// and the run extension is added after the number.
void TestPictureFiles::batchPaths_data()
{
    QTest::addColumn<PathRules>("rules");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("firstItem");
    QTest::addColumn<QStringList>("paths"); // positions 0, 1 and 10

    QTest::newRow("windows, worked example")
        << PathRules::Windows << "C:\\Фото\\album"
        << "/foto/a1.jpg"
        << QStringList{QStringLiteral("C:\\Фото\\album0.jpg"),
                       QStringLiteral("C:\\Фото\\album1.jpg"),
                       QStringLiteral("C:\\Фото\\album10.jpg")};
    QTest::newRow("windows, typed extension stays")
        << PathRules::Windows << "C:\\Фото\\album.jpg"
        << "/foto/a1.jpg"
        << QStringList{QStringLiteral("C:\\Фото\\album.jpg0.jpg"),
                       QStringLiteral("C:\\Фото\\album.jpg1.jpg"),
                       QStringLiteral("C:\\Фото\\album.jpg10.jpg")};
    QTest::newRow("windows, jpeg for the whole run")
        << PathRules::Windows << "C:\\x\\a"
        << "/p/first.jpeg"
        << QStringList{QStringLiteral("C:\\x\\a0.jpeg"), QStringLiteral("C:\\x\\a1.jpeg"),
                       QStringLiteral("C:\\x\\a10.jpeg")};
    QTest::newRow("windows, no dot: no extension")
        << PathRules::Windows << "C:\\x\\album"
        << "/img/photo"
        << QStringList{QStringLiteral("C:\\x\\album0"), QStringLiteral("C:\\x\\album1"),
                       QStringLiteral("C:\\x\\album10")};
    // With a folder "D:\" at the root, the rows expect a second separator after it, giving
    // "D:\\album0.jpg"; "D:album" gains a single one.
    QTest::newRow("windows, drive root")
        << PathRules::Windows << "D:\\album"
        << "a.jpg"
        << QStringList{QStringLiteral("D:\\\\album0.jpg"), QStringLiteral("D:\\\\album1.jpg"),
                       QStringLiteral("D:\\\\album10.jpg")};
    QTest::newRow("windows, drive only")
        << PathRules::Windows << "D:album"
        << "a.jpg"
        << QStringList{QStringLiteral("D:\\album0.jpg"), QStringLiteral("D:\\album1.jpg"),
                       QStringLiteral("D:\\album10.jpg")};
    QTest::newRow("windows, slash is ordinary")
        << PathRules::Windows << "C:\\a/b\\c"
        << "x.jpg"
        << QStringList{QStringLiteral("C:\\a/b\\c0.jpg"), QStringLiteral("C:\\a/b\\c1.jpg"),
                       QStringLiteral("C:\\a/b\\c10.jpg")};
    QTest::newRow("posix, worked example")
        << PathRules::Posix << "/home/user/Фото/album"
        << "/foto/a1.jpg"
        << QStringList{QStringLiteral("/home/user/Фото/album0.jpg"),
                       QStringLiteral("/home/user/Фото/album1.jpg"),
                       QStringLiteral("/home/user/Фото/album10.jpg")};
    // Posix root behaves like the drive root: "/album" yields "//album0.jpg".
    QTest::newRow("posix, root folder")
        << PathRules::Posix << "/album"
        << "/foto/a1.jpg"
        << QStringList{QStringLiteral("//album0.jpg"), QStringLiteral("//album1.jpg"),
                       QStringLiteral("//album10.jpg")};
    // The extension comes only from a dot after the last separator of the item, so a dot in a
    // folder name ("img.d") gives none.
    QTest::newRow("windows, a folder with a dot before the name")
        << PathRules::Windows << "C:\\x\\a"
        << "\\img.d\\photo"
        << QStringList{QStringLiteral("C:\\x\\a0"), QStringLiteral("C:\\x\\a1"),
                       QStringLiteral("C:\\x\\a10")};
    // Under Windows rules '/' is an ordinary character, so everything after the last dot, ".c/d",
    // becomes the extension.
    QTest::newRow("windows, a slash is no separator in the extension either")
        << PathRules::Windows << "C:\\x\\a"
        << "a/b.c/d"
        << QStringList{QStringLiteral("C:\\x\\a0.c/d"), QStringLiteral("C:\\x\\a1.c/d"),
                       QStringLiteral("C:\\x\\a10.c/d")};
    // Where '/' separates folders, the extension never holds one.
    QTest::newRow("posix, a folder with a dot before the name")
        << PathRules::Posix << "/tmp/a"
        << "/img.d/photo"
        << QStringList{QStringLiteral("/tmp/a0"), QStringLiteral("/tmp/a1"),
                       QStringLiteral("/tmp/a10")};
    // The last segment "12345" has no dot, so the dots in the host name give no extension.
    QTest::newRow("posix, a full address without a file name")
        << PathRules::Posix << "/tmp/a"
        << "http://photos.example.com/gallery/12345"
        << QStringList{QStringLiteral("/tmp/a0"), QStringLiteral("/tmp/a1"),
                       QStringLiteral("/tmp/a10")};
    QTest::newRow("posix, backslash and colon are ordinary")
        << PathRules::Posix << "/tmp/a\\b:c"
        << "/foto/a1.jpg"
        << QStringList{QStringLiteral("/tmp/a\\b:c0.jpg"), QStringLiteral("/tmp/a\\b:c1.jpg"),
                       QStringLiteral("/tmp/a\\b:c10.jpg")};
}

void TestPictureFiles::batchPaths()
{
    QFETCH(PathRules, rules);
    QFETCH(QString, chosen);
    QFETCH(QString, firstItem);
    QFETCH(QStringList, paths);
    // The extension is computed once from the first item and reused for every position. Numbers
    // are not padded: position 10 appears as "10".
    const pictures::ChosenPath parts = pictures::splitChosenPath(chosen, rules);
    const QString extension = pictures::runExtension(firstItem, rules);
    QStringList got;
    for (int position : {0, 1, 10})
        got.append(pictures::batchFilePath(parts, position, extension, rules));
    QCOMPARE(got, paths);
}

void TestPictureFiles::batchAddress_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("address");
    const QString base = QStringLiteral("http://portal.example");
    QTest::newRow("path on the portal") << "/foto/1.jpg" << base + QStringLiteral("/foto/1.jpg");
    QTest::newRow("full address") << "http://x.example/a.jpg"
                                  << "http://x.example/a.jpg";
    QTest::newRow("https, capitals") << "HTTPS://X.EXAMPLE/A.JPG"
                                     << "HTTPS://X.EXAMPLE/A.JPG";
    QTest::newRow("http:// in the middle is a path")
        << "/go?to=http://x.example/a.jpg"
        << base + QStringLiteral("/go?to=http://x.example/a.jpg");
    QTest::newRow("blank before the scheme is a path")
        << " http://x.example/a.jpg" << base + QStringLiteral(" http://x.example/a.jpg");
    QTest::newRow("'@', '#', quotes, Cyrillic, control characters")
        << "/фото/u@x 'a'\"b\"\t.jpg#top" << base + QStringLiteral("/фото/u@x 'a'\"b\"\t.jpg#top");
    QTest::newRow("password holding '@'") << "https://u:p@ss@x.example/a.jpg"
                                          << "https://u:p@ss@x.example/a.jpg";
    QTest::newRow("scheme alone") << "http://"
                                  << "http://";
}

void TestPictureFiles::batchAddress()
{
    QFETCH(QString, item);
    QFETCH(QString, address);
    // The same base as above, with no trailing slash.
    QCOMPARE(pictures::batchAddress(item, QStringLiteral("http://portal.example")), address);
}

QTEST_APPLESS_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"

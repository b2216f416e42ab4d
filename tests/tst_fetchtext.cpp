#include "FetchText.h"

#include <QtTest>

// The box after a failed import: the fetch's error line, which the link
// extraction reads, said to the user in plain words.
class TestFetchText : public QObject
{
    Q_OBJECT
private slots:
    void failureForUser_data();
    void failureForUser();
};

void TestFetchText::failureForUser_data()
{
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    const QString page = QStringLiteral("http://gallery.example/album/7");
    const QString notLoaded = QStringLiteral("Страница не загружена: ");
    const QString afterRedirect = QStringLiteral("Страница не загружена после переадресации: ");
    const QString at = QStringLiteral("\nАдрес: ") + page;

    // Refused replies: the status as the server sent it, without protocol.
    QTest::newRow("404") << "Ошибка другого вида, не 302:HTTP/1.1 404 Not Found" << page
                         << notLoaded + QStringLiteral("сервер ответил 404 Not Found.") + at;
    QTest::newRow("301, not followed")
        << "Ошибка другого вида, не 302:HTTP/1.1 301 Moved Permanently" << page
        << notLoaded + QStringLiteral("сервер ответил 301 Moved Permanently.") + at;
    QTest::newRow("HTTP/1.0, no reason phrase")
        << "Ошибка другого вида, не 302:HTTP/1.0 500" << page
        << notLoaded + QStringLiteral("сервер ответил 500.") + at;
    QTest::newRow("reason phrase with a full stop")
        << "Ошибка другого вида, не 302:HTTP/1.1 403 Go away." << page
        << notLoaded + QStringLiteral("сервер ответил 403 Go away.") + at;
    QTest::newRow("a status line that is no HTTP one")
        << "Ошибка другого вида, не 302:ICY 200 OK" << page
        << notLoaded + QStringLiteral("сервер ответил ICY 200 OK.") + at;

    // The one redirect followed, then a refusal or a failure.
    QTest::newRow("302, then 302")
        << "Ошибка при получении нового адреса.HTTP/1.1 302 Found" << page
        << afterRedirect + QStringLiteral("сервер ответил 302 Found.") + at;
    QTest::newRow("302, then no connection")
        << "Ошибка при получении нового адреса.Не удалось соединиться с сервером "
           "(Connection refused)"
        << page
        << afterRedirect +
               QStringLiteral("не удалось соединиться с сервером (Connection refused).") + at;

    // Failures without a reply: the cause, as part of the sentence.
    QTest::newRow("refused connection")
        << "Ошибка: Не удалось соединиться с сервером (Connection refused)" << page
        << notLoaded + QStringLiteral("не удалось соединиться с сервером (Connection refused).") +
               at;
    QTest::newRow("host not found") << "Ошибка: Сервер не найден" << page
                                    << notLoaded + QStringLiteral("сервер не найден.") + at;
    QTest::newRow("https") << "Ошибка: Адреса вида «https» не загружаются" << page
                           << notLoaded + QStringLiteral("адреса вида «https» не загружаются.") +
                                  at;
    QTest::newRow("an abbreviation keeps its capitals")
        << "Ошибка: HTTP-сервер ответил не по протоколу" << page
        << notLoaded + QStringLiteral("HTTP-сервер ответил не по протоколу.") + at;
    QTest::newRow("limit") << "Ошибка: Ответ сервера больше 64 МиБ" << page
                           << notLoaded + QStringLiteral("ответ сервера больше 64 МиБ.") + at;
    QTest::newRow("cause ending in a full stop")
        << "Ошибка: Загрузка прервана." << page
        << notLoaded + QStringLiteral("загрузка прервана.") + at;
    QTest::newRow("no cause") << "Ошибка: " << page
                              << QStringLiteral("Страница не загружена.") + at;
    QTest::newRow("a line of no known kind")
        << "Что-то пошло не так" << page << notLoaded + QStringLiteral("что-то пошло не так.") + at;

    // The address as typed: blanks and all, any length, never encoded.
    QTest::newRow("address with blanks and Cyrillic")
        << "Ошибка: Сервер не найден"
        << " http://фото.example/мой альбом "
        << notLoaded + QStringLiteral("сервер не найден.\nАдрес:  http://фото.example/мой альбом ");
    QTest::newRow("eleven blanks")
        << "Ошибка: Неверный адрес" << QString(11, u' ')
        << notLoaded + QStringLiteral("неверный адрес.\nАдрес: ") + QString(11, u' ');
}

void TestFetchText::failureForUser()
{
    QFETCH(QString, failureLine);
    QFETCH(QString, address);
    QFETCH(QString, said);
    QCOMPARE(fetch::failureForUser(failureLine, address), said);
}

QTEST_APPLESS_MAIN(TestFetchText)
#include "tst_fetchtext.moc"

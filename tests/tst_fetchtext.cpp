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
    void noLinksNote_data();
    void noLinksNote();
    void libraryWordsReadAlikeEveryTime_data();
    void libraryWordsReadAlikeEveryTime();
    void certificateReason_data();
    void certificateReason();
};

void TestFetchText::failureForUser_data()
{
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    // The settings file while https is off in it; empty while it is on.
    QTest::addColumn<QString>("settingsFile");
    const QString page = QStringLiteral("http://gallery.example/album/7");
    const QString notLoaded = QStringLiteral("Страница не загружена: ");
    const QString afterRedirect = QStringLiteral("Страница не загружена после переадресации: ");
    const QString at = QStringLiteral("\nАдрес: ") + page;

    // Refused replies: the status as the server sent it, without protocol.
    QTest::newRow("404") << "Ошибка другого вида, не 302:HTTP/1.1 404 Not Found" << page
                         << notLoaded + QStringLiteral("сервер ответил 404 Not Found.") + at
                         << QString();
    QTest::newRow("301, not followed")
        << "Ошибка другого вида, не 302:HTTP/1.1 301 Moved Permanently" << page
        << notLoaded + QStringLiteral("сервер ответил 301 Moved Permanently.") + at << QString();
    QTest::newRow("HTTP/1.0, no reason phrase")
        << "Ошибка другого вида, не 302:HTTP/1.0 500" << page
        << notLoaded + QStringLiteral("сервер ответил 500.") + at << QString();
    QTest::newRow("reason phrase with a full stop")
        << "Ошибка другого вида, не 302:HTTP/1.1 403 Go away." << page
        << notLoaded + QStringLiteral("сервер ответил 403 Go away.") + at << QString();
    QTest::newRow("a status line that is no HTTP one")
        << "Ошибка другого вида, не 302:ICY 200 OK" << page
        << notLoaded + QStringLiteral("сервер ответил ICY 200 OK.") + at << QString();

    // The one redirect followed, then a refusal or a failure.
    QTest::newRow("302, then 302")
        << "Ошибка при получении нового адреса.HTTP/1.1 302 Found" << page
        << afterRedirect + QStringLiteral("сервер ответил 302 Found.") + at << QString();
    QTest::newRow("302, then no connection")
        << "Ошибка при получении нового адреса.Не удалось соединиться с сервером "
           "(Connection refused)"
        << page
        << afterRedirect +
               QStringLiteral("не удалось соединиться с сервером (Connection refused).") + at
        << QString();

    // Failures without a reply: the cause, as part of the sentence.
    QTest::newRow("refused connection")
        << "Ошибка: Не удалось соединиться с сервером (Connection refused)" << page
        << notLoaded + QStringLiteral("не удалось соединиться с сервером (Connection refused).") +
               at
        << QString();
    QTest::newRow("host not found")
        << "Ошибка: Сервер не найден" << page
        << notLoaded + QStringLiteral("сервер не найден.") + at << QString();
    QTest::newRow("https") << "Ошибка: Адреса вида «https» не загружаются" << page
                           << notLoaded + QStringLiteral("адреса вида «https» не загружаются.") + at
                           << QString();
    QTest::newRow("an abbreviation keeps its capitals")
        << "Ошибка: HTTP-сервер ответил не по протоколу" << page
        << notLoaded + QStringLiteral("HTTP-сервер ответил не по протоколу.") + at << QString();
    QTest::newRow("limit") << "Ошибка: Ответ сервера больше 64 МиБ" << page
                           << notLoaded + QStringLiteral("ответ сервера больше 64 МиБ.") + at
                           << QString();
    QTest::newRow("cause ending in a full stop")
        << "Ошибка: Загрузка прервана." << page
        << notLoaded + QStringLiteral("загрузка прервана.") + at << QString();
    QTest::newRow("no cause") << "Ошибка: " << page << QStringLiteral("Страница не загружена.") + at
                              << QString();
    QTest::newRow("a line of no known kind")
        << "Что-то пошло не так" << page << notLoaded + QStringLiteral("что-то пошло не так.") + at
        << QString();

    // The address as typed: blanks and all, any length, never encoded.
    QTest::newRow("address with blanks and Cyrillic")
        << "Ошибка: Сервер не найден"
        << " http://фото.example/мой альбом "
        << notLoaded + QStringLiteral("сервер не найден.\nАдрес:  http://фото.example/мой альбом ")
        << QString();
    QTest::newRow("eleven blanks")
        << "Ошибка: Неверный адрес" << QString(11, u' ')
        << notLoaded + QStringLiteral("неверный адрес.\nАдрес: ") + QString(11, u' ') << QString();

    // With https off, a failure it would have avoided says how to turn it on.
    const QString settings = QStringLiteral("/opt/Альбомы/params.ini");
    const QString turnOn =
        QStringLiteral("\nЧтобы программа загружала адреса https и шла по переадресациям, "
                       "добавьте строку https=1 в раздел [param] файла /opt/Альбомы/params.ini "
                       "и запустите программу заново.");
    const QString secure = QStringLiteral("https://gallery.example/album/7");
    QTest::newRow("https address, https off")
        << "Ошибка: Адреса вида «https» не загружаются" << secure
        << notLoaded + QStringLiteral("адреса https выключены в настройках.") + turnOn +
               QStringLiteral("\nАдрес: ") + secure
        << settings;
    QTest::newRow("HTTPS in capitals, https off")
        << "Ошибка: Адреса вида «HTTPS» не загружаются" << secure
        << notLoaded + QStringLiteral("адреса https выключены в настройках.") + turnOn +
               QStringLiteral("\nАдрес: ") + secure
        << settings;
    const QString redirectOff =
        QStringLiteral("сервер переадресовал на другой адрес (%1), а такие переадресации "
                       "выключены в настройках.");
    for (const char* status : {"301 Moved Permanently", "303 See Other", "307 Temporary Redirect",
                               "308 Permanent Redirect"}) {
        QTest::addRow("%s, https off", status)
            << QStringLiteral("Ошибка другого вида, не 302:HTTP/1.1 ") + QString::fromLatin1(status)
            << page << notLoaded + redirectOff.arg(QString::fromLatin1(status)) + turnOn + at
            << settings;
    }
    QTest::newRow("302, then 302, https off")
        << "Ошибка при получении нового адреса.HTTP/1.1 302 Found" << page
        << afterRedirect + redirectOff.arg(QStringLiteral("302 Found")) + turnOn + at << settings;
    QTest::newRow("302 to an https address, https off")
        << "Ошибка при получении нового адреса.Адреса вида «https» не загружаются" << page
        << afterRedirect +
               QStringLiteral(
                   "новый адрес начинается с https://, а адреса https выключены в настройках.") +
               turnOn + at
        << settings;
    // Failures https would not have avoided say nothing of it.
    QTest::newRow("404, https off")
        << "Ошибка другого вида, не 302:HTTP/1.1 404 Not Found" << page
        << notLoaded + QStringLiteral("сервер ответил 404 Not Found.") + at << settings;
    QTest::newRow("300, https off")
        << "Ошибка другого вида, не 302:HTTP/1.1 300 Multiple Choices" << page
        << notLoaded + QStringLiteral("сервер ответил 300 Multiple Choices.") + at << settings;
    QTest::newRow("302, then 404, https off")
        << "Ошибка при получении нового адреса.HTTP/1.1 404 Not Found" << page
        << afterRedirect + QStringLiteral("сервер ответил 404 Not Found.") + at << settings;
    QTest::newRow("ftp address, https off")
        << "Ошибка: Адреса вида «ftp» не загружаются" << page
        << notLoaded + QStringLiteral("адреса вида «ftp» не загружаются.") + at << settings;
    QTest::newRow("refused, https off")
        << "Ошибка: Сервер отказал в соединении" << page
        << notLoaded + QStringLiteral("сервер отказал в соединении.") + at << settings;
    // With https on, the sixth redirect and an untrusted certificate.
    QTest::newRow("sixth redirect")
        << "Ошибка при получении нового адреса.Сервер переадресует больше 5 раз подряд" << page
        << afterRedirect + QStringLiteral("сервер переадресует больше 5 раз подряд.") + at
        << QString();
    QTest::newRow("301 with https on")
        << "Ошибка другого вида, не 302:HTTP/1.1 301 Moved Permanently" << page
        << notLoaded + QStringLiteral("сервер ответил 301 Moved Permanently.") + at << QString();
}

void TestFetchText::failureForUser()
{
    QFETCH(QString, failureLine);
    QFETCH(QString, address);
    QFETCH(QString, said);
    QFETCH(QString, settingsFile);
    QCOMPARE(fetch::failureForUser(failureLine, address, settingsFile), said);
}

void TestFetchText::noLinksNote_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("note");
    QTest::newRow("the default markers")
        << "Url=\""
        << "\""
        << "На странице нет ссылок на изображения (.jpg или .jpeg) между «Url=\"» и «\"».";
    QTest::newRow("markers holding %1 and %2")
        << "src=%2"
        << "%1>"
        << "На странице нет ссылок на изображения (.jpg или .jpeg) между «src=%2» и «%1>».";
}

void TestFetchText::noLinksNote()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, note);
    QCOMPARE(fetch::noLinksNote(start, end), note);
}

void TestFetchText::libraryWordsReadAlikeEveryTime_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("alike");
    QTest::newRow("connection, after 0 ms")
        << "Failed to connect to 10.0.0.1 port 80 after 0 ms: Couldn't connect to server"
        << "Failed to connect to 10.0.0.1 port 80: Couldn't connect to server";
    QTest::newRow("connection, after 1 ms")
        << "Failed to connect to 10.0.0.1 port 80 after 1 ms: Couldn't connect to server"
        << "Failed to connect to 10.0.0.1 port 80: Couldn't connect to server";
    QTest::newRow("milliseconds, and the words behind")
        << "Operation timed out after 30001 milliseconds with 0 bytes received"
        << "Operation timed out with 0 bytes received";
    QTest::newRow("at the end") << "Resolving timed out after 5000 ms"
                                << "Resolving timed out";
    QTest::newRow("a number that is no time") << "transfer closed with 995 bytes remaining to read"
                                              << "transfer closed with 995 bytes remaining to read";
    QTest::newRow("after, but no time") << "closed after the header"
                                        << "closed after the header";
}

void TestFetchText::libraryWordsReadAlikeEveryTime()
{
    QFETCH(QString, words);
    QFETCH(QString, alike);
    QCOMPARE(fetch::withoutElapsedTime(words), alike);
}

void TestFetchText::certificateReason_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown issuer")
        << "SSL certificate problem: unable to get local issuer certificate"
        << "его издатель не из числа доверенных";
    QTest::newRow("root not trusted")
        << "SSL certificate problem: self-signed certificate in certificate chain"
        << "его издатель не из числа доверенных";
    QTest::newRow("self-signed") << "SSL certificate problem: self-signed certificate"
                                 << "он подписан сам собой";
    QTest::newRow("self signed, older words") << "SSL certificate problem: self signed certificate"
                                              << "он подписан сам собой";
    QTest::newRow("expired") << "SSL certificate problem: certificate has expired"
                             << "срок его действия истёк";
    QTest::newRow("not yet valid") << "SSL certificate problem: certificate is not yet valid"
                                   << "срок его действия ещё не начался";
    QTest::newRow("another name")
        << "SSL: no alternative certificate subject name matches target host name 'a.example'"
        << "он выдан для другого имени сервера";
    QTest::newRow("other words, as they are") << "SSL certificate problem: invalid CA certificate"
                                              << "SSL certificate problem: invalid CA certificate";
}

void TestFetchText::certificateReason()
{
    QFETCH(QString, words);
    QFETCH(QString, reason);
    QCOMPARE(fetch::certificateReason(words), reason);
}

QTEST_APPLESS_MAIN(TestFetchText)
#include "tst_fetchtext.moc"

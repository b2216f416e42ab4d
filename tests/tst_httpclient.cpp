#include "HttpClient.h"
#include "HttpFixture.h"
#include "ProcessMemory.h"
#include "Umine.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace
{

// A port where the system completes connections but nobody ever reads or
// answers them: the server that never replies. Nothing here runs the event
// loop while a request waits, so no connection is taken from the queue.
class SilentListener
{
public:
    SilentListener() { m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    bool anyoneConnected() { return m_server.waitForNewConnection(0); }

private:
    QTcpServer m_server;
};

HttpOptions quickOptions()
{
    HttpOptions options = TFmine::pageFetchOptions();
    options.stallTimeoutMs = 1000;
    options.connectTimeoutMs = 1000;
    return options;
}

// Sets an environment variable until the guard it gives ends, which puts
// back what was there, set or not.
auto environmentSetTo(const char* name, const QByteArray& value)
{
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    qputenv(name, value);
    return qScopeGuard([name, wasSet, was] {
        if (wasSet)
            qputenv(name, was);
        else
            qunsetenv(name);
    });
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void sendsThePageFetchRequest();
    void protocolFailureCarriesStatusLine();
    void locationIsResolvedAgainstTheRequest();
    void cookiesAreKeptForLaterRequests();
    void environmentProxyIsIgnored();
    void httpsFailsBeforeConnecting();
    void silentServerEndsInBoundedTime();
    void stallMidBodyEndsInBoundedTime();
    void oversizedRepliesAreRefused();
    void brokenConnectionIsAFailure();
    void limitsEndTheRequest_data();
    void limitsEndTheRequest();
    void failuresAreSaidInRussian_data();
    void failuresAreSaidInRussian();
    void statusLineKeepsTheServersBytes();
    void bodiesOfOtherStatusesAreNotRead();
    void addressesAreSentAsBrowsersSendThem();
    void cookieStoreIsBounded();
    void compressedRepliesAreDecoded();
    void compressionBombEndsAtTheSizeLimit();
};

void TestHttpClient::sendsThePageFetchRequest()
{
    TestServer server;
    std::string accept, agent, version, method;
    server.routes().Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
        accept = request.get_header_value("Accept");
        agent = request.get_header_value("User-Agent");
        version = request.version;
        method = request.method;
        response.set_content("<p>Привет</p>", "text/html; charset=utf-8");
    });
    server.start();
    HttpClient client(quickOptions());
    QCOMPARE(client.get(server.url("/page")), QStringLiteral("<p>Привет</p>"));
    QCOMPARE(accept, std::string("text/html, */*"));
    QCOMPARE(agent, std::string("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(version, std::string("HTTP/1.1"));
    QCOMPARE(method, std::string("GET"));
}

void TestHttpClient::protocolFailureCarriesStatusLine()
{
    TestServer server;
    server.routes().Get("/gone", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content("no", "text/plain");
    });
    server.start();
    HttpClient client(quickOptions());
    try {
        client.get(server.url("/gone"));
        QFAIL("a 401 reply must fail");
    } catch (const HttpProtocolError& failure) {
        QCOMPARE(failure.errorCode(), 401);
        QCOMPARE(failure.message(), QStringLiteral("HTTP/1.1 401 Unauthorized"));
    }
}

void TestHttpClient::locationIsResolvedAgainstTheRequest()
{
    TestServer server;
    server.routes().Get("/a/b", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "../c?x=1");
    });
    server.routes().Get("/abs", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "http://elsewhere.example/p");
    });
    server.start();
    HttpClient client(quickOptions());
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError, client.get(server.url("/a/b")));
    QCOMPARE(client.resolvedLocation(), server.url("/c?x=1"));
    // An address typed without its scheme: the one requested counts.
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError,
                             client.get(QStringLiteral("127.0.0.1:%1/a/b").arg(server.port())));
    QCOMPARE(client.resolvedLocation(), server.url("/c?x=1"));
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError, client.get(server.url("/abs")));
    QCOMPARE(client.resolvedLocation(), QStringLiteral("http://elsewhere.example/p"));
}

void TestHttpClient::cookiesAreKeptForLaterRequests()
{
    TestServer server;
    server.routes().Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=42; Path=/");
        response.set_content("ok", "text/plain");
    });
    server.routes().Get("/album", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    HttpClient client(quickOptions());
    QCOMPARE(client.get(server.url("/album")), QString());
    client.get(server.url("/login"));
    QCOMPARE(client.get(server.url("/album")), QStringLiteral("session=42"));
    HttpClient fresh(quickOptions());
    QCOMPARE(fresh.get(server.url("/album")), QString());
}

void TestHttpClient::environmentProxyIsIgnored()
{
    TestServer server;
    server.routes().Get("/p", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("direct", "text/plain");
    });
    server.start();
    const auto restoreLower = environmentSetTo("http_proxy", "http://127.0.0.1:1");
    const auto restoreUpper = environmentSetTo("HTTP_PROXY", "http://127.0.0.1:1");
    const auto restoreAll = environmentSetTo("ALL_PROXY", "http://127.0.0.1:1");
    HttpClient client(quickOptions());
    QCOMPARE(client.get(server.url("/p")), QStringLiteral("direct"));
}

void TestHttpClient::httpsFailsBeforeConnecting()
{
    SilentListener listener;
    HttpClient client(quickOptions());
    try {
        client.get(QStringLiteral("https://127.0.0.1:%1/").arg(listener.port()));
        QFAIL("https must fail");
    } catch (const HttpProtocolError&) {
        QFAIL("https must fail without a reply");
    } catch (const HttpError& failure) {
        QVERIFY(failure.message().contains(QStringLiteral("https")));
    }
    QVERIFY(!listener.anyoneConnected());
}

void TestHttpClient::silentServerEndsInBoundedTime()
{
    SilentListener listener;
    HttpClient client(quickOptions());
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response =
        client.request(QStringLiteral("http://127.0.0.1:%1/").arg(listener.port()));
    QVERIFY(!response.received);
    QVERIFY2(response.failure.contains(QStringLiteral("молчит")), qPrintable(response.failure));
    QVERIFY(clock.elapsed() < 10'000);
}

void TestHttpClient::stallMidBodyEndsInBoundedTime()
{
    TestServer server;
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(1000, "text/html",
                                      [&](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0)
                                              sink.write("<p>begin", 8);
                                          else
                                              server.stall(std::chrono::seconds(30));
                                          return true;
                                      });
    });
    server.start();
    HttpClient client(quickOptions());
    const HttpResponse response = client.request(server.url("/slow"));
    QVERIFY(!response.received);
    QVERIFY2(response.failure.contains(QStringLiteral("молчит")), qPrintable(response.failure));
}

void TestHttpClient::oversizedRepliesAreRefused()
{
    TestServer server;
    server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, 'x');
            return sink.write(block.data(), block.size());
        });
    });
    server.routes().Get("/declared", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3 << 20, 'y'), "text/html");
    });
    server.start();
    HttpOptions options = quickOptions();
    options.maxBodyBytes = 1 << 20;
    HttpClient client(options);
    for (const char* path : {"/endless", "/declared"}) {
        const HttpResponse response = client.request(server.url(path));
        QVERIFY(!response.received);
        QCOMPARE(response.failure, QStringLiteral("Ответ сервера больше 1 МиБ"));
    }
}

void TestHttpClient::brokenConnectionIsAFailure()
{
    TestServer server;
    server.routes().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100'000, "text/html",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset > 0)
                                              return false; // drops the connection
                                          sink.write("<p>part", 7);
                                          return true;
                                      });
    });
    server.start();
    HttpClient client(quickOptions());
    const HttpResponse response = client.request(server.url("/cut"));
    QVERIFY(!response.received);
    QVERIFY(!response.failure.isEmpty());
}

void TestHttpClient::limitsEndTheRequest_data()
{
    QTest::addColumn<QByteArray>("head"); // sent at once
    QTest::addColumn<QByteArray>("drip"); // then sent again and again
    QTest::addColumn<int>("everyMs");     // this often
    QTest::addColumn<QString>("failure"); // the start of the failure
    const QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n";
    QTest::newRow("silent after the status line")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray() << 0 << "Сервер молчит дольше 1 с";
    // Header bytes without a line end are bytes from the server all the
    // same: not silence, but far too slow.
    QTest::newRow("a header line a byte at a time")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Drip: ") << QByteArray("a") << 300
        << "Сервер присылает данные слишком медленно";
    QTest::newRow("a body a byte at a time")
        << headers << QByteArray("a") << 100 << "Сервер присылает данные слишком медленно";
    QTest::newRow("fast enough, but for too long")
        << headers << QByteArray(4096, 'a') << 20 << "Загрузка длится дольше 4 с";
}

void TestHttpClient::limitsEndTheRequest()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, drip);
    QFETCH(int, everyMs);
    QFETCH(QString, failure);
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, head.toStdString());
        if (drip.isEmpty()) {
            raw.pause(std::chrono::seconds(30));
            return;
        }
        while (raw.send(socket, drip.toStdString()))
            raw.pause(std::chrono::milliseconds(everyMs));
    });
    HttpOptions options = quickOptions();
    options.slowWindowMs = 2000;
    options.totalTimeoutMs = 4000;
    HttpClient client(options);
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = client.request(server.url("/"));
    QVERIFY(!response.received);
    QVERIFY2(response.failure.startsWith(failure), qPrintable(response.failure));
    QVERIFY(clock.elapsed() < 8000);
}

void TestHttpClient::failuresAreSaidInRussian_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: nobody listens
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused") << QByteArray() << "http://127.0.0.1:1/"
                             << "Не удалось соединиться с сервером (";
    QTest::newRow("blank address") << QByteArray() << QString(11, u' ') << "Неверный адрес";
    QTest::newRow("https") << QByteArray() << "https://127.0.0.1:1/"
                           << "Адреса вида «https» не загружаются (";
    QTest::newRow("closed without a word") << QByteArray("-") << "/"
                                           << "Сервер закрыл соединение, ничего не ответив";
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << "/"
                              << "Сервер ответил не по протоколу HTTP";
    QTest::newRow("a header line over 100 KB")
        << "HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(150'000, 'a') + "\r\n\r\n"
        << "/"
        << "Строка заголовка в ответе сервера слишком длинная";
    QTest::newRow("headers over 256 KiB")
        << "HTTP/1.1 200 OK\r\n" +
               QByteArray("X-Line: " + QByteArray(1000, 'a') + "\r\n").repeated(300) + "\r\n"
        << "/"
        << "Заголовки ответа сервера больше 256 КиБ";
    QTest::newRow("chunk size that is no number")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n")
        << "/"
        << "Сервер ответил не по протоколу HTTP (";
    QTest::newRow("chunk size too large")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "FFFFFFFFFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n")
        << "/"
        << "Сервер ответил не по протоколу HTTP (";
    QTest::newRow("two different Content-Length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 6\r\n\r\nabcdef")
        << "/"
        << "Сервер ответил не по протоколу HTTP";
    QTest::newRow("cut in the middle")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort") << "/"
        << "Соединение с сервером оборвалось";
}

void TestHttpClient::failuresAreSaidInRussian()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, address);
    QFETCH(QString, failure);
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        if (reply != "-")
            raw.send(socket, reply.toStdString());
    });
    HttpClient client(quickOptions());
    const HttpResponse response =
        client.request(reply.isEmpty() ? address : server.url(address.toLatin1().constData()));
    QVERIFY(!response.received);
    QVERIFY2(response.failure.startsWith(failure), qPrintable(response.failure));
}

void TestHttpClient::statusLineKeepsTheServersBytes()
{
    RawServer server([](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, "HTTP/1.1 404 \xC0\xFF \r\nContent-Length: 0\r\n\r\n");
    });
    HttpClient client(quickOptions());
    try {
        client.get(server.url("/"));
        QFAIL("a 404 reply must fail");
    } catch (const HttpProtocolError& failure) {
        QCOMPARE(failure.message(), QStringLiteral("HTTP/1.1 404 \u00C0\u00FF "));
    }
}

void TestHttpClient::bodiesOfOtherStatusesAreNotRead()
{
    TestServer server;
    server.routes().Get("/declared", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content(std::string(3 << 20, 'y'), "text/html");
    });
    server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/elsewhere");
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, 'x');
            return sink.write(block.data(), block.size());
        });
    });
    server.start();
    HttpOptions options = quickOptions();
    options.maxBodyBytes = 1 << 20;
    HttpClient client(options);
    for (const auto& [path, status] : {std::pair{"/declared", 404}, std::pair{"/endless", 302}}) {
        const HttpResponse response = client.request(server.url(path));
        QVERIFY2(response.received, qPrintable(response.failure));
        QCOMPARE(response.status, status);
        QVERIFY(response.body.isEmpty());
    }
    QCOMPARE(client.resolvedLocation(), server.url("/elsewhere"));
}

void TestHttpClient::addressesAreSentAsBrowsersSendThem()
{
    TestServer server;
    std::string authorization = "none";
    server.routes().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        authorization = request.get_header_value("Authorization");
        response.set_content(request.target, "text/plain");
    });
    server.start();
    HttpClient client(quickOptions());
    QCOMPARE(client.get(server.url("/foto/my photo.jpg")), QStringLiteral("/foto/my%20photo.jpg"));
    QCOMPARE(client.get(server.url("/фото/1.jpg?и=%41")),
             QStringLiteral("/%D1%84%D0%BE%D1%82%D0%BE/1.jpg?%D0%B8=%41"));
    // A user name and password in the address are not sent, in no form.
    const QString withUser =
        QStringLiteral("http://user:secret@127.0.0.1:%1/who").arg(server.port());
    QCOMPARE(client.get(withUser), QStringLiteral("/who"));
    QCOMPARE(authorization, std::string());
}

void TestHttpClient::cookieStoreIsBounded()
{
    TestServer server;
    // /set/a/40 sets the cookies a0 ... a39, and one of 5000 characters.
    server.routes().Get(R"(/set/(\w)/(\d+))", [](const httplib::Request& request,
                                                 httplib::Response& response) {
        const int count = std::stoi(request.matches[2]);
        for (int i = 0; i < count; ++i) {
            response.headers.emplace("Set-Cookie",
                                     request.matches[1].str() + std::to_string(i) + "=v; Path=/");
        }
        response.headers.emplace("Set-Cookie", "huge=" + std::string(5000, 'v') + "; Path=/");
        response.set_content("set", "text/plain");
    });
    server.routes().Get("/names", [](const httplib::Request& request, httplib::Response& response) {
        std::string names;
        std::string cookies = request.get_header_value("Cookie");
        for (size_t at = 0; at < cookies.size();) {
            const size_t equals = cookies.find('=', at);
            names += cookies.substr(at, equals - at) + " ";
            const size_t next = cookies.find("; ", equals);
            at = next == std::string::npos ? cookies.size() : next + 2;
        }
        response.set_content(names, "text/plain");
    });
    server.start();
    const auto names = [&](HttpClient& client, const char* host) {
        const QString url = QStringLiteral("http://%1:%2/names").arg(host).arg(server.port());
        return client.get(url).split(u' ', Qt::SkipEmptyParts);
    };

    // Each host keeps its 50 newest cookies, and none over 4 KiB.
    HttpClient client(quickOptions());
    client.get(server.url("/set/a/40"));
    client.get(server.url("/set/b/40"));
    const QStringList kept = names(client, "127.0.0.1");
    QCOMPARE(kept.size(), 50);
    QCOMPARE(kept.filter(QRegularExpression("^b")).size(), 40);
    QVERIFY(!kept.contains(QStringLiteral("huge")));

    // The whole store keeps its newest, whichever host set them.
    HttpOptions small = quickOptions();
    small.maxCookies = 60;
    HttpClient bounded(small);
    bounded.get(server.url("/set/a/40"));
    bounded.get(QStringLiteral("http://localhost:%1/set/b/40").arg(server.port()));
    QCOMPARE(names(bounded, "localhost").size(), 40);
    QCOMPARE(names(bounded, "127.0.0.1").size(), 20);
    // Cookies the server sets again keep working after the store was cut.
    bounded.get(server.url("/set/c/3"));
    QVERIFY(names(bounded, "127.0.0.1").contains(QStringLiteral("c2")));
}

void TestHttpClient::compressedRepliesAreDecoded()
{
    TestServer server;
    std::string offered;
    const QByteArray page = QByteArray("<p>Url=\"/фото/1.jpg\"</p>").repeated(1000);
    server.routes().Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
        offered = request.get_header_value("Accept-Encoding");
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip(page).toStdString(), "text/html; charset=utf-8");
    });
    server.start();
    HttpClient client(quickOptions());
    QCOMPARE(client.get(server.url("/page")), QString::fromUtf8(page));
    const QString encodings = QString::fromStdString(offered);
    QVERIFY2(encodings.contains(QLatin1String("gzip")) &&
                 encodings.contains(QLatin1String("deflate")),
             offered.c_str());
}

void TestHttpClient::compressionBombEndsAtTheSizeLimit()
{
    // About 10 MB that unpack to 10 GiB of zeros, sent whether asked for or not.
    const QByteArray bomb = gzipBomb(10'240);
    QVERIFY(bomb.size() < 16 << 20);
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                         "Content-Length: " +
                             std::to_string(bomb.size()) + "\r\n\r\n" + bomb.toStdString());
    });
    const HttpOptions options = quickOptions();
    HttpClient client(options);
    const qint64 peakBefore = ProcessMemory::peakResidentBytes();
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = client.request(server.url("/"));
    QVERIFY(!response.received);
    QCOMPARE(response.failure, QStringLiteral("Ответ сервера больше 64 МиБ"));
    QVERIFY2(timer.elapsed() < 10'000, qPrintable(QString::number(timer.elapsed())));
    // The decoded page is held up to the limit, never the whole of it: the
    // process grows by a few times the limit at most (more under
    // AddressSanitizer, which keeps freed blocks for a while), far below the
    // 10 GiB the reply unpacks to.
    const qint64 growth = ProcessMemory::peakResidentBytes() - peakBefore;
    QVERIFY2(growth < 8 * options.maxBodyBytes, qPrintable(QString::number(growth >> 20)));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

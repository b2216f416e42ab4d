#include "HttpClient.h"
#include "HttpFixture.h"
#include "Umine.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A port where the kernel completes connections but nobody ever reads or
// answers them: the server that never replies.
class SilentListener
{
public:
    SilentListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_socket); }
    int port() const { return m_port; }

    bool anyoneConnected() const
    {
        ::fcntl(m_socket, F_SETFL, O_NONBLOCK);
        const int peer = ::accept(m_socket, nullptr, nullptr);
        if (peer >= 0)
            ::close(peer);
        return peer >= 0;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

HttpOptions quickOptions()
{
    HttpOptions options = TFmine::pageFetchOptions();
    options.stallTimeoutMs = 1000;
    options.connectTimeoutMs = 1000;
    return options;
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
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("HTTP_PROXY", "http://127.0.0.1:1");
    qputenv("ALL_PROXY", "http://127.0.0.1:1");
    HttpClient client(quickOptions());
    const QString body = client.get(server.url("/p"));
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("ALL_PROXY");
    QCOMPARE(body, QStringLiteral("direct"));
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

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

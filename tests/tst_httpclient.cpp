#include "HttpClient.h"
#include "HttpFixture.h"
#include "PictureDownload.h"
#include "ProcessMemory.h"
#include "SocketBytes.h"
#include "TextDecoding.h"
#include "Umine.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <future>
#include <optional>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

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

// A client that shows the tests what the program keeps to itself.
class ClientForTests : public HttpClient
{
public:
    explicit ClientForTests(HttpOptions options, bool socketBytesCounted = true)
        : HttpClient(std::move(options))
    {
        m_countSocketBytes = socketBytesCounted;
    }
    using HttpClient::tlsOptions;
};

// The text of a page as the import reads it: its body handed to a sink as
// it arrives, then decoded whole. Throws as the client's get() does.
QString textOf(HttpClient& client, const QString& url)
{
    QByteArray type;
    QByteArray body;
    client.get(url, BodySink{[&](const QByteArray& contentType, qint64) {
                                 type = contentType;
                                 body.clear();
                             },
                             [&body](QByteArrayView piece) { body += piece; }});
    return text::decodeBody(body, type);
}

// The page fetch's options with limits of time far above what a local
// server needs even on a loaded machine, yet short enough that a test that
// goes wrong ends soon. A test of one time limit makes that one short.
HttpOptions quickOptions()
{
    HttpOptions options = TFmine::pageFetchOptions();
    options.stallTimeoutMs = 10'000;
    options.connectTimeoutMs = 10'000;
    options.totalTimeoutMs = 30'000;
    return options;
}

// Runs one request on a client and a thread of their own and waits for it
// to end, at most `deadline`: no response when it runs longer. The request
// is then cancelled, and ends within the second after.
std::optional<HttpResponse> requestEndingWithin(HttpOptions options, const QString& url,
                                                std::chrono::seconds deadline,
                                                bool socketBytesCounted = true)
{
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    options.cancelled = [cancelled] { return cancelled->load(); };
    std::future<HttpResponse> ending =
        std::async(std::launch::async, [options = std::move(options), url, socketBytesCounted] {
            ClientForTests client(options, socketBytesCounted);
            return client.request(url);
        });
    if (ending.wait_for(deadline) != std::future_status::ready) {
        *cancelled = true;
        return std::nullopt;
    }
    return ending.get();
}

HttpOptions silenceAfterOneSecond()
{
    HttpOptions options = quickOptions();
    options.stallTimeoutMs = 1000;
    return options;
}

// A chunked body of the given bytes, in chunks of 64 KiB at most.
QByteArray chunked(const QByteArray& body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 64 << 10) {
        const QByteArray chunk = body.mid(at, 64 << 10);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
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

// Reads the next request on a kept connection; false once the client has
// closed it or the server stops.
bool readRequest(const RawServer& raw, QTcpSocket& socket)
{
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        if (raw.stopping() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        if (socket.waitForReadyRead(20))
            request += socket.readAll();
    }
    return true;
}

// A reply that creeps: its header one byte every 200 ms, without end.
void creep(const RawServer& raw, QTcpSocket& socket)
{
    const std::string header = "HTTP/1.1 200 OK\r\nX-Creep: ";
    for (size_t at = 0; raw.send(socket, std::string(1, at < header.size() ? header[at] : 'a'));
         ++at)
        raw.pause(std::chrono::milliseconds(200));
}

// What host A does with the request it gets after its first reply.
enum class Then {
    Creeps,           // on the kept connection
    Silent,           // on the kept connection
    ClosesThenCreeps, // closes the kept connection; the client's fresh one creeps
};

// What a raw server does once a reply has been sent.
enum class After {
    Keeps,                // serves the next request on the connection
    Hangs,                // sends nothing more until the client gives up
    Closes,               // closes the connection
    ResetsWhenAskedAgain, // resets the connection when the next request comes
};

// What a raw server sends for one request: `head` at once, then each of
// `pieces` every `everyMs` (over and over if `endless`), then `after`.
struct Script {
    QByteArray head;
    QByteArrayList pieces = {};
    int everyMs = 0;
    bool endless = false;
    After after = After::Keeps;
};

void play(const RawServer& raw, QTcpSocket& socket, const Script& script)
{
    if (!script.head.isEmpty() && !raw.send(socket, script.head.toStdString()))
        return;
    do {
        for (const QByteArray& piece : script.pieces) {
            raw.pause(std::chrono::milliseconds(script.everyMs));
            if (!raw.send(socket, piece.toStdString()))
                return;
        }
    } while (script.endless);
    while (script.after == After::Hangs && !raw.stopping() &&
           socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(20); // notices the client closing
}

// Ends the connection with a reset, as a server that drops it at once.
void reset(QTcpSocket& socket)
{
    linger immediately{};
    immediately.l_onoff = 1;
    immediately.l_linger = 0;
#ifdef Q_OS_WIN
    setsockopt(SOCKET(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&immediately), sizeof immediately);
#else
    setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
               sizeof immediately);
#endif
    socket.abort();
}

// A reply in the 200s with the given header lines and body.
Script page(const QByteArray& body, const QByteArray& headers = "Content-Type: text/html\r\n")
{
    return {"HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body};
}

// The limits a row of a table sets; each far from what the other rows need.
struct Limits {
    int silenceMs = 10'000;
    int slowWindowMs = 30'000;
    int totalMs = 30'000;
    qint64 maxBodyBytes = 64ll << 20;
};

HttpOptions withLimits(const Limits& limits)
{
    HttpOptions options = quickOptions();
    options.stallTimeoutMs = limits.silenceMs;
    options.slowWindowMs = limits.slowWindowMs;
    options.totalTimeoutMs = limits.totalMs;
    options.maxBodyBytes = limits.maxBodyBytes;
    return options;
}

enum class Read { ByRequest, ByText, BySink };

// A text as it is, or a long one by its length and digest.
QString shown(const QString& text)
{
    if (text.size() <= 200)
        return text;
    return QStringLiteral("%1 characters, MD5 %2")
        .arg(text.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
}

// All a caller learns of one request, in words that a comparison shows.
QString outcome(HttpClient& client, Read read, const QString& url)
{
    QString said;
    if (read == Read::ByRequest) {
        const HttpResponse response = client.request(url);
        said = QStringLiteral("received %1, status %2 \"%3\", type \"%4\", location \"%5\", "
                              "failure \"%6\", body \"%7\"")
                   .arg(response.received)
                   .arg(response.status)
                   .arg(response.statusLine, QString::fromLatin1(response.contentType),
                        response.location, response.failure,
                        shown(QString::fromLatin1(response.body)));
    } else {
        try {
            if (read == Read::BySink) {
                QByteArray type;
                qint64 length = -2;
                QByteArray body;
                client.get(url, BodySink{[&](const QByteArray& contentType, qint64 announced) {
                                             type = contentType;
                                             length = announced;
                                         },
                                         [&body](QByteArrayView piece) { body += piece; }});
                said = QStringLiteral("sink type \"%1\", length %2, body \"%3\"")
                           .arg(QString::fromLatin1(type))
                           .arg(length)
                           .arg(shown(QString::fromLatin1(body)));
            } else {
                said = QStringLiteral("text \"%1\"").arg(shown(textOf(client, url)));
            }
        } catch (const HttpProtocolError& failure) {
            said =
                QStringLiteral("status %1 \"%2\"").arg(failure.errorCode()).arg(failure.message());
        } catch (const HttpError& failure) {
            said = QStringLiteral("failure \"%1\"").arg(failure.message());
        }
    }
    return said + QStringLiteral(", resolved location \"%1\"").arg(client.resolvedLocation());
}

} // namespace

Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Limits)
Q_DECLARE_METATYPE(Read)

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
    void sizeLimitsHoldExactly_data();
    void sizeLimitsHoldExactly();
    void repliesTheProtocolAllowsAreRead_data();
    void repliesTheProtocolAllowsAreRead();
    void brokenConnectionIsAFailure();
    void limitsEndTheRequest_data();
    void limitsEndTheRequest();
    void limitsCountTheConnectionInUse_data();
    void limitsCountTheConnectionInUse();
    void nothingOfOneRequestIsLeftForTheNext_data();
    void nothingOfOneRequestIsLeftForTheNext();
    void slowRepliesWithinTheLimitsAreRead_data();
    void slowRepliesWithinTheLimitsAreRead();
    void failuresAreSaidInRussian_data();
    void failuresAreSaidInRussian();
    void statusLineKeepsTheServersBytes();
    void bodiesOfOtherStatusesAreNotRead();
    void addressesAreSentAsBrowsersSendThem();
    void cookieStoreIsBounded();
    void compressedRepliesAreDecoded();
    void compressionBombEndsAtTheSizeLimit();
    void characterSplitBetweenPiecesIsDecodedWhole();
    void sinkTakesTheBodyAsItArrives();
    void socketIsKnownByItsAddresses();
    void onlyTheCallerRelaxesRevocationChecks();
    void cancelledRequestIsNotSent();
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
    QCOMPARE(textOf(client, server.url("/page")), QStringLiteral("<p>Привет</p>"));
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
        textOf(client, server.url("/gone"));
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
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError, textOf(client, server.url("/a/b")));
    QCOMPARE(client.resolvedLocation(), server.url("/c?x=1"));
    // An address typed without its scheme: the one requested counts.
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError,
                             textOf(client, QStringLiteral("127.0.0.1:%1/a/b").arg(server.port())));
    QCOMPARE(client.resolvedLocation(), server.url("/c?x=1"));
    QVERIFY_THROWS_EXCEPTION(HttpProtocolError, textOf(client, server.url("/abs")));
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
    QCOMPARE(textOf(client, server.url("/album")), QString());
    textOf(client, server.url("/login"));
    QCOMPARE(textOf(client, server.url("/album")), QStringLiteral("session=42"));
    HttpClient fresh(quickOptions());
    QCOMPARE(textOf(fresh, server.url("/album")), QString());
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
    QCOMPARE(textOf(client, server.url("/p")), QStringLiteral("direct"));
}

void TestHttpClient::httpsFailsBeforeConnecting()
{
    SilentListener listener;
    HttpClient client(quickOptions());
    try {
        textOf(client, QStringLiteral("https://127.0.0.1:%1/").arg(listener.port()));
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
    // The silence limit is 1 s; the connection's and the whole request's
    // are far longer than the wait.
    const std::optional<HttpResponse> response = requestEndingWithin(
        silenceAfterOneSecond(), QStringLiteral("http://127.0.0.1:%1/").arg(listener.port()),
        std::chrono::seconds(8));
    QVERIFY2(response, "the request still waits");
    QVERIFY(!response->received);
    QVERIFY2(response->failure.contains(QStringLiteral("молчит")), qPrintable(response->failure));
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
    HttpClient client(silenceAfterOneSecond());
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
    server.routes().Get("/endless-text", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/html; charset=utf-8",
                                              [](size_t, httplib::DataSink& sink) {
                                                  const std::string block(64 * 1024, 'x');
                                                  return sink.write(block.data(), block.size());
                                              });
    });
    server.start();
    // Only the size limit is tight: a loaded machine may keep the server
    // quiet for a few seconds, and that must not end the request first.
    HttpOptions options = quickOptions();
    options.stallTimeoutMs = 60'000;
    options.maxBodyBytes = 1 << 20;
    HttpClient client(options);
    for (const char* path : {"/endless", "/declared"}) {
        const HttpResponse response = client.request(server.url(path));
        QVERIFY(!response.received);
        QCOMPARE(response.failure, QStringLiteral("Ответ сервера больше 1 МиБ"));
    }
    // A page handed to a sink counts its bytes all the same.
    try {
        textOf(client, server.url("/endless-text"));
        QFAIL("the endless page was taken");
    } catch (const HttpError& failure) {
        QCOMPARE(failure.message(), QStringLiteral("Ответ сервера больше 1 МиБ"));
    }
}

void TestHttpClient::sizeLimitsHoldExactly_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body"); // as received
    QTest::addColumn<QString>("failure"); // empty when the reply is received
    const QString bodyTooLarge = QStringLiteral("Ответ сервера больше 1 МиБ");
    const QString headersTooLarge = QStringLiteral("Заголовки ответа сервера больше 8 КиБ");
    const QByteArray limit(1 << 20, 'x');
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("declared, exactly the limit")
        << ok + "Content-Length: 1048576\r\n\r\n" + limit << limit << QString();
    // Refused at its header: the server closes after one byte, so a
    // client that read on would say the connection broke.
    QTest::newRow("declared, one byte more")
        << ok + "Content-Length: 1048577\r\n\r\nx" << QByteArray() << bodyTooLarge;
    QTest::newRow("chunked, exactly the limit")
        << ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(limit) << limit << QString();
    QTest::newRow("chunked, one byte more")
        << ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(limit + "y") << QByteArray()
        << bodyTooLarge;
    QTest::newRow("gzip, unpacking to exactly the limit")
        << ok + "Content-Encoding: gzip\r\n\r\n" + gzip(limit) << limit << QString();
    QTest::newRow("gzip, unpacking to one byte more")
        << ok + "Content-Encoding: gzip\r\n\r\n" + gzip(limit + "y") << QByteArray()
        << bodyTooLarge;
    // Every byte of the header counts: status line, lines, line ends, the
    // empty line.
    const QByteArray head = ok + "Content-Length: 2\r\nX-Pad: ";
    const QByteArray pad((8 << 10) - head.size() - 4, 'p');
    QTest::newRow("headers of exactly the limit")
        << head + pad + "\r\n\r\nok" << QByteArray("ok") << QString();
    QTest::newRow("headers one byte more")
        << head + pad + "p\r\n\r\nok" << QByteArray() << headersTooLarge;
}

void TestHttpClient::sizeLimitsHoldExactly()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    RawServer server(
        [&](RawServer& raw, QTcpSocket& socket) { raw.send(socket, reply.toStdString()); });
    HttpOptions options = quickOptions();
    options.maxBodyBytes = 1 << 20;
    options.maxHeaderBytes = 8 << 10;
    HttpClient client(options);
    const HttpResponse response = client.request(server.url("/"));
    QCOMPARE(response.failure, failure);
    QCOMPARE(response.received, failure.isEmpty());
    QCOMPARE(response.body, body);
}

void TestHttpClient::repliesTheProtocolAllowsAreRead_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");                        // the page as the fetch gives it
    const QByteArray cp1251Body = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет"
    QTest::newRow("header names in any letter case, no blank after the colon")
        << "HTTP/1.1 200 OK\r\nCONTENT-TYPE:text/html;charset=windows-1251\r\n"
           "Content-length:6\r\n\r\n" +
               cp1251Body
        << 200 << "Привет";
    QTest::newRow("the same Content-Length twice")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc") << 200
        << "abc";
    // The headers of an interim 100 are not the reply's: here the page's own
    // meta decides.
    const QByteArray page = "<meta charset=windows-1251>" + cp1251Body;
    QTest::newRow("an interim 100 before the reply")
        << "HTTP/1.1 100 Continue\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n"
           "HTTP/1.1 200 OK\r\nContent-Length: " +
               QByteArray::number(page.size()) + "\r\n\r\n" + page
        << 200 << "<meta charset=windows-1251>Привет";
    QTest::newRow("identity is no compression")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: "
                      "3\r\n\r\nabc")
        << 200 << "abc";
    QTest::newRow("299, the last of the 200s, is read")
        << QByteArray("HTTP/1.1 299 Fine\r\nContent-Length: 3\r\n\r\nabc") << 299 << "abc";
    QTest::newRow("300 is not") << QByteArray(
                                       "HTTP/1.1 300 Choices\r\nContent-Length: 3\r\n\r\nabc")
                                << 300 << "";
    QTest::newRow("no length: the body ends with the connection")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc") << 200 << "abc";
}

void TestHttpClient::repliesTheProtocolAllowsAreRead()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, text);
    RawServer server(
        [&](RawServer& raw, QTcpSocket& socket) { raw.send(socket, reply.toStdString()); });
    HttpClient client(quickOptions());
    const HttpResponse response = client.request(server.url("/"));
    QVERIFY2(response.received, qPrintable(response.failure));
    QCOMPARE(response.status, status);
    if (status > 299) {
        QVERIFY(response.body.isEmpty());
        return;
    }
    QString got;
    QVERIFY_THROWS_NO_EXCEPTION(got = textOf(client, server.url("/")));
    QCOMPARE(got, text);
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
    // The limit a row tests is short; the others have far more room, so that
    // on a loaded machine no other limit ends the request first.
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<int>("slowWindowMs");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<QString>("failure"); // the start of the failure
    QTest::addColumn<bool>("socketCounted");
    const QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n";
    const QByteArray headerDrip = "HTTP/1.1 200 OK\r\nX-Drip: ";
    QTest::newRow("silent after the status line")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray() << 0 << 1000 << 30'000 << 30'000
        << "Сервер молчит дольше 1 с" << true;
    // Header bytes without a line end are bytes from the server all the
    // same: not silence, but far too slow.
    QTest::newRow("a header line a byte at a time")
        << headerDrip << QByteArray("a") << 300 << 10'000 << 2000 << 30'000
        << "Сервер присылает данные слишком медленно" << true;
    QTest::newRow("a body a byte at a time")
        << headers << QByteArray("a") << 100 << 10'000 << 2000 << 30'000
        << "Сервер присылает данные слишком медленно" << true;
    // Each window counts on its own: a fast start pays for no later one.
    QTest::newRow("fast at first, then a byte at a time")
        << headers + QByteArray(8192, 'a') << QByteArray("a") << 100 << 10'000 << 2000 << 30'000
        << "Сервер присылает данные слишком медленно" << true;
    QTest::newRow("fast enough, but for too long")
        << headers << QByteArray(4096, 'a') << 20 << 10'000 << 30'000 << 4000
        << "Загрузка длится дольше 4 с" << true;
    // Where the system does not count a socket's bytes (Wine, Windows before
    // 10 version 1703), the limits count what libcurl hands over: a header
    // line it holds back is silence, a body still too slow.
    QTest::newRow("socket uncounted: a header line a byte at a time")
        << headerDrip << QByteArray("a") << 300 << 1000 << 30'000 << 30'000
        << "Сервер молчит дольше 1 с" << false;
    QTest::newRow("socket uncounted: a body a byte at a time")
        << headers << QByteArray("a") << 100 << 10'000 << 2000 << 30'000
        << "Сервер присылает данные слишком медленно" << false;
}

void TestHttpClient::limitsEndTheRequest()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, drip);
    QFETCH(int, everyMs);
    QFETCH(int, silenceMs);
    QFETCH(int, slowWindowMs);
    QFETCH(int, totalMs);
    QFETCH(QString, failure);
    QFETCH(bool, socketCounted);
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
    options.stallTimeoutMs = silenceMs;
    options.slowWindowMs = slowWindowMs;
    options.totalTimeoutMs = totalMs;
    // Each row's short limit is 4 s at most; the others are 10 s and more.
    const std::optional<HttpResponse> response =
        requestEndingWithin(options, server.url("/"), std::chrono::seconds(8), socketCounted);
    QVERIFY2(response, "the request still runs");
    QVERIFY(!response->received);
    QVERIFY2(response->failure.startsWith(failure), qPrintable(response->failure));
}

void TestHttpClient::limitsCountTheConnectionInUse_data()
{
    // One client asks host A, perhaps host B, then A again, and A's
    // connection is kept in between: the limits of the last request judge
    // the bytes of A's connection, not of another the client keeps.
    QTest::addColumn<bool>("bFirst");   // B is asked before A
    QTest::addColumn<bool>("redirect"); // A's first reply is a 302 to B
    QTest::addColumn<bool>("viaB");
    QTest::addColumn<bool>("bChatters"); // B sends on its idle connection during the last request
    QTest::addColumn<Then>("then");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<int>("connectionsToA");
    QTest::addColumn<QString>("failure"); // the start of the last request's failure
    const QString tooSlow = QStringLiteral("Сервер присылает данные слишком медленно");
    QTest::newRow("A, then A creeping")
        << false << false << false << false << Then::Creeps << 1000 << 1 << tooSlow;
    QTest::newRow("A, B, then A creeping")
        << false << false << true << false << Then::Creeps << 1000 << 1 << tooSlow;
    QTest::newRow("B, A, then A creeping")
        << true << false << false << false << Then::Creeps << 1000 << 1 << tooSlow;
    QTest::newRow("a 302 to B, B, then A creeping")
        << false << true << true << false << Then::Creeps << 1000 << 1 << tooSlow;
    QTest::newRow("A, B, then A silent while B chatters")
        << false << false << true << true << Then::Silent << 1000 << 1
        << QStringLiteral("Сервер молчит дольше 1 с");
    // The client looks at the kept connection while A waits, then retries on
    // a fresh one: that one is counted from its own start.
    QTest::newRow("A, B, then A closes the kept connection and creeps on a fresh one")
        << false << false << true << false << Then::ClosesThenCreeps << 3000 << 2 << tooSlow;
}

void TestHttpClient::limitsCountTheConnectionInUse()
{
    QFETCH(bool, bFirst);
    QFETCH(bool, redirect);
    QFETCH(bool, viaB);
    QFETCH(bool, bChatters);
    QFETCH(Then, then);
    QFETCH(int, silenceMs);
    QFETCH(int, connectionsToA);
    QFETCH(QString, failure);
    std::atomic<bool> lastRequestArrived{false};
    RawServer hostB([&](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        if (!bChatters) {
            readRequest(raw, socket); // keeps the connection until the client drops it
            return;
        }
        while (!raw.stopping() && !lastRequestArrived)
            raw.pause(std::chrono::milliseconds(10));
        while (raw.send(socket, "x"))
            raw.pause(std::chrono::milliseconds(200));
    });
    const QString addressOfB = hostB.url("/b");
    std::atomic<int> connections{0};
    RawServer hostA([&](RawServer& raw, QTcpSocket& socket) {
        if (++connections == 1) {
            raw.send(socket, redirect
                                 ? "HTTP/1.1 302 Found\r\nLocation: " + addressOfB.toStdString() +
                                       "\r\nContent-Length: 0\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            if (!readRequest(raw, socket))
                return;
            lastRequestArrived = true;
            if (then == Then::ClosesThenCreeps) {
                raw.pause(std::chrono::milliseconds(1500));
                return;
            }
        }
        if (then == Then::Silent)
            raw.pause(std::chrono::seconds(30));
        else
            creep(raw, socket);
    });
    HttpOptions options = quickOptions();
    options.stallTimeoutMs = silenceMs;
    options.slowWindowMs = 2500;
    HttpClient client(options);
    if (bFirst)
        QCOMPARE(client.request(addressOfB).body, QByteArray("ok"));
    const HttpResponse first = client.request(hostA.url("/a"));
    QVERIFY2(first.received, qPrintable(first.failure));
    QCOMPARE(first.status, redirect ? 302 : 200);
    if (viaB) {
        const QString address = redirect ? client.resolvedLocation() : addressOfB;
        QCOMPARE(client.request(address).body, QByteArray("ok"));
    }
    const HttpResponse last = client.request(hostA.url("/a"));
    QVERIFY(!last.received);
    QVERIFY2(last.failure.startsWith(failure), qPrintable(last.failure));
    QCOMPARE(connections.load(), connectionsToA);
}

void TestHttpClient::nothingOfOneRequestIsLeftForTheNext_data()
{
    // One client reads two replies in a row; the second must come out as a
    // fresh client reads it. Each row's first reply leaves some state behind
    // that, were it not reset, would change what the second one gives.
    QTest::addColumn<Script>("first");
    QTest::addColumn<Read>("firstRead");
    QTest::addColumn<Script>("second");
    QTest::addColumn<Read>("secondRead");
    QTest::addColumn<QString>("shows"); // in the second's outcome, whoever reads it
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<int>("connections");       // the two requests take; 0: any
    QTest::addColumn<QString>("secondAddress"); // empty: the server's
    const Read request = Read::ByRequest;
    const Read asText = Read::ByText;
    const Read sink = Read::BySink;
    const Script small = page("small");
    const Script cut = {
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort", {}, 0, false, After::Closes};
    const Script closes = {{}, {}, 0, false, After::Closes};
    const QString broken = QStringLiteral("failure \"Соединение с сервером оборвалось");
    const Limits usual;
    const QByteArray utf8 = "Content-Type: text/html; charset=utf-8\r\n";
    // The client closes the connection after such a reply: the next request
    // takes a new one.
    const QByteArray closing = "Content-Type: text/html\r\nConnection: close\r\n";

    // What the reply says of itself.
    QTest::newRow("a large page, then a small one")
        << page(QByteArray(100'000, 'a')) << request << small << request << "body \"small\""
        << usual << 1 << QString();
    const Script notFound = {"HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n" +
                             QByteArray(100, 'x')};
    QTest::newRow("a 404 whose body is not read, then a page")
        << notFound << request << small << request << "status 200" << usual << 0 << QString();
    QTest::newRow("a 404 whose body is not read, then a cut reply")
        << notFound << request << cut << request << broken << usual << 0 << QString();
    QTest::newRow("a redirect with a type, then no reply")
        << Script{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n" + closing +
                  "Content-Length: 0\r\n\r\n"}
        << request << closes << request << "received 0, status 0 \"\", type \"\", location \"\""
        << usual << 2 << QString();
    QTest::newRow("a redirect, then a page")
        << Script{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"}
        << asText << page("<p>two</p>") << asText << "resolved location \"\"" << usual << 1
        << QString();
    QTest::newRow("a page, then a relative redirect")
        << small << request
        << Script{"HTTP/1.1 302 Found\r\nLocation: next\r\nContent-Length: 0\r\n\r\n"} << asText
        << "/two/next\"" << usual << 1 << QString();
    QTest::newRow("no reply, then a page")
        << closes << request << small << request << "failure \"\"" << usual << 2 << QString();
    QTest::newRow("a reply refused at its length, then a cut one")
        << page(QByteArray(2 << 20, 'a')) << request << cut << request << broken
        << Limits{10'000, 30'000, 30'000, 1 << 20} << 0 << QString();
    const Script longStatusLine = {
        "HTTP/1.1 200 " + QByteArray(150'000, 'a') + "\r\n\r\n", {}, 0, false, After::Closes};
    const QString tooLong =
        QStringLiteral("failure \"Строка заголовка в ответе сервера слишком длинная\"");
    QTest::newRow("a page, then a status line over 100 KB")
        << small << request << longStatusLine << request << tooLong << usual << 1 << QString();
    // libcurl sends the second request on the kept connection, finds it
    // reset and asks again on a fresh one: the failure is the fresh one's.
    QTest::newRow("a page whose connection resets at the next request, then a status line over "
                  "100 KB")
        << Script{small.head, {}, 0, false, After::ResetsWhenAskedAgain} << request
        << longStatusLine << request << tooLong << usual << 2 << QString();
    const QByteArray headerLines =
        QByteArray("X-Line: " + QByteArray(1000, 'a') + "\r\n").repeated(150);
    QTest::newRow("headers of 150 KiB, then 150 KiB more")
        << page("one", headerLines) << request << page("two", headerLines) << request
        << "body \"two\"" << usual << 1 << QString();
    QTest::newRow("bodies of 0.8 MiB each, with a limit of 1 MiB")
        << page(QByteArray(800 << 10, 'a')) << request << page(QByteArray(800 << 10, 'b'))
        << request << "received 1" << Limits{10'000, 30'000, 30'000, 1 << 20} << 1 << QString();
    QTest::newRow("a page, then an address of a scheme not spoken")
        << small << request << small << request << "failure \"Адреса вида «https» не загружаются"
        << usual << 1 << QStringLiteral("https://127.0.0.1:1/");

    // A page read as text, and how the next page is read.
    QTest::newRow("a long page, then a short one, charsets in their headers")
        << page(QStringLiteral("<p>Первая страница</p>").repeated(100).toUtf8(), utf8) << asText
        << page(QStringLiteral("<p>Вторая</p>").toUtf8(), utf8) << asText
        << QStringLiteral("text \"<p>Вторая</p>\"") << usual << 1 << QString();
    QTest::newRow("a page in UTF-8, then one whose meta names windows-1251")
        << page(QStringLiteral("<p>Первая</p>").toUtf8(), utf8) << asText
        << page("<meta charset=windows-1251>\xC2\xF2\xEE\xF0\xE0\xFF") << asText
        << QStringLiteral("text \"<meta charset=windows-1251>Вторая\"") << usual << 1 << QString();
    QTest::newRow("a page read as text, then bytes as they are")
        << page(QStringLiteral("<p>Первая</p>").toUtf8(), utf8) << asText
        << page("\xC2\xF2\xEE", utf8) << request << QStringLiteral("body \"\u00C2\u00F2\u00EE\"")
        << usual << 1 << QString();
    // Pages handed to a sink as they arrive, as the import reads them.
    QTest::newRow("a long page to a sink, then a short one to a sink")
        << page(QByteArray(100'000, 'a'), utf8) << sink << page("<p>two</p>") << sink
        << QStringLiteral("sink type \"text/html\", length 10, body \"<p>two</p>\"") << usual << 1
        << QString();
    QTest::newRow("a page to a sink, then one read as text")
        << page(QByteArray(100'000, 'a'), utf8) << sink
        << page(QStringLiteral("<p>Вторая</p>").toUtf8(), utf8) << asText
        << QStringLiteral("text \"<p>Вторая</p>\"") << usual << 1 << QString();
    QTest::newRow("a page read as text, then one to a sink")
        << page(QStringLiteral("<p>Первая</p>").repeated(100).toUtf8(), utf8) << asText
        << page("<p>two</p>", utf8) << sink
        << QStringLiteral("sink type \"text/html; charset=utf-8\", length 10, body \"<p>two</p>\"")
        << usual << 1 << QString();

    // The limits' clocks and counts.
    QTest::newRow("a silent server, then a page")
        << Script{"HTTP/1.1 200 OK\r\n", {}, 0, false, After::Hangs} << request << small << request
        << "body \"small\"" << Limits{1000} << 2 << QString();
    QTest::newRow("a server too slow, then a page")
        << Script{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", {"a"}, 100, true} << request
        << small << request << "body \"small\"" << Limits{10'000, 1000} << 2 << QString();
    QTest::newRow("a server too long, then a page")
        << Script{"HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n",
                  {QByteArray(4096, 'a')},
                  20,
                  true}
        << request << small << request << "body \"small\"" << Limits{10'000, 30'000, 2000} << 2
        << QString();
    // The second reply brings a byte every 100 ms, done in 1.6 s: too slow
    // for a window of 1 s, unless bytes of the first count for it.
    const Script slowSecond = {"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n",
                               QByteArrayList(16, "b"), 100};
    const QString tooSlow = QStringLiteral("failure \"Сервер присылает данные слишком медленно");
    QTest::newRow("a large page, then a slow one on a new connection")
        << Script{page(QByteArray(64 << 10, 'a'), closing).head, {}, 0, false, After::Closes}
        << request << slowSecond << request << tooSlow << Limits{10'000, 1000} << 2 << QString();
    QTest::newRow("a large page, then a slow one on the kept connection")
        << page(QByteArray(4 << 20, 'a')) << request << slowSecond << request << tooSlow
        << Limits{10'000, 1000} << 1 << QString();
}

void TestHttpClient::nothingOfOneRequestIsLeftForTheNext()
{
    QFETCH(Script, first);
    QFETCH(Read, firstRead);
    QFETCH(Script, second);
    QFETCH(Read, secondRead);
    QFETCH(QString, shows);
    QFETCH(Limits, limits);
    QFETCH(int, connections);
    QFETCH(QString, secondAddress);
    std::atomic<int> replies{0};
    std::atomic<int> connectionsMade{0};
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        ++connectionsMade;
        for (;;) {
            const Script& script = replies++ == 0 ? first : second;
            play(raw, socket, script);
            if (script.after == After::Closes || !readRequest(raw, socket))
                return;
            if (script.after == After::ResetsWhenAskedAgain) {
                reset(socket);
                return;
            }
        }
    });
    if (secondAddress.isEmpty())
        secondAddress = server.url("/two/page");

    // The client, and the connections it keeps, end before a fresh client
    // asks the server, which serves one connection at a time.
    auto client = std::make_unique<HttpClient>(withLimits(limits));
    if (firstRead != Read::ByRequest) {
        try {
            if (firstRead == Read::BySink)
                client->get(server.url("/one/page"),
                            BodySink{[](const QByteArray&, qint64) {}, [](QByteArrayView) {}});
            else
                textOf(*client, server.url("/one/page"));
        } catch (const HttpError&) {
        }
    } else {
        client->request(server.url("/one/page"));
    }
    const QString afterFirst = outcome(*client, secondRead, secondAddress);
    client.reset();
    if (connections > 0)
        QCOMPARE(connectionsMade.load(), connections);

    HttpClient fresh(withLimits(limits));
    const QString alone = outcome(fresh, secondRead, secondAddress);
    QVERIFY2(alone.contains(shows), qPrintable(alone));
    QVERIFY2(
        afterFirst == alone,
        qPrintable(QStringLiteral("after the first: %1\n   alone: %2").arg(afterFirst, alone)));
}

void TestHttpClient::slowRepliesWithinTheLimitsAreRead_data()
{
    QTest::addColumn<int>("thinkMs"); // before the first byte
    QTest::addColumn<int>("pieces");  // then the body in this many pieces
    QTest::addColumn<int>("everyMs"); // this far apart
    // Until its first byte only the silence limit waits for a server.
    QTest::newRow("thinks longer than the slow window first") << 2500 << 1 << 0;
    // Four times the lowest rate, for three slow windows.
    QTest::newRow("a steady trickle above the lowest rate") << 0 << 12 << 250;
}

void TestHttpClient::slowRepliesWithinTheLimitsAreRead()
{
    QFETCH(int, thinkMs);
    QFETCH(int, pieces);
    QFETCH(int, everyMs);
    const QByteArray piece(1024, 'a');
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        raw.pause(std::chrono::milliseconds(thinkMs));
        raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Length: " +
                             std::to_string(pieces * piece.size()) + "\r\n\r\n");
        for (int i = 0; i < pieces; ++i) {
            raw.send(socket, piece.toStdString());
            raw.pause(std::chrono::milliseconds(everyMs));
        }
    });
    HttpOptions options = quickOptions();
    options.slowWindowMs = 1000;
    options.minBytesPerSecond = 1024;
    HttpClient client(options);
    const HttpResponse response = client.request(server.url("/"));
    QVERIFY2(response.received, qPrintable(response.failure));
    QCOMPARE(response.body, piece.repeated(pieces));
}

void TestHttpClient::failuresAreSaidInRussian_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: nobody listens
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused") << QByteArray() << "http://127.0.0.1:1/"
                             << "Сервер отказал в соединении";
    QTest::newRow("blank address") << QByteArray() << QString(11, u' ') << "Неверный адрес";
    QTest::newRow("https") << QByteArray() << "https://127.0.0.1:1/"
                           << "Адреса вида «https» не загружаются";
    QTest::newRow("closed without a word") << QByteArray("-") << "/"
                                           << "Сервер закрыл соединение, ничего не ответив";
    // Reset once the request is read: the cause said, the library's words not.
    QTest::newRow("reset") << QByteArray("!") << "/"
                           << "Сервер разорвал соединение";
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
        if (reply == "!")
            reset(socket);
        else if (reply != "-")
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
        textOf(client, server.url("/"));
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
    QCOMPARE(textOf(client, server.url("/foto/my photo.jpg")),
             QStringLiteral("/foto/my%20photo.jpg"));
    QCOMPARE(textOf(client, server.url("/фото/1.jpg?и=%41")),
             QStringLiteral("/%D1%84%D0%BE%D1%82%D0%BE/1.jpg?%D0%B8=%41"));
    // A user name and password in the address are not sent, in no form.
    const QString withUser =
        QStringLiteral("http://user:secret@127.0.0.1:%1/who").arg(server.port());
    QCOMPARE(textOf(client, withUser), QStringLiteral("/who"));
    QCOMPARE(authorization, std::string());
    // Everything up to the last '@' is the user's, also a password with '@'.
    const QString atInPassword =
        QStringLiteral("http://user:p@ss@127.0.0.1:%1/who").arg(server.port());
    QCOMPARE(textOf(client, atInPassword), QStringLiteral("/who"));
    QCOMPARE(authorization, std::string());
}

void TestHttpClient::cookieStoreIsBounded()
{
    TestServer server;
    // /set/a/40 sets the cookies a0 ... a39, and one of 5000 characters. The
    // b cookies are HttpOnly: they count with their host all the same.
    server.routes().Get(
        R"(/set/(\w)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int count = std::stoi(request.matches[2]);
            const std::string letter = request.matches[1].str();
            for (int i = 0; i < count; ++i) {
                response.headers.emplace("Set-Cookie", letter + std::to_string(i) + "=v; Path=/" +
                                                           (letter == "b" ? "; HttpOnly" : ""));
            }
            response.headers.emplace("Set-Cookie", "huge=" + std::string(5000, 'v') + "; Path=/");
            response.set_content("set", "text/plain");
        });
    // /sized/a/4096 sets the cookie "a" with name and value 4096 bytes long.
    server.routes().Get(
        R"(/sized/(\w)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1].str() + std::string(95, 'n');
            const std::string value(std::stoi(request.matches[2]) - name.size(), 'v');
            response.headers.emplace("Set-Cookie", name + "=" + value + "; Path=/");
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
        const QString url =
            QStringLiteral("http://%1:%2/names").arg(QLatin1String(host)).arg(server.port());
        return textOf(client, url).split(u' ', Qt::SkipEmptyParts);
    };

    // Each host keeps its 50 newest cookies, and none over 4 KiB.
    HttpClient client(quickOptions());
    textOf(client, server.url("/set/a/40"));
    textOf(client, server.url("/set/b/40"));
    const QStringList kept = names(client, "127.0.0.1");
    QCOMPARE(kept.size(), 50);
    QCOMPARE(kept.filter(QRegularExpression(QStringLiteral("^b"))).size(), 40);
    QVERIFY(!kept.contains(QStringLiteral("huge")));

    // The whole store keeps its newest, whichever host set them.
    HttpOptions small = quickOptions();
    small.maxCookies = 60;
    HttpClient bounded(small);
    textOf(bounded, server.url("/set/a/40"));
    textOf(bounded, QStringLiteral("http://localhost:%1/set/b/40").arg(server.port()));
    QCOMPARE(names(bounded, "localhost").size(), 40);
    QCOMPARE(names(bounded, "127.0.0.1").size(), 20);
    // Cookies the server sets again keep working after the store was cut.
    textOf(bounded, server.url("/set/c/3"));
    QVERIFY(names(bounded, "127.0.0.1").contains(QStringLiteral("c2")));

    // A cookie of exactly 4 KiB, name and value, is kept.
    HttpClient sized(quickOptions());
    textOf(sized, server.url("/sized/a/4096"));
    QCOMPARE(names(sized, "127.0.0.1"), QStringList{QStringLiteral("a") + QString(95, u'n')});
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
    QCOMPARE(textOf(client, server.url("/page")), QString::fromUtf8(page));
    const QString encodings = QString::fromStdString(offered);
    QVERIFY2(encodings.contains(QLatin1String("gzip")) &&
                 encodings.contains(QLatin1String("deflate")),
             offered.c_str());
}

void TestHttpClient::compressionBombEndsAtTheSizeLimit()
{
    // About 32 MB that unpack to 32 GiB of zeros, sent whether asked for or
    // not, in pieces of about 1 MB (1 GiB unpacked) until the client hangs up.
    // Reading up to the limit takes some 64 KB of it; what the system holds
    // on the way is some MB.
    const QByteArray start = gzipBomb(1);
    const QByteArray piece = gzipBomb(1025).sliced(start.size());
    constexpr int kPieces = 32;
    std::atomic<int> piecesSent{0};
    RawServer server([&](RawServer& raw, QTcpSocket& socket) {
        if (!raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                              "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" +
                                  start.toStdString()))
            return;
        const std::string bytes = piece.toStdString();
        while (piecesSent < kPieces && raw.send(socket, bytes))
            ++piecesSent;
    });
    const HttpOptions options = quickOptions();
    HttpClient client(options);
    const qint64 peakBefore = ProcessMemory::peakResidentBytes();
    const HttpResponse response = client.request(server.url("/"));
    QVERIFY(!response.received);
    QCOMPARE(response.failure, QStringLiteral("Ответ сервера больше 64 МиБ"));
    // Ended at the limit: the client took not nearly all of the bomb.
    QVERIFY2(piecesSent < kPieces / 2, qPrintable(QString::number(piecesSent)));
    // The decoded page is held up to the limit, never the whole of it: the
    // process grows by a few times the limit at most (more under
    // AddressSanitizer, which keeps freed blocks for a while), far below the
    // 32 GiB the reply unpacks to.
    const qint64 growth = ProcessMemory::peakResidentBytes() - peakBefore;
    QVERIFY2(growth < 8 * options.maxBodyBytes, qPrintable(QString::number(growth >> 20)));
}

void TestHttpClient::characterSplitBetweenPiecesIsDecodedWhole()
{
    // The page arrives in three pieces, which part the two bytes of a
    // Cyrillic letter and the two of another.
    const QByteArray page = QStringLiteral("<p>Привет</p>").toUtf8();
    RawServer server([&page](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Content-Length: " +
                             std::to_string(page.size()) + "\r\n\r\n" +
                             page.first(4).toStdString());
        raw.pause(std::chrono::milliseconds(200));
        raw.send(socket, page.sliced(4, 2).toStdString());
        raw.pause(std::chrono::milliseconds(200));
        raw.send(socket, page.sliced(6).toStdString());
    });
    HttpClient client(quickOptions());
    QCOMPARE(textOf(client, server.url("/")), QStringLiteral("<p>Привет</p>"));
}

// A body handed to a sink arrives whole, in the pieces the wire brings, with
// its type and length first; a reply outside the 200s gives it nothing.
void TestHttpClient::sinkTakesTheBodyAsItArrives()
{
    const QByteArray page = QByteArray("<p>Url=\"/фото/1.jpg\"</p>\n").repeated(100'000);
    RawServer plain([&page](RawServer& raw, QTcpSocket& socket) {
        raw.send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Content-Length: " +
                             std::to_string(page.size()) + "\r\n\r\n" +
                             page.first(1000).toStdString());
        raw.pause(std::chrono::milliseconds(100));
        raw.send(socket, page.sliced(1000).toStdString());
    });
    TestServer server;
    server.routes().Get("/packed", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip(page).toStdString(), "text/html; charset=utf-8");
    });
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("<p>gone</p>", "text/html");
    });
    server.start();
    HttpClient client(quickOptions());
    QByteArray type;
    qint64 length = -2;
    QByteArray body;
    int pieces = 0;
    const BodySink sink{[&](const QByteArray& contentType, qint64 announced) {
                            type = contentType;
                            length = announced;
                            body.clear();
                            pieces = 0;
                        },
                        [&](QByteArrayView piece) {
                            body += piece;
                            ++pieces;
                        }};
    client.get(plain.url("/"), sink);
    QCOMPARE(type, QByteArray("text/html; charset=utf-8"));
    QCOMPARE(length, page.size());
    QVERIFY(body == page);
    QVERIFY(pieces > 1);

    client.get(server.url("/packed"), sink);
    QCOMPARE(length, -1); // it unpacks to more than it announces
    QVERIFY(body == page);

    length = -2;
    try {
        client.get(server.url("/missing"), sink);
        QFAIL("a 404 is a failure");
    } catch (const HttpProtocolError& failure) {
        QCOMPARE(failure.errorCode(), 404);
    }
    QCOMPARE(length, -2);
}

void TestHttpClient::socketIsKnownByItsAddresses()
{
    // Two connections to one server differ in their local ports alone, as
    // those a client keeps to one server it reached by two names.
    for (const QHostAddress& host :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        QTcpServer server;
        if (!server.listen(host)) {
            QVERIFY2(host.protocol() == QAbstractSocket::IPv6Protocol,
                     qPrintable(server.errorString()));
            continue; // a machine without IPv6
        }
        QTcpSocket one;
        QTcpSocket two;
        one.connectToHost(host, server.serverPort());
        two.connectToHost(host, server.serverPort());
        QVERIFY(one.waitForConnected(10'000));
        QVERIFY(two.waitForConnected(10'000));
        const QByteArray address = host.toString().toLatin1();
        const auto connects = [&](const QTcpSocket& socket, const QByteArray& localAddress,
                                  int localPort, const QByteArray& remoteAddress, int remotePort) {
            return SocketBytes::connects(std::uintptr_t(socket.socketDescriptor()),
                                         localAddress.constData(), localPort,
                                         remoteAddress.constData(), remotePort);
        };
        const int port = server.serverPort();
        QVERIFY(connects(one, address, one.localPort(), address, port));
        QVERIFY(connects(two, address, two.localPort(), address, port));
        QVERIFY(!connects(one, address, two.localPort(), address, port));
        QVERIFY(!connects(one, address, port, address, one.localPort()));
        const QByteArray other = host.protocol() == QAbstractSocket::IPv4Protocol
                                     ? QByteArray("127.0.0.2")
                                     : QByteArray("::2");
        QVERIFY(!connects(one, address, one.localPort(), other, port));
        QVERIFY(!connects(one, other, one.localPort(), address, port));
        // An address written another way is the same address.
        if (host.protocol() == QAbstractSocket::IPv6Protocol)
            QVERIFY(connects(one, "0:0:0:0:0:0:0:1", one.localPort(), address, port));
    }
}

void TestHttpClient::onlyTheCallerRelaxesRevocationChecks()
{
    // The program's own clients check revocation in full. Only a caller that
    // asks, as a test serving its own certificate without revocation data,
    // has it at best effort. (Schannel alone reads the flag; OpenSSL, here,
    // checks no revocation unless told where to find it.)
    QCOMPARE(ClientForTests(TFmine::pageFetchOptions()).tlsOptions(), 0L);
    QCOMPARE(ClientForTests(PictureDownload::defaultOptions()).tlsOptions(), 0L);
    HttpOptions relaxed = PictureDownload::defaultOptions();
    relaxed.revocationBestEffort = true;
    QCOMPARE(ClientForTests(relaxed).tlsOptions(), long(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

void TestHttpClient::cancelledRequestIsNotSent()
{
    // The request is cancelled as soon as its connection has been made, and
    // does not go out: up to the client's close, the server reads nothing.
    // The client runs on this thread, so it asks the listener itself.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    bool connected = false;
    {
        HttpOptions options = quickOptions();
        options.cancelled = [&listener, &connected] {
            connected = connected || listener.waitForNewConnection(0);
            return connected;
        };
        HttpClient client(options);
        const HttpResponse response =
            client.request(QStringLiteral("http://127.0.0.1:%1/page").arg(listener.serverPort()));
        QVERIFY(!response.received);
        QCOMPARE(response.failure, QStringLiteral("Загрузка прервана"));
    }
    QVERIFY(connected);
    QTcpSocket* connection = listener.nextPendingConnection();
    QVERIFY(connection);
    QByteArray sent;
    while (connection->waitForReadyRead(10'000))
        sent += connection->readAll();
    sent += connection->readAll();
    QCOMPARE(connection->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(sent, QByteArray());
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

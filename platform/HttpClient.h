#pragma once

#include "ErrorReport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <functional>

#include <curl/curl.h>

// How a client talks HTTP, and the limits that end a request. A limit that
// ends a request makes it a failure with a Russian text saying which.
struct HttpOptions {
    QList<QByteArray> headers;         // "Name: value" lines sent with every request
    QByteArray protocols = "http";     // schemes the client speaks, as libcurl names them
    int connectTimeoutMs = 30'000;     // for the TCP connection to be made
    int stallTimeoutMs = 60'000;       // no byte from the server for this long ends the request
    int slowWindowMs = 30'000;         // from the first byte on, each such window must bring
    qint64 minBytesPerSecond = 1024;   // at least this many bytes a second on average
    int totalTimeoutMs = 300'000;      // a request as a whole
    qint64 maxBodyBytes = 64ll << 20;  // a larger reply in the 200s ends the request
    qint64 maxHeaderBytes = 256 << 10; // all header lines of a reply together
    int maxCookiesPerHost = 50;        // kept cookies; the oldest go first
    int maxCookies = 3000;
    int maxCookieBytes = 4096;       // name and value of one cookie; a larger one is not kept
    std::function<bool()> cancelled; // asked before sending, then once a second; true ends it
    QByteArray certificateFile;      // trusted certificates in place of the system's, if set
    // Schannel (libcurl on Windows) asks for revocation data; a test's own
    // certificate has none, and with this set its absence is no failure.
    bool revocationBestEffort = false;
};

// One reply as received, or why none was.
struct HttpResponse {
    bool received = false;
    QString failure; // in Russian, what went wrong when nothing was received
    int status = 0;
    QString statusLine; // "HTTP/1.1 404 Not Found" as sent, one character per byte
    QString location;   // the "Location" header as received, or empty
    QByteArray contentType;
    QByteArray body; // only of a reply in the 200s; others are not read
};

// An ordinary failure of the client: no reply, or a reply it refuses.
class HttpError : public AppError
{
public:
    using AppError::AppError;
};

// A reply whose status is outside the 200s. Its message is the status line.
class HttpProtocolError : public HttpError
{
public:
    HttpProtocolError(int errorCode, const QString& statusLine)
        : HttpError(statusLine), m_errorCode(errorCode)
    {
    }
    int errorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// Takes the body of a reply in the 200s piece by piece as it arrives.
struct BodySink {
    // A body begins: the reply's Content-Type, and its Content-Length or -1
    // (unknown, or a compressed body, which unpacks to more).
    std::function<void(const QByteArray& contentType, qint64 length)> begin;
    std::function<void(QByteArrayView piece)> take;
};

// A blocking HTTP/1.1 GET client over libcurl. Redirects are never followed,
// no proxy is used whatever the environment says, and cookies that replies set
// are kept for the client's life, within the limits of the options, and sent
// with later requests. Addresses are sent as a browser sends them.
class HttpClient
{
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse request(const QString& url);

    // The body of a reply in the 200s goes to `sink` as it arrives, and the
    // client keeps none of it. Throws HttpProtocolError for other statuses
    // and HttpError when no reply was received.
    void get(const QString& url, const BodySink& sink);

    // The "Location" of the last reply, resolved against the address that was
    // requested (scheme, host and port included) when it is not absolute;
    // empty when the reply had none.
    QString resolvedLocation() const;

protected:
    // What the tests look at and switch, through a client of their own that
    // derives from this one.

    // The TLS options libcurl is given: revocation is checked in full unless
    // the options ask for best effort (which only Schannel, on Windows, reads).
    long tlsOptions() const;
    // The limits also count the bytes the system says the socket received,
    // header bytes libcurl holds back among them; off, they count only what
    // libcurl hands over, as on systems that do not say.
    bool m_countSocketBytes = true;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static int onConnection(void* self, char* remoteAddress, char* localAddress, int remotePort,
                            int localPort);
    CURL* newHandle();
    // Whether the caller has cancelled the request; if so, says so as the
    // reason the transfer ends.
    bool stoppedByCaller();
    bool checkLimits();
    // Counts bytes libcurl handed over, and those the kernel received.
    void noteReceived(qint64 handedOver);
    qint64 socketBytes() const;
    int responseCode() const;
    void limitCookies();

    using Clock = std::chrono::steady_clock;

    HttpOptions m_options;
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;

    // What the request that runs knows; each request starts from a fresh one.
    struct Transfer {
        HttpResponse response;
        QString abortReason;
        bool headersDone = false;
        bool bodySkipped = false; // a reply outside the 200s: its body is not read
        qint64 headerBytes = 0;
        QByteArray contentLength; // of the reply being read; null before the header
        bool compressed = false;  // the reply names a content encoding
        int status = 0;           // of the reply being read, once its header has ended
        qint64 received = 0;      // bytes from the server, headers included
        qint64 handedOver = 0;    // of these, those libcurl has handed over
        Clock::time_point started = Clock::now();
        Clock::time_point lastActivity = started;
        Clock::time_point windowStart;
        Clock::time_point lastSocketLook;
        qint64 handedOverAtLook = -1; // handedOver when the kernel was last asked
        qint64 windowStartBytes = 0;
        bool windowOpen = false;
        std::array<char, CURL_ERROR_SIZE> errorText{}; // libcurl's words for a failure
        // The socket of the connection the request runs on, once libcurl has
        // taken one; bad where the system cannot tell which it is.
        curl_socket_t socket = CURL_SOCKET_BAD;
        // What that socket had received when taken, then at the last look;
        // -1 before either.
        qint64 socketCounted = -1;
        qint64 socketReceived = 0; // bytes it received during this request
        qint64 bodyBytes = 0;      // of the body, as libcurl handed them over
    };
    Transfer m_transfer;
    // The sockets libcurl opened, for connections it may keep and use again
    // for a later request; some may have closed since.
    QList<curl_socket_t> m_sockets;

    // Set while get() hands a body to a sink.
    const BodySink* m_sink = nullptr;

    QString m_lastUrl;
    QString m_lastLocation;
    QHash<QByteArray, quint64> m_cookieAges; // first seen, by domain, path and name
    quint64 m_cookiesSeen = 0;
};

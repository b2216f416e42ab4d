#pragma once

#include "ErrorReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

typedef void CURL;
struct curl_slist;

struct HttpOptions {
    QList<QByteArray> headers;        // "Name: value" lines sent with every request
    QByteArray protocols = "http";    // schemes the client speaks, as libcurl names them
    int connectTimeoutMs = 30'000;    // for the TCP connection to be made
    int stallTimeoutMs = 60'000;      // no byte from the server for this long ends the request
    qint64 maxBodyBytes = 64ll << 20; // a larger reply ends the request
    std::function<bool()> cancelled;  // asked now and then; true ends the request
    QByteArray certificateFile;       // trusted certificates in place of the system's, if set
};

// One reply as received, or why none was.
struct HttpResponse {
    bool received = false;
    QString failure; // the client's own text when nothing was received
    int status = 0;
    QString statusLine; // "HTTP/1.1 404 Not Found", without the line end
    QString location;   // the "Location" header as received, or empty
    QByteArray contentType;
    QByteArray body;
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

// A blocking HTTP/1.1 GET client over libcurl. Redirects are never followed,
// no proxy is used whatever the environment says, and cookies that replies set
// are kept for the client's life and sent with later requests.
class HttpClient
{
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse request(const QString& url);

    // The body of a reply in the 200s, decoded by the header's charset, else
    // the page's own, else one character per byte. Throws HttpProtocolError
    // for other statuses and HttpError when no reply was received.
    QString get(const QString& url);

    // The "Location" of the last reply, resolved against the address that got
    // that reply when it is not absolute; empty when the reply had none.
    QString resolvedLocation() const;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long, long long, long long, long long);
    void noteActivity();

    HttpOptions m_options;
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    HttpResponse m_current;
    QString m_abortReason;
    std::chrono::steady_clock::time_point m_lastActivity;
    QString m_lastUrl;
    QString m_lastLocation;
};

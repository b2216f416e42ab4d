#include "HttpClient.h"

#include "FetchText.h"
#include "RequestAddress.h"
#include "SocketBytes.h"
#include "SocketFailure.h"

#include <QScopeGuard>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace
{

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray headerValue(const QByteArray& line, const QByteArray& lowerName)
{
    if (line.size() <= lowerName.size() || line.at(lowerName.size()) != ':')
        return {};
    if (line.first(lowerName.size()).toLower() != lowerName)
        return {};
    return line.mid(lowerName.size() + 1).trimmed();
}

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1 << 20), 'g', 4);
}

QString bodyTooLarge(const HttpOptions& options)
{
    return QStringLiteral("Ответ сервера больше %1 МиБ").arg(mebibytes(options.maxBodyBytes));
}

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'g', 4);
}

QString schemeOf(const QByteArray& address)
{
    const qsizetype end = address.indexOf("://");
    return end > 0 ? QString::fromLatin1(address.first(end)) : QString();
}

QString withDetail(const QString& cause, const QString& detail)
{
    return detail.isEmpty() ? cause : cause + QStringLiteral(" (%1)").arg(detail);
}

// What went wrong, in words a user reads, when libcurl gave up on its own:
// the cause in Russian, and libcurl's or the system's words in brackets
// only where they add something to it. Two failures of one kind read the
// same.
QString failureText(CURLcode code, const QByteArray& address, bool anyReceived, bool headersDone,
                    const HttpOptions& options, const QString& libraryWords, long systemError)
{
    const QString detail = fetch::withoutElapsedTime(libraryWords);
    const SocketFailure::Kind socketFailure = SocketFailure::kindOf(systemError);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        // After bytes from the server, a reply that is no HTTP/1.x.
        if (anyReceived)
            return withDetail(QStringLiteral("Сервер ответил не по протоколу HTTP"), detail);
        return fetch::schemeNotLoaded(schemeOf(address));
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Неверный адрес");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Сервер не найден");
    case CURLE_COULDNT_CONNECT:
        switch (socketFailure) {
        case SocketFailure::Kind::Refused:
            return QStringLiteral("Сервер отказал в соединении");
        case SocketFailure::Kind::TimedOut:
            return QStringLiteral("Сервер не ответил на попытку соединения");
        case SocketFailure::Kind::Unreachable:
            return QStringLiteral("Сервер недоступен по сети");
        default:
            return withDetail(QStringLiteral("Не удалось соединиться с сервером"), detail);
        }
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Сервер не принял соединение за %1 с")
            .arg(seconds(options.connectTimeoutMs));
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Сервер закрыл соединение, ничего не ответив");
    case CURLE_RECV_ERROR:
        // A chunk size that is no number, or too large a one, is the server
        // breaking the protocol, not the connection breaking.
        if (detail.contains(QLatin1String("chunked-encoding")))
            return withDetail(QStringLiteral("Сервер ответил не по протоколу HTTP"), detail);
        Q_FALLTHROUGH();
    case CURLE_SEND_ERROR:
        if (socketFailure == SocketFailure::Kind::Reset)
            return QStringLiteral("Сервер разорвал соединение");
        return QStringLiteral("Соединение с сервером оборвалось");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Соединение с сервером оборвалось до конца ответа");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
        return withDetail(QStringLiteral("Сервер ответил не по протоколу HTTP"), detail);
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a header line longer than its buffer this way.
        return headersDone ? QStringLiteral("Не хватило памяти")
                           : QStringLiteral("Строка заголовка в ответе сервера слишком длинная");
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Сжатые данные ответа повреждены");
    case CURLE_PEER_FAILED_VERIFICATION:
        return withDetail(QStringLiteral("Сертификат сервера не заслуживает доверия"),
                          fetch::certificateReason(detail));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return withDetail(QStringLiteral("Не удалось установить защищённое соединение"), detail);
    default:
        return withDetail(QStringLiteral("Загрузка не удалась"), detail);
    }
}

} // namespace

HttpClient::HttpClient(HttpOptions options) : m_options(std::move(options))
{
    initialiseCurlOnce();
    for (const QByteArray& header : m_options.headers)
        m_headers = curl_slist_append(m_headers, header.constData());
    // An empty "Expect:" keeps libcurl from adding one of its own.
    m_headers = curl_slist_append(m_headers, "Expect:");
    m_curl = newHandle();
}

CURL* HttpClient::newHandle()
{
    CURL* curl = curl_easy_init();
    if (!curl)
        throw HttpError(QStringLiteral("Не удалось создать HTTP-клиент"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_options.protocols.constData());
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // an empty proxy overrides http_proxy and friends
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Large reads: a page of many megabytes arrives in fewer, larger pieces.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L << 10);
    // Every encoding libcurl can decode is offered, and a compressed reply is
    // decoded whether it was asked for or not; the size limit counts the
    // decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (!m_options.certificateFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.certificateFile.constData());
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, tlsOptions());
    // curl_easy_setopt takes any argument; each callback goes through a
    // variable of libcurl's own type for it, so the compiler checks it
    // against the call libcurl makes.
    const curl_write_callback headerCallback = &HttpClient::onHeader;
    const curl_write_callback bodyCallback = &HttpClient::onBody;
    const curl_xferinfo_callback progressCallback = &HttpClient::onProgress;
    const curl_sockopt_callback socketCallback = &HttpClient::onSocket;
    const curl_prereq_callback connectionCallback = &HttpClient::onConnection;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bodyCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, socketCallback);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, connectionCallback);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    return curl;
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

HttpResponse HttpClient::request(const QString& url)
{
    m_transfer = Transfer();

    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_transfer.errorText.data());
    const QByteArray address = address::forRequest(url);
    curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());

    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    char* effective = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective);
    m_lastUrl = effective ? QString::fromUtf8(effective) : QString::fromUtf8(address);
    if (code == CURLE_OK || m_transfer.bodySkipped) {
        m_transfer.response.status = responseCode();
        m_transfer.response.received = true;
    } else if (!m_transfer.abortReason.isEmpty()) {
        m_transfer.response.failure = m_transfer.abortReason;
    } else {
        const char* errorText = m_transfer.errorText.data();
        const QString libraryWords =
            QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
        long systemError = 0;
        curl_easy_getinfo(m_curl, CURLINFO_OS_ERRNO, &systemError);
        m_transfer.response.failure =
            failureText(code, address, m_transfer.received > 0, m_transfer.headersDone, m_options,
                        libraryWords, systemError);
    }
    if (!m_transfer.response.received || m_transfer.bodySkipped)
        m_transfer.response.body.clear();
    m_lastLocation = m_transfer.response.received ? m_transfer.response.location : QString();
    limitCookies();
    return std::move(m_transfer.response);
}

void HttpClient::get(const QString& url, const BodySink& sink)
{
    m_sink = &sink;
    const auto noSink = qScopeGuard([this] { m_sink = nullptr; });
    const HttpResponse response = request(url);
    if (!response.received)
        throw HttpError(response.failure);
    if (response.status < 200 || response.status > 299)
        throw HttpProtocolError(response.status, response.statusLine);
}

QString HttpClient::resolvedLocation() const
{
    const QUrl location(m_lastLocation);
    if (m_lastLocation.isEmpty() || !location.isRelative())
        return m_lastLocation;
    return QUrl(m_lastUrl).resolved(location).toString(QUrl::FullyEncoded);
}

long HttpClient::tlsOptions() const
{
    return m_options.revocationBestEffort ? long(CURLSSLOPT_REVOKE_BEST_EFFORT) : 0L;
}

int HttpClient::responseCode() const
{
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return int(status);
}

void HttpClient::noteReceived(qint64 handedOver)
{
    m_transfer.handedOver += handedOver;
    const qint64 received = std::max(m_transfer.handedOver, m_transfer.socketReceived);
    if (received <= m_transfer.received)
        return;
    if (!m_transfer.windowOpen) {
        // The slow-transfer rule counts from the first byte; before it, the
        // silence rule alone waits for the server.
        m_transfer.windowOpen = true;
        m_transfer.windowStart = Clock::now();
        m_transfer.windowStartBytes = m_transfer.received;
    }
    m_transfer.received = received;
    m_transfer.lastActivity = Clock::now();
}

int HttpClient::onSocket(void* self, curl_socket_t socket, curlsocktype)
{
    QList<curl_socket_t>& sockets = static_cast<HttpClient*>(self)->m_sockets;
    if (!sockets.contains(socket)) // a closed socket's number comes again
        sockets.append(socket);
    return CURL_SOCKOPT_OK;
}

int HttpClient::onConnection(void* self, char* remoteAddress, char* localAddress, int remotePort,
                             int localPort)
{
    auto* client = static_cast<HttpClient*>(self);
    // The connection is there and the request not yet sent: a request
    // cancelled meanwhile does not go out at all.
    if (client->stoppedByCaller())
        return CURL_PREREQFUNC_ABORT;
    // A kept connection found dead once the request went out is replaced by
    // a fresh one. Its failure is not the request's, but libcurl (7.88) keeps
    // the words of the first failure of a request and writes no others.
    client->m_transfer.errorText[0] = '\0';
    // libcurl keeps connections to several servers and names the one a
    // request runs on (a new one, a kept one, or a fresh one in place of a
    // dead one) only by its addresses: the socket that has them is its socket.
    client->m_transfer.socket = CURL_SOCKET_BAD;
    if (client->m_countSocketBytes) {
        // A socket the system no longer counts is closed, or no longer libcurl's.
        client->m_sockets.removeIf(
            [](curl_socket_t socket) { return SocketBytes::received(std::uintptr_t(socket)) < 0; });
        for (const curl_socket_t socket : std::as_const(client->m_sockets)) {
            if (SocketBytes::connects(std::uintptr_t(socket), localAddress, localPort,
                                      remoteAddress, remotePort)) {
                client->m_transfer.socket = socket;
                break;
            }
        }
    }
    // Counted from here: what a kept connection received before is no reply
    // to this request.
    client->m_transfer.socketCounted = client->socketBytes();
    return CURL_PREREQFUNC_OK;
}

qint64 HttpClient::socketBytes() const
{
    // The system counts every byte that arrives, also those of a header line
    // that libcurl has not finished reading.
    if (m_transfer.socket == CURL_SOCKET_BAD || !m_countSocketBytes)
        return -1;
    return SocketBytes::received(std::uintptr_t(m_transfer.socket));
}

bool HttpClient::stoppedByCaller()
{
    if (!m_options.cancelled || !m_options.cancelled())
        return false;
    m_transfer.abortReason = QStringLiteral("Загрузка прервана");
    return true;
}

bool HttpClient::checkLimits()
{
    if (stoppedByCaller())
        return false;
    // Bytes the kernel has received beyond those libcurl has handed over.
    // While libcurl hands bytes over they tell of the server's activity, so
    // the kernel is asked only a few times a second then: a page arriving at
    // full speed calls here thousands of times.
    Clock::time_point now = Clock::now();
    if (m_transfer.handedOver == m_transfer.handedOverAtLook ||
        now - m_transfer.lastSocketLook >= std::chrono::milliseconds(100)) {
        m_transfer.lastSocketLook = now;
        m_transfer.handedOverAtLook = m_transfer.handedOver;
        if (const qint64 received = socketBytes(); received >= 0) {
            if (m_transfer.socketCounted >= 0 && received > m_transfer.socketCounted) {
                m_transfer.socketReceived += received - m_transfer.socketCounted;
                noteReceived(0);
                now = Clock::now();
            }
            m_transfer.socketCounted = received;
        }
    }
    const auto elapsed = [now](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    };
    if (elapsed(m_transfer.started) >= m_options.totalTimeoutMs) {
        m_transfer.abortReason =
            QStringLiteral("Загрузка длится дольше %1 с").arg(seconds(m_options.totalTimeoutMs));
        return false;
    }
    if (elapsed(m_transfer.lastActivity) >= m_options.stallTimeoutMs) {
        m_transfer.abortReason =
            QStringLiteral("Сервер молчит дольше %1 с").arg(seconds(m_options.stallTimeoutMs));
        return false;
    }
    if (m_transfer.windowOpen && elapsed(m_transfer.windowStart) >= m_options.slowWindowMs) {
        const qint64 needed = m_options.minBytesPerSecond * m_options.slowWindowMs / 1000;
        if (m_transfer.received - m_transfer.windowStartBytes < needed) {
            m_transfer.abortReason =
                QStringLiteral("Сервер присылает данные слишком медленно: меньше "
                               "%1 байт в секунду за %2 с")
                    .arg(m_options.minBytesPerSecond)
                    .arg(seconds(m_options.slowWindowMs));
            return false;
        }
        m_transfer.windowStart = now;
        m_transfer.windowStartBytes = m_transfer.received;
    }
    return true;
}

size_t HttpClient::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<HttpClient*>(self);
    const qint64 bytes = qint64(size * count);
    client->noteReceived(bytes);
    client->m_transfer.headerBytes += bytes;
    if (client->m_transfer.headerBytes > client->m_options.maxHeaderBytes) {
        client->m_transfer.abortReason = QStringLiteral("Заголовки ответа сервера больше %1 КиБ")
                                             .arg(client->m_options.maxHeaderBytes >> 10);
        return 0;
    }
    QByteArray line(data, bytes);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    HttpResponse& response = client->m_transfer.response;
    if (line.startsWith("HTTP/")) {
        // A new status line (after an interim 100) starts the reply afresh.
        response.statusLine = QString::fromLatin1(line);
        response.location.clear();
        response.contentType.clear();
        client->m_transfer.contentLength.clear();
        client->m_transfer.compressed = false;
        client->m_transfer.headersDone = false;
    } else if (line.isEmpty()) {
        client->m_transfer.headersDone = true;
        // A reply in the 200s that announces more than the limit is refused
        // before its body is read.
        const int status = client->responseCode();
        client->m_transfer.status = status;
        curl_off_t length = -1;
        curl_easy_getinfo(client->m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (status >= 200 && status <= 299 && length > client->m_options.maxBodyBytes) {
            client->m_transfer.abortReason = bodyTooLarge(client->m_options);
            return 0;
        }
        if (status >= 200 && status <= 299 && client->m_sink) {
            client->m_sink->begin(response.contentType,
                                  client->m_transfer.compressed ? -1 : qint64(length));
            return size * count;
        }
        // The body is read into room made for it at once, not grown and
        // copied again and again. A compressed body unpacks to more than it
        // announces, so only a plain one is taken at its word.
        if (status >= 200 && status <= 299 && length > 0 && !client->m_transfer.compressed)
            client->m_transfer.response.body.reserve(qsizetype(length));
    } else if (const QByteArray location = headerValue(line.trimmed(), "location");
               !location.isNull()) {
        response.location = QString::fromUtf8(location);
    } else if (const QByteArray type = headerValue(line.trimmed(), "content-type");
               !type.isNull()) {
        response.contentType = type;
    } else if (const QByteArray encoding = headerValue(line.trimmed(), "content-encoding");
               !encoding.isNull()) {
        client->m_transfer.compressed = encoding.toLower() != "identity";
    } else if (const QByteArray length = headerValue(line.trimmed(), "content-length");
               !length.isNull()) {
        // Two different lengths leave the body's end unknown: the reply is
        // refused, not read to either.
        if (!client->m_transfer.contentLength.isNull() &&
            client->m_transfer.contentLength != length) {
            client->m_transfer.abortReason = QStringLiteral("Сервер ответил не по протоколу HTTP "
                                                            "(разные значения Content-Length)");
            return 0;
        }
        client->m_transfer.contentLength = length;
    }
    return size * count;
}

size_t HttpClient::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<HttpClient*>(self);
    const qint64 bytes = qint64(size * count);
    client->noteReceived(bytes);
    const int status = client->m_transfer.status;
    if (status < 200 || status > 299) {
        // Nothing uses the body of such a reply: the reply is complete with
        // its status line and headers, however long the body would run.
        client->m_transfer.bodySkipped = true;
        return 0;
    }
    client->m_transfer.bodyBytes += bytes;
    if (client->m_transfer.bodyBytes > client->m_options.maxBodyBytes) {
        client->m_transfer.abortReason = bodyTooLarge(client->m_options);
        return 0;
    }
    if (client->m_sink)
        client->m_sink->take(QByteArrayView(data, bytes));
    else
        client->m_transfer.response.body.append(data, bytes);
    return size * count;
}

int HttpClient::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpClient*>(self)->checkLimits() ? 0 : 1;
}

void HttpClient::limitCookies()
{
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(m_curl, CURLINFO_COOKIELIST, &cookies) != CURLE_OK)
        return;
    struct Cookie {
        QByteArray line;
        QByteArray key;
        QByteArray host;
        quint64 age;
        bool tooLarge;
    };
    QList<Cookie> all;
    for (curl_slist* item = cookies; item; item = item->next) {
        // Netscape format: domain, subdomains, path, secure, expiry, name, value.
        const QByteArray line(item->data);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 7)
            continue;
        QByteArray host = fields[0];
        if (host.startsWith("#HttpOnly_"))
            host = host.mid(10);
        if (host.startsWith('.'))
            host = host.mid(1);
        const QByteArray key = fields[0] + '\t' + fields[2] + '\t' + fields[5];
        auto age = m_cookieAges.find(key);
        if (age == m_cookieAges.end())
            age = m_cookieAges.insert(key, ++m_cookiesSeen);
        const bool tooLarge = fields[5].size() + fields[6].size() > m_options.maxCookieBytes;
        all.append({line, key, host.toLower(), age.value(), tooLarge});
    }
    curl_slist_free_all(cookies);

    // The newest first; each host and the whole store keep their newest.
    std::sort(all.begin(), all.end(),
              [](const Cookie& a, const Cookie& b) { return a.age > b.age; });
    QList<const Cookie*> kept;
    std::map<QByteArray, int> perHost;
    for (const Cookie& cookie : all) {
        if (!cookie.tooLarge && kept.size() < m_options.maxCookies &&
            ++perHost[cookie.host] <= m_options.maxCookiesPerHost)
            kept.append(&cookie);
    }
    // Only the kept cookies keep their age; cookies that are gone are forgotten.
    QHash<QByteArray, quint64> ages;
    for (const Cookie* cookie : kept)
        ages.insert(cookie->key, cookie->age);
    m_cookieAges = std::move(ages);
    if (kept.size() == all.size())
        return;
    // libcurl takes no more cookies into a handle that has just received
    // many, so the kept ones go into a new handle that replaces this one.
    CURL* fresh = newHandle();
    for (auto cookie = kept.rbegin(); cookie != kept.rend(); ++cookie)
        curl_easy_setopt(fresh, CURLOPT_COOKIELIST, (*cookie)->line.constData());
    curl_easy_cleanup(m_curl);
    m_curl = fresh;
    m_sockets.clear(); // the old handle's connections closed with it
}

#include "HttpClient.h"

#include "TextDecoding.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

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

} // namespace

HttpClient::HttpClient(HttpOptions options) : m_options(std::move(options))
{
    initialiseCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw HttpError(QStringLiteral("Не удалось создать HTTP-клиент"));
    for (const QByteArray& header : m_options.headers)
        m_headers = curl_slist_append(m_headers, header.constData());
    // An empty "Expect:" keeps libcurl from adding one of its own.
    m_headers = curl_slist_append(m_headers, "Expect:");

    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, m_options.protocols.constData());
    curl_easy_setopt(m_curl, CURLOPT_PROXY, ""); // an empty proxy overrides http_proxy and friends
    curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_options.maxBodyBytes));
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    if (!m_options.certificateFile.isEmpty())
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_options.certificateFile.constData());
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &HttpClient::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &HttpClient::onBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &HttpClient::onProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

HttpResponse HttpClient::request(const QString& url)
{
    m_current = HttpResponse();
    m_abortReason.clear();
    noteActivity();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorText);
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(m_curl, CURLOPT_URL, address.constData());

    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    m_lastUrl = url;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        m_current.status = int(status);
        m_current.received = true;
    } else if (!m_abortReason.isEmpty()) {
        m_current.failure = m_abortReason;
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        m_current.failure =
            QStringLiteral("Ответ сервера больше %1 МиБ").arg(mebibytes(m_options.maxBodyBytes));
    } else {
        m_current.failure =
            QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)).trimmed();
    }
    if (!m_current.received)
        m_current.body.clear();
    m_lastLocation = m_current.location;
    return std::move(m_current);
}

QString HttpClient::get(const QString& url)
{
    const HttpResponse response = request(url);
    if (!response.received)
        throw HttpError(response.failure);
    if (response.status < 200 || response.status > 299)
        throw HttpProtocolError(response.status, response.statusLine);
    return text::decodeBody(response.body, response.contentType);
}

QString HttpClient::resolvedLocation() const
{
    const QUrl location(m_lastLocation);
    if (m_lastLocation.isEmpty() || !location.isRelative())
        return m_lastLocation;
    return QUrl(m_lastUrl).resolved(location).toString(QUrl::FullyEncoded);
}

void HttpClient::noteActivity()
{
    m_lastActivity = std::chrono::steady_clock::now();
}

size_t HttpClient::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<HttpClient*>(self);
    client->noteActivity();
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    HttpResponse& response = client->m_current;
    if (line.startsWith("HTTP/")) {
        // A new status line (after an interim 100) starts the reply afresh.
        response.statusLine = QString::fromUtf8(line);
        response.location.clear();
        response.contentType.clear();
    } else if (const QByteArray location = headerValue(line, "location"); !location.isNull()) {
        response.location = QString::fromUtf8(location);
    } else if (const QByteArray type = headerValue(line, "content-type"); !type.isNull()) {
        response.contentType = type;
    }
    return size * count;
}

size_t HttpClient::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<HttpClient*>(self);
    client->noteActivity();
    const qint64 bytes = qint64(size * count);
    if (client->m_current.body.size() + bytes > client->m_options.maxBodyBytes) {
        client->m_abortReason = QStringLiteral("Ответ сервера больше %1 МиБ")
                                    .arg(mebibytes(client->m_options.maxBodyBytes));
        return 0;
    }
    client->m_current.body.append(data, bytes);
    return size * count;
}

int HttpClient::onProgress(void* self, long long, long long, long long, long long)
{
    auto* client = static_cast<HttpClient*>(self);
    if (client->m_options.cancelled && client->m_options.cancelled()) {
        client->m_abortReason = QStringLiteral("Загрузка прервана");
        return 1;
    }
    const auto silent = std::chrono::steady_clock::now() - client->m_lastActivity;
    if (silent >= std::chrono::milliseconds(client->m_options.stallTimeoutMs)) {
        client->m_abortReason = QStringLiteral("Сервер молчит дольше %1 с")
                                    .arg(client->m_options.stallTimeoutMs / 1000.0);
        return 1;
    }
    return 0;
}

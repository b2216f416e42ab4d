#include "PageImport.h"

#include "BackgroundThread.h"
#include "FetchText.h"
#include "PipelinedScanner.h"
#include "TextDecoding.h"

#include <limits>

PageImport::PageImport(HttpOptions options, QObject* parent)
    : QObject(parent), m_worker(std::make_unique<BackgroundThread>())
{
    qRegisterMetaType<PageImport::Result>();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const QString stopped = fetch::kFailurePrefix + QStringLiteral("Загрузка прервана");
        m_stoppedUpTo = m_request;
        Result result;
        result.status = CommandStatus::Failed;
        result.failure = stopped;
        end(std::move(result));
    });
    setOptions(std::move(options));
}

PageImport::~PageImport()
{
    // The request under way ends at once, and the worker before the client.
    m_stoppedUpTo = std::numeric_limits<quint64>::max();
    m_worker.reset();
}

void PageImport::setOptions(HttpOptions options, bool https)
{
    options.cancelled = [this] { return m_workerRequest <= m_stoppedUpTo; };
    options.protocols = protocols(https);
    // A page and the redirects it may take, each within its limits. Taken by
    // the next fetch: the deadline of one under way stays.
    const int requests = 1 + (https ? kMaxRedirects : 1);
    m_deadlineMs = requests * (options.connectTimeoutMs + options.totalTimeoutMs) + 10'000;
    m_client = std::make_shared<HttpClient>(std::move(options));
    m_https = https;
}

QByteArray PageImport::protocols(bool https)
{
    return https ? QByteArrayLiteral("http,https") : QByteArrayLiteral("http");
}

void PageImport::start(const QString& url, const QString& searchStart, const QString& searchEnd)
{
    if (m_running)
        return;
    m_running = true;
    const quint64 request = ++m_request;
    m_deadline.start(m_deadlineMs);
    m_worker->run([this, client = m_client, https = m_https, request, url, searchStart,
                   searchEnd]() mutable {
        m_workerRequest = request;
        Result result;
        try {
            result = fetchPage(*client, url, searchStart, searchEnd, https);
        } catch (...) {
            result.status = CommandStatus::Failed;
            result.error = std::current_exception();
        }
        // The destructor waits for this job, so `this` is still there; the
        // result is dropped with it when it has gone meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, request, result = std::move(result)]() mutable {
                take(request, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void PageImport::cancel()
{
    if (!m_running)
        return;
    m_stoppedUpTo = m_request;
    Result result;
    result.status = CommandStatus::Cancelled;
    end(std::move(result));
}

void PageImport::take(quint64 request, Result result)
{
    // Only the fetch asked for last, and still awaited, ends the import.
    if (!m_running || request != m_request)
        return;
    end(std::move(result));
}

void PageImport::end(Result result)
{
    m_deadline.stop();
    m_running = false;
    emit finished(result);
}

PageImport::Result PageImport::fetchPage(HttpClient& client, const QString& url,
                                         const QString& searchStart, const QString& searchEnd,
                                         bool https)
{
    links::PipelinedScanner scanner(searchStart, searchEnd);
    const BodySink sink{[&scanner](const QByteArray& contentType,
                                   qint64 length) { scanner.begin(contentType, length); },
                        [&scanner](QByteArrayView piece) { scanner.take(piece); }};
    Result result;
    result.failure = fetchEntry(client, url, sink, https);
    if (result.failure.isEmpty())
        result.links = scanner.finish(&result.cut);
    else
        result.status = CommandStatus::Failed;
    return result;
}

QString PageImport::fetchText(HttpClient& client, const QString& url, bool https)
{
    QByteArray body;
    QByteArray type;
    const BodySink sink{[&](const QByteArray& contentType, qint64) {
                            type = contentType;
                            body.clear();
                        },
                        [&body](QByteArrayView piece) { body += piece; }};
    const QString failure = fetchEntry(client, url, sink, https);
    return fetch::fetchText(failure.isEmpty() ? text::decodeBody(body, type) : failure);
}

QString PageImport::fetchEntry(HttpClient& client, const QString& url, const BodySink& sink,
                               bool https)
{
    // A fetch has exactly one entry: the page, or the line saying why not.
    try {
        client.get(url, sink);
        return {};
    } catch (const HttpProtocolError& failure) {
        if (https ? !fetch::isRedirect(failure.errorCode()) : failure.errorCode() != 302)
            return fetch::kOtherStatusPrefix + failure.message();
    } catch (const HttpError& failure) {
        return fetch::kFailurePrefix + failure.message();
    }
    // Each Location is resolved against the address that sent it; the
    // client refuses one of a scheme it does not speak.
    for (int followed = 1;; ++followed) {
        try {
            client.get(client.resolvedLocation(), sink);
            return {};
        } catch (const HttpProtocolError& next) {
            if (!https || !fetch::isRedirect(next.errorCode()))
                return fetch::kRedirectFailedPrefix + next.message();
            if (followed == kMaxRedirects)
                return fetch::kRedirectFailedPrefix +
                       QStringLiteral("Сервер переадресует больше %1 раз подряд")
                           .arg(kMaxRedirects);
        } catch (const HttpError& next) {
            return fetch::kRedirectFailedPrefix + next.message();
        }
    }
}

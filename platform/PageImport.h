#pragma once

#include "CommandStatus.h"
#include "HttpClient.h"
#include "PageScan.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

class BackgroundThread;

// The page fetch of an import: the page and its redirects, fetched on a
// worker of its own with one client kept for the import's life, so cookies
// carry from one page to the next. With https off, http addresses alone are
// taken and one 302 is followed; with https on, http and https addresses are
// taken and up to kMaxRedirects redirects in a row (301, 302, 303, 307, 308),
// each to an http or https address. The page's links are found on
// the worker as its bytes arrive, and only they come back: the page itself
// is never kept. A fetch ends in a plain result handed to the thread the
// import lives in.
class PageImport : public QObject
{
    Q_OBJECT
public:
    struct Result {
        CommandStatus status = CommandStatus::Done;
        // Failed: the line saying why the page did not come, or empty when
        // `error` says it.
        QString failure;
        links::LinkBlock links; // Done: the page's links
        bool cut = false;       // Done: too many overlapping links, the first ones only
        // Failed: an error of no ordinary kind, for the caller to raise again.
        std::exception_ptr error;
    };

    static constexpr int kMaxRedirects = 5;

    explicit PageImport(HttpOptions options, QObject* parent = nullptr);
    ~PageImport() override;
    Q_DISABLE_COPY_MOVE(PageImport)

    // A new client for the fetches started from now on, speaking the schemes
    // `https` allows; returns at once. A fetch under way goes on with the
    // client it started with.
    void setOptions(HttpOptions options, bool https = false);

    // Starts fetching and returns at once; does nothing while a fetch runs.
    // The links are what stands between the two markers.
    void start(const QString& url, const QString& searchStart, const QString& searchEnd);
    // Ends the fetch at once: finished() says so now. A request not yet sent
    // is not sent; one under way stops within about a second; nothing of it
    // arrives later.
    void cancel();
    bool running() const { return m_running; }

    // The schemes a client of the fetch speaks.
    static QByteArray protocols(bool https);

signals:
    void finished(const PageImport::Result& result);

protected:
    // For the tests, through an import of their own that derives from this
    // one: the fetch text of the same fetch, on the calling thread: the page
    // decoded whole, or the line saying why not, with CR LF behind.
    static QString fetchText(HttpClient& client, const QString& url, bool https = false);

private:
    // The fetch itself, on the calling thread: the page's links, or the line
    // saying why not. The client speaks the schemes that `https` allows.
    static Result fetchPage(HttpClient& client, const QString& url, const QString& searchStart,
                            const QString& searchEnd, bool https);
    // Hands the page to `sink`, following the redirects `https` allows, or
    // returns the line saying why it could not.
    static QString fetchEntry(HttpClient& client, const QString& url, const BodySink& sink,
                              bool https);
    void take(quint64 request, Result result);
    void end(Result result);

    // The client the next fetch takes with it to the worker; each fetch
    // keeps the one it took until it ends, there.
    std::shared_ptr<HttpClient> m_client;
    std::unique_ptr<BackgroundThread> m_worker;
    QTimer m_deadline; // backs up the limits each request carries
    int m_deadlineMs = 0;
    bool m_https = false; // of the next fetch's client, set with it
    bool m_running = false;
    quint64 m_request = 0;
    // The worker's request is stopped when it is not above this one.
    std::atomic<quint64> m_workerRequest{0};
    std::atomic<quint64> m_stoppedUpTo{0};
};

Q_DECLARE_METATYPE(PageImport::Result)

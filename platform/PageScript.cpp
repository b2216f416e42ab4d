#include "PageScript.h"

#include "ErrorReport.h"
#include "EventWait.h"

#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <memory>

namespace PageScript
{

namespace
{

// Waits until `done` holds, the time runs out or `stop` says so (which
// throws Stopped). Returns whether `done` held.
bool waitFor(const std::function<bool()>& done, int limitMs, const Stop& stop)
{
    const bool ended = runEventsUntil([&] { return done() || (stop && stop()); }, limitMs);
    if (stop && stop())
        throw Stopped();
    return ended;
}

} // namespace

bool load(QWebEnginePage* page, const std::function<void()>& start, int limitMs, const Stop& stop)
{
    struct Outcome {
        bool finished = false;
        bool ok = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const QMetaObject::Connection connection =
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [outcome](bool ok) {
            outcome->finished = true;
            outcome->ok = ok;
        });
    start();
    const auto disconnect = qScopeGuard([&connection] { QObject::disconnect(connection); });
    const bool finished = waitFor([&outcome] { return outcome->finished; }, limitMs, stop);
    if (finished && !outcome->ok)
        throw AppError(QStringLiteral("Браузер не смог открыть страницу"));
    return finished;
}

QVariant run(QWebEnginePage* page, const QString& script, int limitMs, const Stop& stop)
{
    struct Answer {
        bool arrived = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant& value) {
                            answer->arrived = true;
                            answer->value = value;
                        });
    if (!waitFor([&answer] { return answer->arrived; }, limitMs, stop))
        throw AppError(QStringLiteral("Браузер не ответил на запрос к документу"));
    return answer->value;
}

int limitForText(qsizetype characters, int msPerMi, int fixedMs)
{
    const qint64 counted = std::min<qint64>(characters, qint64(1024) << 20);
    return fixedMs + int((counted * msPerMi) >> 20);
}

QString literal(QStringView text)
{
    static const char kHex[] = "0123456789abcdef";
    QString quoted;
    quoted.reserve(text.size() + text.size() / 8 + 2);
    quoted += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            quoted += u'\\';
            quoted += c;
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029 || c.isSurrogate()) {
            // Control characters and line separators may not stand in a
            // literal; a surrogate keeps its code even when it has no pair.
            quoted += QStringLiteral("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                quoted += QLatin1Char(kHex[(u >> shift) & 0xF]);
        } else {
            quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

} // namespace PageScript

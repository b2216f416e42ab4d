#include "PageScript.h"

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <memory>

namespace PageScript
{

namespace
{

// One wait: an object of its own under the context, holding the deadline
// and the connection to the engine's answer. Whichever of the two comes
// first ends the wait; the other then finds it ended.
template <typename Outcome> class Wait
{
public:
    Wait(QObject* context, int limitMs, Outcome timedOut, std::function<void(Outcome)> then)
        : m_holder(new QObject(context))
    {
        auto state = std::make_shared<State>();
        state->then = std::move(then);
        m_end = [holder = m_holder, state](Outcome outcome) {
            if (state->ended)
                return;
            state->ended = true;
            holder->deleteLater(); // the deadline and the connection go with it
            // A copy: the continuation may end the context, and this with it.
            const std::function<void(Outcome)> continuation = state->then;
            continuation(std::move(outcome));
        };
        QTimer::singleShot(limitMs, m_holder, [end = m_end, timedOut] { end(timedOut); });
    }

    // Receives what the engine sends and knows whether the wait still runs.
    QObject* holder() const { return m_holder; }
    const std::function<void(Outcome)>& end() const { return m_end; }

private:
    struct State {
        bool ended = false;
        std::function<void(Outcome)> then;
    };
    QObject* m_holder;
    std::function<void(Outcome)> m_end;
};

} // namespace

void load(QWebEnginePage* page, const std::function<void()>& start, int limitMs, QObject* context,
          std::function<void(LoadEnd)> then)
{
    // Set on the window's thread, where every load is waited for.
    static bool engineStarted = false;
    if (!engineStarted)
        limitMs = std::max(limitMs, kEngineStartLimitMs);
    const Wait<LoadEnd> wait(context, limitMs, LoadEnd::TimedOut, std::move(then));
    QObject::connect(page, &QWebEnginePage::loadFinished, wait.holder(),
                     [end = wait.end()](bool ok) {
                         if (ok)
                             engineStarted = true;
                         end(ok ? LoadEnd::Loaded : LoadEnd::Failed);
                     });
    start();
}

void run(QWebEnginePage* page, const QString& script, int limitMs, QObject* context,
         std::function<void(std::optional<QVariant>)> then)
{
    const Wait<std::optional<QVariant>> wait(context, limitMs, std::nullopt, std::move(then));
    // The engine keeps the callback until it answers, also after the wait
    // has been dropped: the callback asks first whether it is still there.
    page->runJavaScript(
        script, QWebEngineScript::ApplicationWorld,
        [holder = QPointer<QObject>(wait.holder()), end = wait.end()](const QVariant& value) {
            if (holder)
                end(value);
        });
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

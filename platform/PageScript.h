#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;
class QWebEnginePage;

// Talking to a page of the browser engine from the window's thread. Each
// wait ends on the engine's own callback or at its deadline, whichever comes
// first, and then calls its continuation once; nothing waits in between.
// A wait belongs to a context object: deleting the context drops the wait,
// and its continuation is never called.
namespace PageScript
{

// How long a script of ours may take in a page that is already loaded.
inline constexpr int kScriptLimitMs = 10'000;

// The limit for a script whose work grows with a text: a fixed part, and so
// much per Mi (2^20) characters of the text, the first 1024 Mi counted.
int limitForText(qsizetype characters, int msPerMi, int fixedMs = kScriptLimitMs);

// The engine starts its own processes as the first pages of a run load,
// which takes it about 2 s on a quiet machine and much longer on a busy one:
// until a load has ended in this run, a load may take this long whatever its
// own limit.
inline constexpr int kEngineStartLimitMs = 20'000;

enum class LoadEnd { Loaded, Failed, TimedOut };

// Starts a load with `start`; `then` learns how it ended, at the latest
// limitMs later (kEngineStartLimitMs, if longer, while the engine starts).
void load(QWebEnginePage* page, const std::function<void()>& start, int limitMs, QObject* context,
          std::function<void(LoadEnd)> then);

// Runs a script in the application's own world, which scripts of the page
// cannot see (the pages run none); `then` gets its value, or nothing when no
// answer came within limitMs.
void run(QWebEnginePage* page, const QString& script, int limitMs, QObject* context,
         std::function<void(std::optional<QVariant>)> then);

// The text as a JavaScript string literal, quotes included.
QString literal(QStringView text);

} // namespace PageScript

#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>

class QWebEnginePage;

// Talking to a page of the browser engine from the window's thread, waiting
// with the event loop running, each wait with its deadline.
namespace PageScript
{

// How long a script of ours may take in a page that is already loaded.
inline constexpr int kScriptLimitMs = 10'000;

// The limit for a script whose work grows with a text: a fixed part, and so
// much per Mi (2^20) characters of the text, the first 1024 Mi counted.
int limitForText(qsizetype characters, int msPerMi, int fixedMs = kScriptLimitMs);

// Tells a wait to end early: asked each time the wait wakes up.
using Stop = std::function<bool()>;

// Thrown by a wait that its Stop ended.
class Stopped : public std::exception
{
public:
    const char* what() const noexcept override { return "the wait was ended"; }
};

// Starts a load with `start` and waits for its end, at most limitMs. Returns
// false when the time ran out; throws AppError when the load failed.
bool load(QWebEnginePage* page, const std::function<void()>& start, int limitMs,
          const Stop& stop = {});

// Runs a script in the application's own world, which scripts of the page
// cannot see (the pages run none), and returns its value. Throws AppError
// when no answer comes in time.
QVariant run(QWebEnginePage* page, const QString& script, int limitMs = kScriptLimitMs,
             const Stop& stop = {});

// The text as a JavaScript string literal, quotes included.
QString literal(QStringView text);

} // namespace PageScript

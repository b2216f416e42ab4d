#pragma once

#include <QByteArray>
#include <QtGlobal>

// The rules the browser engine's resolver gets in tests and benchmarks: every
// name but localhost's fails as if it did not exist, so a page that refers to
// the portal or any other host asks no name server and connects nowhere off
// the machine. The program itself sets nothing of the kind.
inline const QByteArray kLoopbackOnlyRules =
    "MAP * ~NOTFOUND , EXCLUDE localhost , EXCLUDE 127.0.0.1";

// Adds the rules to the engine's switches, which the engine reads from this
// variable (quotes keep a switch with blanks whole) when it starts, in this
// process and in every one it starts.
inline void keepEngineOnLoopback()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--host-resolver-rules"))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--host-resolver-rules=\"" + kLoopbackOnlyRules + '"';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

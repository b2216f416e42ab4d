#pragma once

#include "EngineOnLoopback.h"

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <ctime>    // clock_gettime
#include <unistd.h> // geteuid: only Unix has a root whose sandbox must be off
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max, not the system's macros
#endif
#include <windows.h>
#endif

// The engine's sandbox cannot run as root; only then is it turned off. The
// windows draw offscreen unless the caller chose a platform. The engine looks
// up no name off the machine.
inline void prepareBenchEnvironment()
{
    keepEngineOnLoopback();
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The processor time the calling thread has taken so far, in seconds, the
// system's share included.
inline double threadSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, system, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &system, &user))
        return 0;
    const auto ticks = [](const FILETIME& time) { // of 100 ns
        return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return double(ticks(system) + ticks(user)) * 1e-7;
#else
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
#endif
}

// A one-page announcement: a heading, twelve paragraphs with bold, italics
// and a link, and a list.
inline QString announcement()
{
    QString html = QStringLiteral("<h2>Осенняя выставка фотографий</h2>");
    for (int paragraph = 0; paragraph < 12; ++paragraph) {
        html += QStringLiteral(
            "<p>В субботу в <b>городском парке</b> открывается <i>выставка</i> работ "
            "участников клуба. Вход свободный, подробности на <a "
            "href=\"http://portal.example/news\">странице новостей</a>. Фотографы расскажут о "
            "съёмке, покажут оборудование и ответят на вопросы гостей.</p>");
    }
    html += QStringLiteral("<ul><li>10:00 открытие</li><li>12:00 мастер-класс</li>"
                           "<li>15:00 награждение</li></ul>");
    return html;
}

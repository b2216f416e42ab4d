#pragma once

#include "EngineOnLoopback.h"

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h> // geteuid: only Unix has a root whose sandbox must be off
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

// The rich-text conversion on the real browser engine: warm conversions of a
// one-page announcement, and the first conversion after start-up, each in a
// fresh process started as the program starts.

#include "Application.h"
#include "ClipboardConverter.h"
#include "ProgramWindows.h"
#include "RichEdit.h"
#include "Umine.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h> // geteuid: only Unix has a root whose sandbox must be off
#endif

namespace
{

QString announcement()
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

// The announcement as the editor puts it on the clipboard.
void copyAnnouncement(QTextEdit& editor)
{
    editor.setHtml(announcement());
    editor.selectAll();
    editor.copy();
}

// A long announcement: lines of plain text, about `bytes` of them.
QString longAnnouncement(qsizetype bytes)
{
    const QString line = QStringLiteral(
        "Фотографии участников клуба с осенней выставки в городском парке, день %1\n");
    QString text;
    for (qsizetype utf8 = 0, i = 0; utf8 < bytes; ++i) {
        const QString next = line.arg(i);
        utf8 += next.toUtf8().size();
        text += next;
    }
    return text;
}

// The conversion of a long announcement, once, with the clipboard filled as
// the editor fills it; and what the clipboard held for the engine to paste.
std::pair<double, qsizetype> longConversion(QTextEdit& editor, qsizetype bytes)
{
    editor.setPlainText(longAnnouncement(bytes));
    editor.selectAll();
    editor.copy();
    const qsizetype pasted = QGuiApplication::clipboard()->mimeData()->html().size();
    QElapsedTimer clock;
    clock.start();
    const QString html = ClipboardConverter::toHtml(Fmine);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!html.contains(QStringLiteral("день 1000")))
        std::printf("!! the long conversion lost the text\n");
    return {ms, pasted};
}

void warmConversion(benchmark::State& state)
{
    for (auto _ : state) {
        const QString html = ClipboardConverter::toHtml(Fmine);
        if (!html.contains(QStringLiteral("городском парке")))
            state.SkipWithError("the conversion lost the text");
    }
}

// A process that starts as the program does and converts at once; prints
// the time and whether the conversion gave up.
int firstConversion(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    Application app(argc, argv);
    const ProgramWindows windows;
    TFmine& mainWindow = *windows.mainWindow();
    copyAnnouncement(*mainWindow.RichEdit1);
    const qint64 startUp = clock.restart();
    const QString html = mainWindow.ClipboardToHTML(Fmine);
    std::printf("%s %lld %lld\n", html.isEmpty() ? "gave-up" : "ok",
                static_cast<long long>(clock.elapsed()), static_cast<long long>(startUp));
    return 0;
}

void firstConversions(const char* self)
{
    const int runs = 20;
    int succeeded = 0;
    qint64 slowest = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("--first-conversion")});
        child.waitForFinished(60'000);
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        if (words.size() == 3 && words[0] == "ok") {
            ++succeeded;
            slowest = std::max(slowest, words[1].toLongLong());
        }
    }
    std::printf("first conversion after start-up: %d of %d succeeded, slowest %lld ms\n", succeeded,
                runs, static_cast<long long>(slowest));
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's sandbox cannot run as root; only then is it turned off.
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application::prepare();
    if (argc > 1 && std::strcmp(argv[1], "--first-conversion") == 0)
        return firstConversion(argc, argv);

    firstConversions(argv[0]);

    Application app(argc, argv);
    TFmine mainWindow;
    Fmine = &mainWindow;
    mainWindow.show();
    copyAnnouncement(*mainWindow.RichEdit1);
    ClipboardConverter::toHtml(Fmine); // the engine's start-up is not a warm conversion

    benchmark::RegisterBenchmark("conversion/warm", warmConversion)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(5)
        ->ComputeStatistics(
            "max",
            [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A one-page announcement against long ones, each converted once warm.
    copyAnnouncement(*mainWindow.RichEdit1);
    QElapsedTimer clock;
    clock.start();
    ClipboardConverter::toHtml(Fmine);
    const double onePage = clock.nsecsElapsed() / 1e6;
    for (const qsizetype megabytes : {1, 2}) {
        const auto [ms, pasted] = longConversion(*mainWindow.RichEdit1, megabytes << 20);
        std::printf("conversion of a %lld MiB announcement (%.1f Mi characters of markup "
                    "pasted): %.0f ms, %.0f times the one-page announcement's %.0f ms\n",
                    static_cast<long long>(megabytes), pasted / double(1 << 20), ms, ms / onePage,
                    onePage);
    }
    return 0;
}

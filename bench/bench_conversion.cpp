// The rich-text conversion on the real browser engine: warm conversions of a
// one-page announcement, and the first conversion after start-up, each in a
// fresh process started as the program starts.

#include "About.h"
#include "Application.h"
#include "ClipboardConverter.h"
#include "RichEdit.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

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
    TFmine mainWindow;
    Fmine = &mainWindow;
    AboutBox = new TAboutBox(Fmine);
    FKod = new TFKod(Fmine);
    АOpen = new TАOpen(Fmine);
    mainWindow.show();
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
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    return 0;
}

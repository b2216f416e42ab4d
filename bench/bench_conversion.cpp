// The rich-text conversion on the real browser engine: warm conversions of a
// one-page announcement, and the first conversion after start-up, each in a
// fresh process started as the program starts. Then "Собрать" and
// "Просмотреть" pressed with long lists of links, against a short one.

#include "Application.h"
#include "BenchSupport.h"
#include "ClipboardConverter.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "Memo.h"
#include "PageScript.h"
#include "ProgramWindows.h"
#include "RichEdit.h"
#include "UKOD.h"
#include "UOpen.h"
#include "Umine.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{

// The conversion of what the clipboard holds, waited for.
QString convert()
{
    ClipboardConverter converter;
    QString html;
    bool ended = false;
    QObject::connect(&converter, &ClipboardConverter::finished, &converter,
                     [&](const ClipboardConverter::Result& result) {
                         html = result.html;
                         ended = true;
                     });
    converter.start();
    if (!QTest::qWaitFor([&ended] { return ended; }, 120'000))
        std::printf("!! the conversion did not end\n");
    return html;
}

// Waits until the fill has ended and the window it opened has closed again.
void waitForTheFill(const QPointer<QDialog>& window)
{
    const bool ended = QTest::qWaitFor(
        [&window] { return !Fmine->memoFill->running() && !(window && window->isVisible()); },
        120'000);
    if (!ended)
        std::printf("!! the fill did not end\n");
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
    const QString html = convert();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!html.contains(QStringLiteral("день 1000")))
        std::printf("!! the long conversion lost the text\n");
    return {ms, pasted};
}

void warmConversion(benchmark::State& state)
{
    for (auto _ : state) {
        const QString html = convert();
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
    const QString html = convert();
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

// Presses the button and returns the time until the window it opens is
// first painted, after which it is closed; and that window's class name.
std::pair<double, QString> timeUntilPainted(QPushButton* button)
{
    struct PaintWatch : QObject {
        QElapsedTimer clock;
        double ms = -1;
        QPointer<QDialog> window;
        QString shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !window && qobject_cast<QDialog*>(watched)) {
                window = static_cast<QDialog*>(watched);
                shown = QString::fromLatin1(window->metaObject()->className());
            }
            if (event->type() == QEvent::Paint && window && ms < 0 &&
                static_cast<QWidget*>(watched)->window() == window) {
                ms = clock.nsecsElapsed() / 1e6;
                QTimer::singleShot(0, window, &QDialog::close);
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    watch.clock.start();
    button->click();
    if (!QTest::qWaitFor([&watch] { return watch.ms >= 0; }, 120'000))
        std::printf("!! the window did not paint\n");
    waitForTheFill(watch.window.data());
    qApp->removeEventFilter(&watch);
    return {watch.ms, watch.shown};
}

// Pictures on the portal, which the benchmark serves on loopback.
QStringList galleryLinks(int count)
{
    QStringList links;
    for (int i = 0; i < count; ++i)
        links.append(PortalBase +
                     QStringLiteral("/albums/2026/osen/IMG_%1.jpg").arg(i, 6, 10, QChar(u'0')));
    return links;
}

// Presses "Просмотреть" and returns the time until the preview has painted
// its page: from the click until, the window shown, the page has been laid
// out (a script reads its height, which waits for the layout) and the engine
// has made a frame of it (two animation frames have come since); then the
// window is closed.
double previewUntilPagePainted(QPushButton* button)
{
    struct Watch : QObject {
        QElapsedTimer clock;
        double ms = -1;
        QPointer<TАOpen> window;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !window && watched->isWidgetType()) {
                window = qobject_cast<TАOpen*>(static_cast<QWidget*>(watched)->window());
                if (window)
                    QTimer::singleShot(0, window, [this] { askForAFrame(); });
            }
            return false;
        }
        void askForAFrame()
        {
            window->WebBrowser1->page()->runJavaScript(
                QStringLiteral("document.body.offsetHeight; window.framed = false; "
                               "requestAnimationFrame(() => requestAnimationFrame(() => "
                               "{ window.framed = true; })); true"),
                QWebEngineScript::ApplicationWorld);
            poll();
        }
        void poll()
        {
            window->WebBrowser1->page()->runJavaScript(
                QStringLiteral("window.framed === true"), QWebEngineScript::ApplicationWorld,
                [this](const QVariant& framed) {
                    if (!window)
                        return;
                    if (!framed.toBool()) {
                        QTimer::singleShot(5, window, [this] { poll(); });
                        return;
                    }
                    ms = clock.nsecsElapsed() / 1e6;
                    window->close();
                });
        }
    } watch;
    qApp->installEventFilter(&watch);
    watch.clock.start();
    button->click();
    if (!QTest::qWaitFor([&watch] { return watch.ms >= 0; }, 120'000))
        std::printf("!! the window did not paint\n");
    waitForTheFill(watch.window.data());
    qApp->removeEventFilter(&watch);
    return watch.ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "Просмотреть" with 40 000 links in the layout "Первое изображение", whose
// anchors after the first are empty, against "Текстовые ссылки": three
// passes of each in turn, the median of each.
void previewOfEachLayout(TFmine& window)
{
    window.UrlList->clear();
    window.UrlList->addItems(galleryLinks(40'000));
    window.RichEdit1->setPlainText(QStringLiteral("Осенняя выставка в городском парке"));
    std::vector<double> textLinks, oneImage;
    for (int pass = 0; pass < 3; ++pass) {
        window.RadioButton1->click();
        textLinks.push_back(previewUntilPagePainted(window.Просмотреть));
        window.RadioButton3->click();
        oneImage.push_back(previewUntilPagePainted(window.Просмотреть));
    }
    window.RadioButton1->click();
    std::printf("preview at 40k links, one-image / text links: %.2f (goal <= 1.5) (%.0f ms "
                "against %.0f ms; passes %.0f %.0f %.0f against %.0f %.0f %.0f)\n",
                median(oneImage) / median(textLinks), median(oneImage), median(textLinks),
                oneImage[0], oneImage[1], oneImage[2], textLinks[0], textLinks[1], textLinks[2]);
}

struct CommandTimes {
    double assemble = 0;
    double preview = 0;
};

// "Собрать" and "Просмотреть" with the list holding `links` links and a
// one-line announcement, the layout "Текстовые ссылки"; then each phase of
// them alone, printed: the conversion, the memo's fill with the same two
// lines, the read of the memo's text, the preview's write of it.
CommandTimes commandTimes(TFmine& window, int links)
{
    window.UrlList->clear();
    window.UrlList->addItems(galleryLinks(links));
    window.RichEdit1->setPlainText(QStringLiteral("Осенняя выставка в городском парке"));
    const auto [assemble, assembleShown] = timeUntilPainted(window.Button2);
    const auto [preview, previewShown] = timeUntilPainted(window.Просмотреть);
    if (assembleShown != QLatin1String("TFKod") || previewShown != QLatin1String("TАOpen"))
        std::printf("!! with %d links the commands showed %s and %s\n", links,
                    qPrintable(assembleShown), qPrintable(previewShown));

    window.RichEdit1->selectAll();
    window.RichEdit1->copySelection();
    QElapsedTimer clock;
    clock.start();
    const QString html = convert();
    const double conversion = clock.nsecsElapsed() / 1e6;
    const QString markup = window.ReloadAll();
    clock.restart();
    FKod->Memo1->clear();
    FKod->Memo1->addLine(markup);
    FKod->Memo1->addLine(html);
    const double memoFill = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const QString text = FKod->Memo1->text();
    const double memoText = clock.nsecsElapsed() / 1e6;
    TАOpen previewWindow;
    clock.restart();
    QObject writing;
    std::optional<QString> failure;
    previewWindow.writePage(text, QUrl(PortalBase + QStringLiteral("/")), &writing,
                            [&failure](const QString& words) { failure = words; });
    if (!QTest::qWaitFor([&failure] { return failure.has_value(); }, 120'000))
        failure = QStringLiteral("no answer");
    if (!failure->isEmpty())
        std::printf("!! the preview write of %d links failed: %s\n", links, qPrintable(*failure));
    const double previewWrite = clock.nsecsElapsed() / 1e6;
    std::printf("%d links: assemble %.0f ms, preview %.0f ms; phases: memo fill %.0f ms, "
                "memo text %.0f ms, conversion %.0f ms, preview write %.0f ms of %.1f Mi "
                "characters (the wait for the page: %d ms)\n",
                links, assemble, preview, memoFill, memoText, conversion, previewWrite,
                text.size() / double(1 << 20), PageScript::limitForText(text.size(), 3000));
    return {assemble, preview};
}

// The fastest of three passes of each length, taken in turn, so that
// whatever slows the machine for a while slows both.
void commandsAgainstListLength(TFmine& window)
{
    FKod = new TFKod(&window);
    window.RadioButton1->setChecked(true);
    commandTimes(window, 100); // the engine's first page and paste are no part of it
    CommandTimes shortList{1e300, 1e300};
    CommandTimes longList{1e300, 1e300};
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& [links, best] :
             {std::pair{4'000, &shortList}, std::pair{40'000, &longList}}) {
            const CommandTimes times = commandTimes(window, links);
            best->assemble = std::min(best->assemble, times.assemble);
            best->preview = std::min(best->preview, times.preview);
        }
    }
    std::printf("assemble, 40k links / 4k links: %.2f (goal <= 12) (%.0f ms against %.0f ms)\n",
                longList.assemble / shortList.assemble, longList.assemble, shortList.assemble);
    std::printf("preview, 40k links / 4k links: %.2f (goal <= 12) (%.0f ms against %.0f ms)\n",
                longList.preview / shortList.preview, longList.preview, shortList.preview);
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchEnvironment();
    Application::prepare();
    if (argc > 1 && std::strcmp(argv[1], "--first-conversion") == 0)
        return firstConversion(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); // each figure shows as soon as it is known
    // "--commands": Assemble and Preview against the list's length alone.
    const bool commandsAlone = argc > 1 && std::strcmp(argv[1], "--commands") == 0;

    // "--previews": the preview of each layout alone.
    const bool previewsAlone = argc > 1 && std::strcmp(argv[1], "--previews") == 0;

    if (!commandsAlone && !previewsAlone)
        firstConversions(argv[0]);

    Application app(argc, argv);
    // The portal that the pages' links lead to, on loopback: it has nothing.
    TestServer portal;
    portal.routes().Get(
        ".*", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    portal.start();
    TFmine mainWindow;
    Fmine = &mainWindow;
    mainWindow.show();
    PortalBase = portal.url("");
    if (commandsAlone) {
        commandsAgainstListLength(mainWindow);
        return 0;
    }
    if (previewsAlone) {
        FKod = new TFKod(&mainWindow);
        previewOfEachLayout(mainWindow);
        return 0;
    }
    copyAnnouncement(*mainWindow.RichEdit1);
    convert(); // the engine's start-up is not a warm conversion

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
    convert();
    const double onePage = clock.nsecsElapsed() / 1e6;
    for (const qsizetype megabytes : {1, 2}) {
        const auto [ms, pasted] = longConversion(*mainWindow.RichEdit1, megabytes << 20);
        std::printf("conversion of a %lld MiB announcement (%.1f Mi characters of markup "
                    "pasted): %.0f ms, %.0f times the one-page announcement's %.0f ms\n",
                    static_cast<long long>(megabytes), pasted / double(1 << 20), ms, ms / onePage,
                    onePage);
    }
    commandsAgainstListLength(mainWindow);
    previewOfEachLayout(mainWindow);
    return 0;
}

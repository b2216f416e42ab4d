// Start-up as a user meets it: the program and a minimal Qt Widgets window,
// each started as a process of its own (offscreen) and timed until its window
// has painted; then "Собрать" pressed two seconds after start against warm
// ones, each in a fresh process.
//
// Both sides are this executable, which links what the program links (Qt
// WebEngine among it), so their libraries load alike. The program's side
// runs the program's own start-up, ProgramWindows, as app/main.cpp does; the
// program itself carries nothing for the benchmark. A child prints a line
// when its window's first paint comes; the clock runs here, from the start
// of the child until that line arrives.

#include "Application.h"
#include "BenchSupport.h"
#include "Memo.h"
#include "ProgramWindows.h"
#include "RichEdit.h"
#include "UKOD.h"
#include "Umine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr const char* kPaintedLine = "painted";

// Calls `then` at the first paint of the widget.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* widget, std::function<void()> then) : m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            m_then();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

void sayPainted()
{
    std::puts(kPaintedLine);
    std::fflush(stdout);
}

// The program's start-up, ended at the main window's first paint.
int programUntilPainted(int argc, char** argv)
{
    Application::prepare();
    Application app(argc, argv);
    const ProgramWindows windows;
    FirstPaint watch(windows.mainWindow(), [] {
        sayPainted();
        QCoreApplication::exit(0);
    });
    return app.exec();
}

// A minimal Qt Widgets window, ended at its first paint.
int minimalUntilPainted(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.show();
    FirstPaint watch(&window, [] {
        sayPainted();
        QCoreApplication::exit(0);
    });
    return app.exec();
}

// Presses "Собрать" and times it until the HTML code window shows, which
// is then closed. Negative when the memo lacks the announcement.
double assembleMs(TFmine& window)
{
    QElapsedTimer clock;
    double shownAfter = -1;
    struct ShowWatch : QObject {
        std::function<void()> shown;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                shown();
            return false;
        }
    } watch;
    watch.shown = [&] {
        shownAfter = clock.nsecsElapsed() / 1e6;
        QMetaObject::invokeMethod(FKod, &QDialog::reject, Qt::QueuedConnection);
    };
    FKod->installEventFilter(&watch);
    clock.start();
    window.Button2->click();
    FKod->removeEventFilter(&watch);
    if (!FKod->Memo1->text().contains(QStringLiteral("городском парке")))
        return -1;
    return shownAfter;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The program's start-up, "Собрать" pressed two seconds after the process
// began, then warm ones; prints the first time and the warm median.
int programAssembling(int argc, char** argv, const QElapsedTimer& sinceStart)
{
    Application::prepare();
    Application app(argc, argv);
    const ProgramWindows windows;
    TFmine& window = *windows.mainWindow();
    window.RichEdit1->setHtml(announcement());
    QTimer::singleShot(std::max<qint64>(0, 2000 - sinceStart.elapsed()), &window, [&window] {
        const double first = assembleMs(window);
        std::vector<double> warm;
        bool failed = first < 0;
        for (int pass = 0; pass < 9; ++pass) {
            warm.push_back(assembleMs(window));
            failed = failed || warm.back() < 0;
        }
        if (failed)
            std::puts("failed");
        else
            std::printf("%.1f %.1f\n", first, median(warm));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}

// Starts this executable in the given mode; the milliseconds until its first
// output line, and the line.
std::pair<double, QByteArray> runChild(const char* self, const char* mode)
{
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(QString::fromLocal8Bit(self), {QString::fromLatin1(mode)});
    double ms = -1;
    QByteArray line;
    while (line.isEmpty() && child.waitForReadyRead(60'000)) {
        if (child.canReadLine()) {
            ms = clock.nsecsElapsed() / 1e6;
            line = child.readLine().trimmed();
        }
    }
    child.waitForFinished(60'000);
    return {ms, line};
}

void startUp(const char* self)
{
    // In turn, so that whatever slows the machine for a while slows both.
    constexpr int kRuns = 7;
    std::vector<double> program;
    std::vector<double> minimal;
    for (int run = 0; run < kRuns; ++run) {
        for (auto [mode, times] :
             {std::pair{"--program-painted", &program}, std::pair{"--minimal-painted", &minimal}}) {
            const auto [ms, line] = runChild(self, mode);
            if (line != kPaintedLine) {
                std::printf("!! %s printed no paint\n", mode);
                return;
            }
            times->push_back(ms);
        }
    }
    const double programMs = median(program);
    const double minimalMs = median(minimal);
    std::printf("start-up, window painted / minimal window: %.2f (goal <= 1.6)\n",
                programMs / minimalMs);
    std::printf("  medians of %d starts: the program's window painted after %.0f ms, the "
                "minimal window after %.0f ms\n",
                kRuns, programMs, minimalMs);
}

void firstAssemble(const char* self)
{
    constexpr int kRuns = 3;
    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run) {
        const QList<QByteArray> words = runChild(self, "--assemble").second.split(' ');
        const double first = words.size() == 2 ? words[0].toDouble() : -1;
        const double warm = words.size() == 2 ? words[1].toDouble() : -1;
        if (first < 0 || warm <= 0) {
            std::printf("!! \"Собрать\" failed after start-up\n");
            return;
        }
        std::printf("  start %d: the first \"Собрать\" %.0f ms, warm median %.0f ms\n", run + 1,
                    first, warm);
        ratios.push_back(first / warm);
    }
    std::printf("first \"Собрать\" 2 s after start / warm: %.2f (goal <= 1.5)\n", median(ratios));
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    prepareBenchEnvironment();
    if (argc > 1 && std::strcmp(argv[1], "--program-painted") == 0)
        return programUntilPainted(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--minimal-painted") == 0)
        return minimalUntilPainted(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--assemble") == 0)
        return programAssembling(argc, argv, sinceStart);

    startUp(argv[0]);
    firstAssemble(argv[0]);
    return 0;
}

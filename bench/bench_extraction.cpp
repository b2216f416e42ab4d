// Importing a page: link extraction against a plain search for the start
// marker over the same text, on pages of 2 and 20 MB; the charset scan of a
// page made of nothing but meta elements; and hostile pages whose start
// markers open overlapping candidates.
//
// Every ratio compares the fastest of many repetitions on each side: the
// least disturbed run is the one that repeats from one run to the next.

#include "LinkExtraction.h"
#include "ProcessMemory.h"
#include "TextDecoding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

namespace
{

const QString kStart = QStringLiteral("Url=\"");
const QString kEnd = QStringLiteral("\"");

// A gallery page of about `bytes` characters holding `links` picture links,
// either on one line or cut into short lines.
QString galleryPage(qsizetype bytes, int links, bool shortLines)
{
    const qsizetype chunk = bytes / links;
    QString page;
    page.reserve(bytes + 64);
    const QString filler = QStringLiteral("<div class=\"photo-cell\"><span class=\"caption\">"
                                          "Осенний парк, вид на пруд</span></div> ");
    for (int i = 0; i < links; ++i) {
        const qsizetype begin = page.size();
        page += QStringLiteral("<a class=\"thumb\" Url=\"/gallery/2018/photo%1.jpg\">")
                    .arg(i, 6, 10, QChar(u'0'));
        while (page.size() - begin < chunk) {
            page += filler;
            if (shortLines)
                page += QStringLiteral("\r\n");
        }
    }
    return page;
}

qsizetype plainSearch(QStringView text)
{
    qsizetype hits = 0;
    for (qsizetype at = text.indexOf(kStart); at >= 0; at = text.indexOf(kStart, at + 1))
        ++hits;
    return hits;
}

// The 20 MB pages are far larger than the processor's caches, so every pass
// over them reads memory. Ten separate copies of the 2 MB page, taken in
// turn, make its passes read memory too: the comparison is between equals.
struct Pages {
    QString oneLine20 = galleryPage(20 << 20, 100'000, false);
    QString shortLines20 = galleryPage(20 << 20, 100'000, true);
    std::vector<QString> oneLine2;
    Pages()
    {
        for (int copy = 0; copy < 10; ++copy)
            oneLine2.push_back(galleryPage(2 << 20, 10'000, false));
    }
};

const Pages& pages()
{
    static const Pages all;
    return all;
}

void extraction(benchmark::State& state, const std::vector<const QString*>& copies, int expected)
{
    size_t next = 0;
    for (auto _ : state) {
        const QString& page = *copies[next++ % copies.size()];
        const QList<links::LinkSpan> found = links::findLinks(page, kStart, kEnd);
        if (found.size() != expected)
            state.SkipWithError("wrong number of links");
        benchmark::DoNotOptimize(found.size());
    }
    state.SetBytesProcessed(state.iterations() * copies.front()->size() * 2);
}

void baseline(benchmark::State& state, const QString& page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainSearch(page));
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}

// Pages of nothing but meta elements without a charset: every one of them is
// looked at, none decides. Eight copies of the 1 MB page, taken in turn, make
// its passes read memory as the passes over the 8 MB page do.
std::vector<QByteArray> metaPages(qsizetype bytes, int copies)
{
    std::vector<QByteArray> pages;
    for (int copy = 0; copy < copies; ++copy)
        pages.push_back(QByteArray("<meta>").repeated(bytes / 6));
    return pages;
}

void charsetScan(benchmark::State& state, qsizetype bytes, int copies)
{
    const std::vector<QByteArray> pages = metaPages(bytes, copies);
    size_t next = 0;
    for (auto _ : state) {
        const QByteArray& page = pages[next++ % pages.size()];
        benchmark::DoNotOptimize(text::decodeBody(page, "text/html").size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The fastest of many timings of each of two passes, timed in turn.
std::pair<double, double> fastestOfEach(const std::function<void()>& a,
                                        const std::function<void()>& b)
{
    constexpr int kRounds = 100;
    double bestA = 1e9, bestB = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        for (auto [pass, best] : {std::pair{&a, &bestA}, std::pair{&b, &bestB}}) {
            QElapsedTimer clock;
            clock.start();
            (*pass)();
            *best = std::min(*best, clock.nsecsElapsed() / 1e9);
        }
    }
    return {bestA, bestB};
}

void registerTimed(const std::string& name, std::function<void(benchmark::State&)> body)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// A page where each of many start markers opens a candidate up to the one end
// marker of its block: blocks of a thousand "http://" before "x.jpg\"".
QString overlappingPage(qsizetype characters)
{
    const QString block = QStringLiteral("http://").repeated(1000) + QStringLiteral("x.jpg\" ");
    return block.repeated(characters / block.size());
}

// Extracts from a hostile page of `characters` and prints what it took; run
// in a process of its own, so that the peak memory is this page's alone.
int hostilePage(const char* name, qsizetype characters)
{
    const QString page = overlappingPage(characters);
    const qint64 before = ProcessMemory::peakResidentBytes();
    QElapsedTimer clock;
    clock.start();
    bool cut = false;
    const QList<links::LinkSpan> found = links::findLinks(page, u"http://", u"\"", &cut);
    const qint64 ms = clock.elapsed();
    std::printf("hostile %s page: %lld ms, %lld links%s, peak memory +%lld MiB "
                "(the page itself %lld MiB)\n",
                name, static_cast<long long>(ms), static_cast<long long>(found.size()),
                cut ? " (cut)" : "",
                static_cast<long long>((ProcessMemory::peakResidentBytes() - before) >> 20),
                static_cast<long long>(page.size() * 2 >> 20));
    return 0;
}

void hostilePageInItsOwnProcess(const char* self, const char* name, qsizetype characters)
{
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QString::fromLocal8Bit(self),
        {QStringLiteral("--hostile"), QString::fromLatin1(name), QString::number(characters)});
    child.waitForFinished(600'000);
}

} // namespace

int main(int argc, char** argv)
{
    // What one pass allocates is freed before the next pass takes it again.
    // Left to itself, the allocator hands that memory back to the system at
    // times and takes it again page by page, which made one benchmark up to
    // five times slower depending on what ran before it. These passes time
    // the extraction, not the system handing out pages, so this benchmark's
    // own process keeps its large blocks.
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    if (argc > 3 && std::strcmp(argv[1], "--hostile") == 0)
        return hostilePage(argv[2], std::atoll(argv[3]));
    QCoreApplication application(argc, argv);

    registerTimed("extract/one_line_20MB",
                  [](benchmark::State& s) { extraction(s, {&pages().oneLine20}, 100'000); });
    registerTimed("baseline/one_line_20MB",
                  [](benchmark::State& s) { baseline(s, pages().oneLine20); });
    registerTimed("extract/short_lines_20MB",
                  [](benchmark::State& s) { extraction(s, {&pages().shortLines20}, 100'000); });
    registerTimed("baseline/short_lines_20MB",
                  [](benchmark::State& s) { baseline(s, pages().shortLines20); });
    registerTimed("extract/one_line_2MB", [](benchmark::State& s) {
        std::vector<const QString*> copies;
        for (const QString& page : pages().oneLine2)
            copies.push_back(&page);
        extraction(s, copies, 10'000);
    });
    registerTimed("charset/meta_1MB", [](benchmark::State& s) { charsetScan(s, 1 << 20, 8); });
    registerTimed("charset/meta_8MB", [](benchmark::State& s) { charsetScan(s, 8 << 20, 1); });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratios: both sides of each timed in turn, round after round, so
    // that whatever slows the machine for a while slows both alike.
    const Pages& p = pages();
    size_t next2 = 0;
    const auto extract = [](const QString& page) {
        benchmark::DoNotOptimize(links::findLinks(page, kStart, kEnd).size());
    };
    const auto [oneLine, base1] = fastestOfEach(
        [&] { extract(p.oneLine20); }, [&] { benchmark::DoNotOptimize(plainSearch(p.oneLine20)); });
    const auto [shortLines, base2] =
        fastestOfEach([&] { extract(p.shortLines20); },
                      [&] { benchmark::DoNotOptimize(plainSearch(p.shortLines20)); });
    const auto [page20, page2] = fastestOfEach(
        [&] { extract(p.oneLine20); }, [&] { extract(p.oneLine2[next2++ % p.oneLine2.size()]); });
    const std::vector<QByteArray> meta1 = metaPages(1 << 20, 8);
    const QByteArray meta8 = metaPages(8 << 20, 1).front();
    size_t nextMeta = 0;
    const auto decode = [](const QByteArray& page) {
        benchmark::DoNotOptimize(text::decodeBody(page, "text/html").size());
    };
    const auto [charset8, charset1] =
        fastestOfEach([&] { decode(meta8); }, [&] { decode(meta1[nextMeta++ % meta1.size()]); });

    std::printf("extraction / plain search, one line:    %.2f (goal <= 1.5)\n", oneLine / base1);
    std::printf("extraction / plain search, short lines: %.2f (goal <= 1.5)\n", shortLines / base2);
    std::printf("20 MB / 2 MB page:                      %.2f (goal <= 11)\n", page20 / page2);
    std::printf("charset scan, 1 MB of meta elements:    %.2f ms (goal well under 100)\n",
                charset1 * 1e3);
    std::printf("charset scan, 8 MB / 1 MB:              %.2f (goal <= 10)\n", charset8 / charset1);
    hostilePageInItsOwnProcess(argv[0], "1 MB", 1 << 20);
    hostilePageInItsOwnProcess(argv[0], "8 MB", 8 << 20);
    return 0;
}
